// Builds a panel from its skin layout in a paint manager of the test, as the main window builds it.
#pragma once
#include <UIlib.h>
#include <gtest/gtest.h>

#include <string>

namespace paneltest {

using namespace DuiLib;

inline void UseSourceSkin() {
  std::string dir = PERICONF_SKIN_DIR;
  CPaintManagerUI::SetResourcePath(CDuiString(std::wstring(dir.begin(), dir.end()).c_str()));
}

template <class Panel>
Panel* BuildPanel(LPCTSTR layout, CPaintManagerUI& manager) {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(layout, nullptr, nullptr, &manager);
  EXPECT_NE(root, nullptr) << builder.GetLastErrorMessage();
  if (root == nullptr) return nullptr;
  manager.AttachDialog(root);
  return dynamic_cast<Panel*>(root);
}

inline std::wstring Str(const CDuiString& s) { return std::wstring(s.GetData()); }

}  // namespace paneltest
