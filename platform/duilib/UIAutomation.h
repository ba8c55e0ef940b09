// The automation provider of a window of the library: its control tree for desktopctl, and clicks,
// selections, values and texts performed as a user's actions.
#pragma once
#include <plat/automation.h>

#include "UIControl.h"

namespace DuiLib {

class CPaintManagerUI;

class CDuiAutomationProvider : public plat::AutomationProvider {
 public:
  explicit CDuiAutomationProvider(CPaintManagerUI* pManager) : m_pManager(pManager) {}
  plat::AutomationNode Tree() override;
  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument,
               std::string* error) override;

  // The node of one control and its subtree.
  static plat::AutomationNode NodeOf(CControlUI* pControl);

 private:
  CPaintManagerUI* m_pManager;
};

}  // namespace DuiLib
