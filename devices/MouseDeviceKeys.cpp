// The mouse page's key buttons: their selection and marks, the assignment the key panel built, and the
// texts through which the key functions reach the user (tooltips, the key-info list, the logo's tooltip).
#include "DeviceKeyButtonUI.h"
#include "KeyButtonMarks.h"
#include "KeyFunctionText.h"
#include "KeySetControlUI.h"
#include "MoraventMouseDevice.h"

using namespace DuiLib;

namespace {

constexpr int kInfoRowHeight = 25;
constexpr int kInfoTitleWidth = 200;
constexpr int kInfoTextWidth = 180;
constexpr DWORD kInfoTitleColor = 0xFFFFFFFF;
constexpr DWORD kInfoTextColor = 0xFF0099FF;
constexpr UINT kEndEllipsis = 0x8000;

CLabelUI* InfoLabel(int width, DWORD color) {
  auto* label = new CLabelUI;
  label->SetResourceText(false);  // the texts are translated already
  label->SetFixedWidth(width);
  label->SetTextColor(color);
  return label;
}

CListContainerElementUI* NewInfoRow() {
  auto* row = new CListContainerElementUI;
  row->SetFixedHeight(kInfoRowHeight);
  row->Add(InfoLabel(kInfoTitleWidth, kInfoTitleColor));
  CLabelUI* text = InfoLabel(kInfoTextWidth, kInfoTextColor);
  text->SetTextStyle(text->GetTextStyle() | kEndEllipsis);
  row->Add(text);
  row->SetVisible(false);
  row->SetEnabled(false);
  return row;
}

}  // namespace

void CMoraventMouseDevice::SetOtherProfileKeyList(std::vector<KeyAssignment> keys) {
  m_otherProfileKeyList = keys;
  m_profile.SetOtherProfileKeyList(keys);
}

void CMoraventMouseDevice::SetSelectedKeyAssignment(const KeyAssignment& assignment) {
  std::vector<KeyAssignment> keys = GetKeyList();
  if (m_selectedKey < 0 || static_cast<size_t>(m_selectedKey) >= keys.size()) return;
  keys[static_cast<size_t>(m_selectedKey)] = assignment;
  SetKeyList(keys);
}

void CMoraventMouseDevice::SelectKeyButton(int index) {
  CMoraventUSBDevice::SelectKeyButton(index);
  if (m_keySetControl != nullptr) m_keySetControl->ShowKeySetLayout(true);
  const std::vector<KeyAssignment> keys = GetKeyList();
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return;
  MarkKeySelection(KeyPageForm::Mouse, m_keyButtons, keys, index);
  if (m_keySetControl != nullptr) m_keySetControl->SetKeyAssignment(keys[static_cast<size_t>(index)]);
}

void CMoraventMouseDevice::ClearKeyButtonStates() { ClearKeyButtonMarks(KeyPageForm::Mouse, m_keyButtons); }

void CMoraventMouseDevice::RefreshKeyButtonStates() { RefreshKeyButtonMarks(m_keyButtons, GetKeyList()); }

void CMoraventMouseDevice::RefreshKeyTooltips() {
  if (m_keyInfoList == nullptr) m_keyInfoList = dynamic_cast<CListUI*>(FindPageControl(L"device_setkeyinfo_list"));
  if (m_keyInfoList != nullptr) m_keyInfoList->RemoveAll();
  const std::vector<KeyAssignment> keys = GetKeyList();
  const LanguageText tr = [this](LPCTSTR key) { return Translate(key); };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (auto text = KeyFunctionText(KeyPageForm::Mouse, keys[i].Current, m_macroNames, tr))
      SetKeyTooltip(static_cast<int>(i), *text);
  }
  RefreshLogoTooltip();
  if (m_keyInfoList != nullptr) {
    m_keyInfoList->SetVisible(true);
    m_keyInfoList->Invalidate();
  }
}

void CMoraventMouseDevice::SetKeyTooltip(int index, CDuiString text) {
  if (index < 0 || static_cast<size_t>(index) >= m_keyButtons.size()) return;
  CDeviceKeyButtonUI* button = m_keyButtons[static_cast<size_t>(index)];
  if (button == nullptr) return;
  button->SetUserToolTitle(index < MouseKeyNameCount ? Translate(MouseKeyNameTable[index]) : CDuiString());
  button->SetUserToolText(text);
  if (m_keyInfoList == nullptr) return;
  while (m_keyInfoList->GetCount() <= index) m_keyInfoList->Add(NewInfoRow());
  auto* row = dynamic_cast<CContainerUI*>(m_keyInfoList->GetItemAt(index));
  if (row == nullptr || row->GetCount() < 2) return;
  row->GetItemAt(0)->SetText(button->GetUserToolTitle());
  row->GetItemAt(1)->SetText(button->GetUserToolText());
  row->SetVisible(button->IsShown());
}

void CMoraventMouseDevice::RefreshLogoTooltip() {
  if (m_logoButton == nullptr) return;
  m_logoButton->SetUserToolTitle(L"Logo");
  CDuiString text = Translate(L"Light_Set");
  text += L"\n";
  text += Translate(L"Overall_Light_Set");
  const size_t mode = LockedLightParams().LightMode;
  if (mode < static_cast<size_t>(MouseSettingsBlock::kBuiltInLightModes)) {
    if (mode < m_defaultLightNames.size()) text += Translate(m_defaultLightNames[mode]);
  } else if (mode - MouseSettingsBlock::kBuiltInLightModes < m_userLightNames.size()) {
    text += m_userLightNames[mode - MouseSettingsBlock::kBuiltInLightModes];
  }
  m_logoButton->SetUserToolText(text);
}
