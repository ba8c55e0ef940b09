#include "MagicControlUI.h"

#include <string>

using namespace DuiLib;

CControlUI* CMagicControlUI::CreateControl() { return new CMagicControlUI(); }

CControlUI* CMagicControlUI::FindByName(LPCTSTR name) const {
  return GetManager() != nullptr ? GetManager()->FindSubControlByName(const_cast<CMagicControlUI*>(this), name)
                                 : nullptr;
}

COptionUI* CMagicControlUI::FindModeOption(int mode) {
  const std::wstring name = L"magic_option_" + std::to_wstring(mode);
  CControlUI* found = FindByName(name.c_str());
  m_lastModeOption = found != nullptr ? static_cast<COptionUI*>(found->GetInterface(DUI_CTR_OPTION)) : nullptr;
  return m_lastModeOption;
}

void CMagicControlUI::EnableMagicOptions(bool enabled) {
  if (m_optionLayout == nullptr) m_optionLayout = FindByName(L"magic_option_layout");
  if (m_optionLayout != nullptr) m_optionLayout->SetEnabled(enabled);
}

COptionUI* CMagicControlUI::EnableOption() {
  if (m_enableOption == nullptr) {
    CControlUI* found = FindByName(L"magic_enable_option");
    if (found != nullptr) m_enableOption = static_cast<COptionUI*>(found->GetInterface(DUI_CTR_OPTION));
  }
  return m_enableOption;
}

void CMagicControlUI::SetMagicEnabled(bool enabled) {
  COptionUI* option = EnableOption();
  if (option == nullptr) return;
  option->Selected(enabled, false);
  EnableMagicOptions(enabled);
}

bool CMagicControlUI::IsMagicEnabled() {
  COptionUI* option = EnableOption();
  return option != nullptr && option->IsSelected();
}

void CMagicControlUI::SelectMagicMode(int mode) {
  for (int n = 1; n <= kModeCount; ++n) {
    if (COptionUI* option = FindModeOption(n)) option->Selected(false, false);
  }
  m_mode = mode >= 1 && mode <= kModeCount ? mode : 0;
  if (m_mode == 0) return;
  if (COptionUI* option = FindModeOption(m_mode)) option->Selected(true, false);
}
