// Loading the user's lists at their bounds: the profile combo and the macro panel filled item by item,
// as the window does on the UI thread. Filling is linear in the length (items per second stay flat as
// the list grows), and a file at each bound loads far within the second the window may take.
#include <UIlib.h>
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DeviceProfileUI.h"
#include "JsonFile.h"
#include "MacroControlUI.h"
#include "MacroListFile.h"
#include "PanelControls.h"
#include "ProfileListFile.h"

namespace {

using namespace DuiLib;

// The combo and the list as DeviceProfileUI and the macro panel fill them: one row per entry.
void BM_ComboFill(benchmark::State& state) {
  for (auto _ : state) {
    CComboUI combo;
    for (int i = 0; i < state.range(0); ++i) {
      auto* item = new CListLabelElementUI();
      item->SetText(L"Profile");
      combo.Add(item);
    }
    benchmark::DoNotOptimize(combo.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComboFill)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ListFill(benchmark::State& state) {
  for (auto _ : state) {
    CListUI list;
    for (int i = 0; i < state.range(0); ++i) {
      auto* row = new CListTextElementUI();
      list.Add(row);
      row->SetText(L"macro");
    }
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFill)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "periconf-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

CDuiString Wide(const std::string& s) { return CDuiString(std::wstring(s.begin(), s.end()).c_str()); }

// A macro file with as many events as one macro can send, read and shown by the panel (goal: under
// 100 ms on a quiet machine).
void BM_MacroAtItsEventBound(benchmark::State& state) {
  std::string dir = SKIN_DIR;
  CPaintManagerUI::SetResourcePath(Wide(dir));
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  RegisterPanelControls();
  const std::string folder = TempFolder();
  Json::Value list, macro;
  list["MacroInfo"][0]["MacroName"] = "m";
  list["MacroInfo"][0]["Guid"] = "g";
  for (int i = 0; i < MacroListFile::kMaxEventsPerMacro; ++i) {
    Json::Value e;
    e["Type"] = 1;
    e["Action"] = i % 2 ? "up" : "down";
    e["Button"] = 4;
    e["Delay"] = 10;
    macro["Events"].append(e);
  }
  CJsonFile::WriteJsonFile(Wide(folder + "/macro.config"), list);
  CJsonFile::WriteJsonFile(Wide(folder + "/g.mac"), macro);
  CPaintManagerUI manager;
  CDialogBuilder builder;
  auto* panel = dynamic_cast<CMacroControlUI*>(
      builder.Create(L"XML\\CustomControlXML\\MacroControl.xml", nullptr, nullptr, &manager));
  manager.AttachDialog(panel);
  manager.SetInitSize(1000, 640);  // the main window's size
  panel->SetMacroFolder(Wide(folder + "/"));
  panel->LoadMacroList();
  for (auto _ : state) {
    panel->LoadMacroFile(Wide(folder + "/g.mac"));
    // Shown: laid out and painted, as the window does before it answers again.
    manager.UpdateLayout();
    manager.Paint();
    benchmark::DoNotOptimize(panel->GetActionCount());
  }
  state.SetItemsProcessed(state.iterations() * MacroListFile::kMaxEventsPerMacro);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MacroAtItsEventBound)->Unit(benchmark::kMillisecond);

// A profile list at its bound, read and shown by the profile control (no profile file is read here).
void BM_ProfileListAtItsBound(benchmark::State& state) {
  const std::string folder = TempFolder();
  Json::Value doc;
  for (int i = 0; i < CProfileListFile::kMaxEntries; ++i)
    CProfileListFile::SetEntry(doc, i, L"Profile", "2024_03_05_09_07_02_" + std::to_string(100 + i));
  CProfileListFile::SetSelection(doc, 0);
  const CDuiString listPath = CProfileListFile::ListPath(Wide(folder + "/"));
  CJsonFile::WriteJsonFile(listPath, doc);
  CComboUI combo;
  CJsonFile json;
  for (auto _ : state) {
    Json::Value read;
    CProfileListFile::Read(json, listPath, read);
    combo.RemoveAll();
    for (int i = 0, n = CProfileListFile::EntryCount(read); i < n; ++i) {
      auto* item = new CListLabelElementUI();
      item->SetText(CProfileListFile::EntryName(read, i));
      combo.Add(item);
    }
    benchmark::DoNotOptimize(combo.GetCount());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileListAtItsBound)->Unit(benchmark::kMillisecond);

}  // namespace
