// The macro panel on its skin layout over a folder of the test, with helpers to read its rows and files.
#pragma once
#include <gtest/gtest.h>
#include <json/json.h>
#include <plat/clock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/TempFolder.h"
#include "JsonFile.h"
#include "MacroControlUI.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"

namespace macrotest {

using namespace DuiLib;
using paneltest::Str;

inline Json::Value Parse(const std::string& text) {
  Json::Value doc;
  Json::Reader().parse(text, doc);
  return doc;
}

inline Json::Value Event(int type, const char* action, int button, Json::Value delay) {
  Json::Value e(Json::objectValue);
  e["Type"] = type;
  e["Action"] = action;
  e["Button"] = button;
  e["Delay"] = delay;
  return e;
}

// A ".mac" file's text with these events.
inline std::string MacroFileText(const std::string& name, const std::string& guid, const std::vector<Json::Value>& events) {
  Json::Value doc(Json::objectValue);
  doc["MacroName"] = name;
  doc["Guid"] = guid;
  doc["Events"] = Json::Value(Json::arrayValue);
  for (const Json::Value& e : events) doc["Events"].append(e);
  doc["Version"] = 64;
  return CJsonFile::FileText(doc);
}

// "macro.config" with these names, the Guids "g0", "g1", ...
inline std::string MacroListText(const std::vector<std::string>& names) {
  Json::Value doc(Json::objectValue);
  doc["MacroInfo"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < names.size(); ++i) {
    Json::Value m(Json::objectValue);
    m["MacroName"] = names[i];
    m["Guid"] = "g" + std::to_string(i);
    doc["MacroInfo"].append(m);
  }
  return CJsonFile::FileText(doc);
}

class MacroPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);  // the rows' styles
    RegisterPanelControls();
  }

  // Builds the panel and sets it up as a page does (folder, list).
  CMacroControlUI* Open() {
    panel_ = paneltest::BuildPanel<CMacroControlUI>(L"XML\\CustomControlXML\\MacroControl.xml", manager_);
    if (panel_ == nullptr) return nullptr;
    panel_->SetMacroFolder(folder_.WidePath(""));
    panel_->LoadMacroList();
    return panel_;
  }
  // Opens with these macros, the first selected and shown.
  CMacroControlUI* OpenWith(const std::vector<std::string>& names) {
    folder_.Write("macro.config", MacroListText(names));
    if (Open() == nullptr) return nullptr;
    SelectMacro(0);
    return panel_;
  }
  void SelectMacro(int index) {
    NameList()->SelectItem(index, false, false);
    panel_->OnMacroSelected();
  }

  CControlUI* C(const std::wstring& name) { return manager_.FindControl(name.c_str()); }
  CListUI* NameList() { return static_cast<CListUI*>(C(L"macro_name_list")); }
  CListUI* ActionList() { return static_cast<CListUI*>(C(L"macro_action_list")); }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> out;
    for (int i = 0; i < NameList()->GetCount(); ++i) out.push_back(Str(NameList()->GetItemAt(i)->GetText()));
    return out;
  }
  // Row i as "type action button delay-shown".
  std::string Row(int i) {
    const Json::Value e = panel_->GetActionEvent(i);
    const std::wstring delay = Str(panel_->GetActionDelayText(i));
    return std::to_string(e["Type"].asInt()) + " " + e["Action"].asString() + " " + std::to_string(e["Button"].asInt()) +
           " " + std::string(delay.begin(), delay.end());
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int i = 0; i < panel_->GetActionCount(); ++i) out.push_back(Row(i));
    return out;
  }
  // The texts of row i's children: name label key, action label text, delay.
  std::vector<std::wstring> RowTexts(int i) {
    auto* row = static_cast<CContainerUI*>(ActionList()->GetItemAt(i));
    return {Str(row->GetItemAt(0)->GetTextKey()), Str(row->GetItemAt(1)->GetTextKey()),
            Str(row->GetItemAt(2)->GetText())};
  }
  std::wstring StyleOf(int row, int child) {
    return Str(static_cast<CContainerUI*>(ActionList()->GetItemAt(row))->GetItemAt(child)->GetAttribute(L"style"));
  }
  Json::Value ListFile() { return Parse(folder_.Read("macro.config")); }
  bool NoTemporaryFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root()))
      if (entry.path().extension() == ".tmp") return false;
    return true;
  }

  plat::ScopedVirtualClock clock_{100000};
  TempFolder folder_;
  TempFolder outside_;
  CPaintManagerUI manager_;
  CMacroControlUI* panel_ = nullptr;
};

}  // namespace macrotest
