#include "RedioMacroButtonUI.h"

#include <cwchar>
#include <string>

namespace DuiLib {

namespace {

constexpr int kFadeStep = 20;
constexpr int kFadeHigh = 255;
constexpr int kFadeLow = 80;

}  // namespace

CRedioMacroButtonUI::CRedioMacroButtonUI() = default;

CRedioMacroButtonUI::~CRedioMacroButtonUI() {
  if (m_pManager != nullptr && m_pulse) m_pManager->KillTimer(this, TIMER_RECORD_PULSE);
}

CControlUI* CRedioMacroButtonUI::CreateControl() { return new CRedioMacroButtonUI(); }

LPCTSTR CRedioMacroButtonUI::GetClass() const { return L"RedioMacroButton"; }

LPVOID CRedioMacroButtonUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"RedioMacroButton") == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}

void CRedioMacroButtonUI::DoInit() {}

void CRedioMacroButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, L"redioimage") == 0)
    SetRedioImage(pstrValue);
  else
    CButtonUI::SetAttribute(pstrName, pstrValue);
}

void CRedioMacroButtonUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER) OnPulseTimer(static_cast<UINT>(event.wParam));
  CButtonUI::DoEvent(event);
}

void CRedioMacroButtonUI::PaintStatusImage(HDC hDC) { CButtonUI::PaintStatusImage(hDC); }

void CRedioMacroButtonUI::SetPulse(bool on) {
  if (on == m_pulse) return;
  m_pulse = on;
  if (m_pManager == nullptr) return;
  if (on)
    m_pManager->SetTimer(this, TIMER_RECORD_PULSE, kPulsePeriodMs);
  else
    m_pManager->KillTimer(this, TIMER_RECORD_PULSE);
}

void CRedioMacroButtonUI::OnPulseTimer(UINT id) {
  if (id != TIMER_RECORD_PULSE || !m_pulse || m_pulseImage.IsEmpty()) return;
  if (m_fadeDirection == 0) {
    m_fade -= kFadeStep;
    if (m_fade <= kFadeLow) {
      m_fade = kFadeLow;
      m_fadeDirection = 1;
    }
  } else {
    m_fade += kFadeStep;
    if (m_fade >= kFadeHigh) {
      m_fade = kFadeHigh;
      m_fadeDirection = 0;
    }
  }
  std::wstring image = L"res='" + std::wstring(m_pulseImage.GetData()) + L"' fade='" + std::to_wstring(m_fade) + L"'";
  SetNormalImage(image.c_str());
}

}  // namespace DuiLib
