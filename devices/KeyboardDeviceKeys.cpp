// The keyboard page's key buttons: their selection and marks, the assignment the key panel built, and the
// key buttons' tooltips from the key list.
#include "DeviceKeyButtonUI.h"
#include "KeyButtonMarks.h"
#include "KeyFunctionText.h"
#include "KeySetControlUI.h"
#include "MoraventKeyboardDevice.h"

using namespace DuiLib;

void CMoraventKeyboardDevice::SetSelectedKeyAssignment(const KeyAssignment& assignment) {
  std::vector<KeyAssignment> keys = GetKeyList();
  if (m_selectedKey < 0 || static_cast<size_t>(m_selectedKey) >= keys.size()) return;
  keys[static_cast<size_t>(m_selectedKey)] = assignment;
  SetKeyList(keys);
}

void CMoraventKeyboardDevice::SelectKeyButton(int index) {
  CMoraventUSBDevice::SelectKeyButton(index);
  if (m_keySetControl != nullptr) m_keySetControl->ShowKeySetLayout(true);
  const std::vector<KeyAssignment> keys = GetKeyList();
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return;
  MarkKeySelection(KeyPageForm::Keyboard, m_keyButtons, keys, index);
  if (m_keySetControl != nullptr) m_keySetControl->SetKeyAssignment(keys[static_cast<size_t>(index)]);
}

void CMoraventKeyboardDevice::SelectLightButton(int index) {
  CMoraventUSBDevice::SelectLightButton(index);
  if (m_keySetControl != nullptr) m_keySetControl->ShowKeySetLayout(true);
  if (index < 0 || static_cast<size_t>(index) >= m_altKeyList.size()) return;
  MarkLightSelection(m_keyButtons, m_altKeyList, index);
}

void CMoraventKeyboardDevice::RefreshKeyButtonStates() { RefreshKeyButtonMarks(m_keyButtons, GetKeyList()); }

void CMoraventKeyboardDevice::ClearKeyButtonStates() { ClearKeyButtonMarks(KeyPageForm::Keyboard, m_keyButtons); }

void CMoraventKeyboardDevice::RefreshKeyTooltips() {
  const std::vector<KeyAssignment> keys = GetKeyList();
  const LanguageText tr = [this](LPCTSTR key) { return Translate(key); };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (auto text = KeyFunctionText(KeyPageForm::Keyboard, keys[i].Current, m_macroNames, tr))
      SetKeyTooltip(static_cast<int>(i), *text);
  }
  // The two language-dependent texts of the settings tab.
  ShowRepeatDelayTime(m_systemStages.RepeatDelay);
  SetRepeatInputTip();
}

void CMoraventKeyboardDevice::SetKeyTooltip(int index, CDuiString text) {
  if (index < 0 || static_cast<size_t>(index) >= m_keyButtons.size()) return;
  ApplyKeyboardKeyTooltip(m_keyButtons[static_cast<size_t>(index)], index, text,
                          [this](LPCTSTR key) { return Translate(key); });
}
