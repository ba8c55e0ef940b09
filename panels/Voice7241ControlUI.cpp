#include "Voice7241ControlUI.h"

#include <string>

#include "ControlLookup.h"

using namespace DuiLib;

CControlUI* CVoice7241ControlUI::CreateControl() { return new CVoice7241ControlUI(); }

CControlUI* CVoice7241ControlUI::Find(LPCTSTR name) { return FindControlByName(this, name); }

CControlUI* CVoice7241ControlUI::Kept(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = Find(name);
  return cache;
}

COptionUI* CVoice7241ControlUI::Option(CControlUI*& cache, LPCTSTR name) {
  CControlUI* control = Kept(cache, name);
  return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

CProgressUI* CVoice7241ControlUI::Slider(CControlUI*& cache, LPCTSTR name) {
  CControlUI* control = Kept(cache, name);
  return control != nullptr ? static_cast<CProgressUI*>(control->GetInterface(DUI_CTR_PROGRESS)) : nullptr;
}

CComboUI* CVoice7241ControlUI::Combo() {
  CControlUI* control = Kept(m_nameCombo, L"custom_eq_name_combo");
  return control != nullptr ? static_cast<CComboUI*>(control->GetInterface(DUI_CTR_COMBO)) : nullptr;
}

COptionUI* CVoice7241ControlUI::EqOption(int type) {
  const std::wstring name = L"7241_eq_option_" + std::to_wstring(type);
  CControlUI* control = Find(name.c_str());
  m_lastEqOption = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
  return m_lastEqOption;
}

CProgressUI* CVoice7241ControlUI::BandSlider(int band) {
  const std::wstring name = L"7241_eq_hz_slider_" + std::to_wstring(band);
  CControlUI* control = Find(name.c_str());
  m_lastBandSlider = control != nullptr ? static_cast<CProgressUI*>(control->GetInterface(DUI_CTR_PROGRESS)) : nullptr;
  return m_lastBandSlider;
}

void CVoice7241ControlUI::SelectEqType(int type) {
  for (int n = 1; n <= kEqTypeCount; ++n)
    if (COptionUI* option = EqOption(n)) option->Selected(false, false);
  m_eqType = type >= 1 && type <= kEqTypeCount ? type : 0;
  if (m_eqType == 0) return;
  if (COptionUI* option = EqOption(m_eqType)) option->Selected(true, false);
}

void CVoice7241ControlUI::EnableCustomEq(bool enabled) {
  if (CControlUI* layout = Kept(m_customEqLayout, L"custom_eq_option_layout")) layout->SetEnabled(enabled);
}

void CVoice7241ControlUI::SetEqBandValue(int band, int value) {
  if (CProgressUI* slider = BandSlider(band)) slider->SetValue(value);
}

int CVoice7241ControlUI::GetEqBandValue(int band) {
  CProgressUI* slider = BandSlider(band);
  return slider != nullptr ? slider->GetValue() : -1;
}

void CVoice7241ControlUI::SetMicInEnabled(bool on) {
  if (COptionUI* option = Option(m_micInOption, L"7241_MicIn_option")) option->Selected(on, false);
}

void CVoice7241ControlUI::SetMicMonitorEnabled(bool on) {
  if (COptionUI* option = Option(m_micMonitorOption, L"7241_MicMoniter_option")) option->Selected(on, false);
}

void CVoice7241ControlUI::SetMicInLevel(int value) {
  if (CProgressUI* slider = Slider(m_micInSlider, L"7241_MicIn_slider")) slider->SetValue(value);
}

int CVoice7241ControlUI::GetMicInLevel() {
  CProgressUI* slider = Slider(m_micInSlider, L"7241_MicIn_slider");
  return slider != nullptr ? slider->GetValue() : -1;
}

void CVoice7241ControlUI::SetMicMonitorLevel(int value) {
  if (CProgressUI* slider = Slider(m_micMonitorSlider, L"7241_MicMoniter_slider")) slider->SetValue(value);
}

int CVoice7241ControlUI::GetMicMonitorLevel() {
  CProgressUI* slider = Slider(m_micMonitorSlider, L"7241_MicMoniter_slider");
  return slider != nullptr ? slider->GetValue() : -1;
}

void CVoice7241ControlUI::SetCustomEqNameText(LPCTSTR text) {
  if (CControlUI* edit = Kept(m_nameEdit, L"custom_eq_name_edit")) edit->SetText(text != nullptr ? text : L"");
}

CDuiString CVoice7241ControlUI::GetCustomEqNameText() {
  CControlUI* edit = Kept(m_nameEdit, L"custom_eq_name_edit");
  return edit != nullptr ? edit->GetText() : CDuiString();
}

void CVoice7241ControlUI::AddCustomEq(LPCTSTR name) {
  CComboUI* combo = Combo();
  if (combo == nullptr) return;
  auto* item = new CListLabelElementUI();
  item->SetResourceText(false);
  item->SetFixedHeight(kCustomEqItemHeight);
  item->SetText(name != nullptr ? name : L"");
  item->SetUserData(name != nullptr ? name : L"");
  if (!combo->Add(item)) delete item;
}

int CVoice7241ControlUI::GetCustomEqIndex() {
  CComboUI* combo = Combo();
  return combo != nullptr ? combo->GetCurSel() : -1;
}

int CVoice7241ControlUI::GetCustomEqCount() {
  CComboUI* combo = Combo();
  return combo != nullptr ? combo->GetCount() : 0;
}

void CVoice7241ControlUI::SelectCustomEq(int index) {
  if (CComboUI* combo = Combo()) combo->SelectItem1(index, false, false);
  SetCustomEqNameText(L"");
}

void CVoice7241ControlUI::RemoveCustomEq(int index) {
  CComboUI* combo = Combo();
  if (combo != nullptr && index >= 0 && index < combo->GetCount()) combo->RemoveAt(index);
}

void CVoice7241ControlUI::ClearCustomEqs() {
  if (CComboUI* combo = Combo()) combo->RemoveAll();
}

CDuiString CVoice7241ControlUI::GetCustomEqName(int index) {
  CComboUI* combo = Combo();
  if (combo == nullptr || index < 0 || index >= combo->GetCount()) return CDuiString();
  CControlUI* item = combo->GetItemAt(index);
  return item != nullptr ? item->GetText() : CDuiString();
}
