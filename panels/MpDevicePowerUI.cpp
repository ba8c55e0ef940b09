#include "MpDevicePowerUI.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace DuiLib;

namespace {

struct ChargeLook {
  bool chargingText;  // "device_powering_status_text" shown; the percentage and the bar hidden
  LPCTSTR batteryImage;
  LPCTSTR chargeImage;
};

// Charge state (block byte 1) 0, 1, 2; other values leave the charge display as it is.
const ChargeLook kChargeLooks[] = {
    {false, L"file='power/power.png'", L"file='power/light.png'"},
    {true, L"file='power/powering_down.png'", L"file='power/powering_down.png'"},
    {false, L"file='power/power.png'", L"file='power/power.png'"},
};

struct PhoneLook {
  LPCTSTR tooltip;  // language key
  LPCTSTR image;
};

// Phone kind (block byte 5) 1, 2, 3; any other value: no phone.
const PhoneLook kPhoneLooks[] = {
    {L"Phone_type_no_device", L"file='power/Phone_type_no_device.png'"},
    {L"Phone_type_iphone", L"file='power/Phone_type_iphone.png'"},
    {L"Phone_type_samsung", L"file='power/Phone_type_samsung.png'"},
    {L"Phone_type_other", L"file='power/Phone_type_other.png'"},
};

}  // namespace

CControlUI* CMpDevicePowerUI::CreateControl() { return new CMpDevicePowerUI(); }

LPCTSTR CMpDevicePowerUI::GetClass() const { return L"MpDevicePower"; }

LPVOID CMpDevicePowerUI::GetInterface(LPCTSTR pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

bool CMpDevicePowerUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (GetManager() != nullptr) GetManager()->SendNotify(this, L"selectchanged");
  return true;
}

void CMpDevicePowerUI::DoEvent(TEventUI& event) { CHorizontalLayoutUI::DoEvent(event); }

void CMpDevicePowerUI::SetDeviceKind(int kind, int value) {
  m_kind = kind;
  m_value = value;
}

CControlUI* CMpDevicePowerUI::Find(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr && GetManager() != nullptr) cache = GetManager()->FindSubControlByName(this, name);
  return cache;
}

void CMpDevicePowerUI::ShowPowerLayout(bool show) {
  if (CControlUI* layout = Find(m_layout, L"device_power_Layout")) layout->SetVisible(show);
}

void CMpDevicePowerUI::UpdatePowerStatus(const BYTE* block, size_t length) {
  BYTE b[kMaxBlock] = {};
  if (block != nullptr) std::memcpy(b, block, std::min(length, kMaxBlock));

  // In this order; the first one missing ends the call with nothing shown.
  struct Wanted {
    CControlUI*& cache;
    LPCTSTR name;
  };
  const Wanted wanted[] = {
      {m_valueText, L"device_power_value"},          {m_wirelessLogo, L"device_wuxian_logo"},
      {m_wirelessText, L"device_wuxian_logo_text"},  {m_wiredText, L"device_youxian_logo_text"},
      {m_progress, L"device_Power_progress"},        {m_batteryIcon, L"device_power_status"},
      {m_chargeIcon, L"device_powering_status"},     {m_chargingText, L"device_powering_status_text"},
      {m_phoneType, L"device_phone_type"},
  };
  for (const Wanted& w : wanted) {
    if (Find(w.cache, w.name) == nullptr) return;
  }

  if (auto* bar = static_cast<CProgressUI*>(m_progress->GetInterface(DUI_CTR_PROGRESS))) bar->SetValue(b[0]);
  // The number and the sign are joined here; no text of a language file is a format.
  m_valueText->SetText((std::to_wstring(b[0]) + L"%").c_str());

  const bool logoKind = m_kind == kKindKeyboard || m_kind == kKindMouse;
  if (b[3] != 0) {
    if (logoKind) {
      m_wirelessLogo->SetBkImage(L"file='power/WIFI_down.png'");
      m_chargeIcon->SetBkImage(L"file='power/powering.png'");
    }
    m_wirelessText->SetVisible(true);
    m_wiredText->SetVisible(false);
  } else {
    if (logoKind) m_wirelessLogo->SetBkImage(L"file='power/WIFI_normal.png'");
    m_wirelessText->SetVisible(false);
    m_wiredText->SetVisible(true);
  }

  if (b[1] < std::size(kChargeLooks)) {
    const ChargeLook& look = kChargeLooks[b[1]];
    m_chargingText->SetVisible(look.chargingText);
    m_valueText->SetVisible(!look.chargingText);
    m_progress->SetVisible(!look.chargingText);
    m_batteryIcon->SetBkImage(look.batteryImage);
    m_chargeIcon->SetBkImage(look.chargeImage);
  }

  if (m_kind == kKindMousePad) {
    const PhoneLook& phone = b[5] < std::size(kPhoneLooks) ? kPhoneLooks[b[5]] : kPhoneLooks[0];
    m_phoneType->SetToolTip(phone.tooltip);
    m_phoneType->SetBkImage(phone.image);
  }
}
