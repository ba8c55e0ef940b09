#include "MusicWnd.h"

#include <algorithm>

#include "DebugLog.h"
#include "MsgWnd.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kOptionNames[AudioLightGroups::kGroups] = {L"audio_select_tab1", L"audio_select_tab2",
                                                                L"audio_select_tab3", L"audio_select_tab4"};
const wchar_t* const kSliderNames[3] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};
const wchar_t* const kNameEdits[AudioLightGroups::kGroups] = {L"audio_edit_name1", L"audio_edit_name2",
                                                              L"audio_edit_name3", L"audio_edit_name4"};
// The name an emptied group name edit takes.
const wchar_t* const kDefaultNames[AudioLightGroups::kGroups] = {L"\u7b2c\u4e00\u7ec4", L"\u7b2c\u4e8c\u7ec4",
                                                                 L"\u7b2c\u4e09\u7ec4", L"\u7b2c\u56db\u7ec4"};
const char* const kMissingControl = "GetAudioLightInfo control is NULL";

int IndexOf(const wchar_t* const* names, int count, const CDuiString& name) {
  for (int i = 0; i < count; ++i)
    if (name.CompareNoCase(names[i]) == 0) return i;
  return -1;
}

}  // namespace

DUI_BEGIN_MESSAGE_MAP(MusicWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, MusicWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, MusicWnd::OnNoAction)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, MusicWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, MusicWnd::OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_VALUECHANGED, MusicWnd::OnValueChanged)
DUI_END_MESSAGE_MAP()

void MusicWnd::SetDPI(int dpi) {
  if (dpi == m_dpi) return;
  if (IsAcceptedDpi(dpi)) {
    m_dpi = dpi;
  } else {
    DebugLog(L"SET_WND DPI SET ERROR");
    m_dpi = kDefaultDpi;
  }
  m_pm.SetDPI(m_dpi);
}

void MusicWnd::InitWindow() { m_closeButton = m_pm.FindControl(L"closebtn"); }

COptionUI* MusicWnd::Option(int group) {
  if (m_options[group] == nullptr) m_options[group] = dynamic_cast<COptionUI*>(m_pm.FindControl(kOptionNames[group]));
  if (m_options[group] == nullptr) throw kMissingControl;
  return m_options[group];
}

CSliderUI* MusicWnd::Slider(int component) {
  if (m_sliders[component] == nullptr)
    m_sliders[component] = dynamic_cast<CSliderUI*>(m_pm.FindControl(kSliderNames[component]));
  if (m_sliders[component] == nullptr) throw kMissingControl;
  return m_sliders[component];
}

int MusicWnd::GetSelectedGroup() {
  for (int g = 0; g < AudioLightGroups::kGroups; ++g)
    if (Option(g)->IsSelected()) return g;
  return 0;
}

void MusicWnd::SetSliders(int red, int green, int blue) {
  const int values[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) Slider(c)->SetValue(values[c]);
}

void MusicWnd::OnWindowInit(TNotifyUI&) {
  try {
    for (int c = 0; c < 3; ++c) {
      Slider(c)->SetMinValue(0);
      Slider(c)->SetMaxValue(AudioLightGroups::kMaxLevel);
    }
    const int g = m_groups.selected;
    if (g < AudioLightGroups::kGroups) {
      Option(g)->Selected(true, true);
      const auto& c = m_groups.colour[static_cast<size_t>(g)];
      SetSliders(c[0], c[1], c[2]);
    }
  } catch (const char* text) {
    DebugLog(L"audio style dialog: a control is missing from its layout");
    (void)text;
  }
  for (int g = 0; g < AudioLightGroups::kGroups; ++g)
    if (CControlUI* edit = m_pm.FindControl(kNameEdits[g])) edit->SetText(m_groups.name[static_cast<size_t>(g)]);
}

void MusicWnd::OnSelectChanged(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const int g = IndexOf(kOptionNames, AudioLightGroups::kGroups, msg.pSender->GetName());
  if (g < 0) return;
  auto* option = dynamic_cast<COptionUI*>(msg.pSender);
  if (option != nullptr && !option->IsSelected()) return;  // the option a new selection left
  m_groups.selected = static_cast<uint8_t>(g);
  const auto& c = m_groups.colour[static_cast<size_t>(g)];
  try {
    SetSliders(c[0], c[1], c[2]);
  } catch (const char*) {
    DebugLog(L"audio style dialog: a slider is missing from its layout");
  }
}

void MusicWnd::OnValueChanged(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const int component = IndexOf(kSliderNames, 3, msg.pSender->GetName());
  if (component < 0) return;
  auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
  if (slider == nullptr) return;
  try {
    const int g = GetSelectedGroup();
    const int value = std::clamp(slider->GetValue(), 0, static_cast<int>(AudioLightGroups::kMaxLevel));
    m_groups.colour[static_cast<size_t>(g)][static_cast<size_t>(component)] = static_cast<uint8_t>(value);
  } catch (const char*) {
    DebugLog(L"audio style dialog: a group option is missing from its layout");
  }
}

void MusicWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_KILLFOCUS && msg.pSender != nullptr) {
    const int g = IndexOf(kNameEdits, AudioLightGroups::kGroups, msg.pSender->GetName());
    if (g >= 0) {
      if (msg.pSender->GetText().IsEmpty()) msg.pSender->SetText(kDefaultNames[g]);
      m_groups.name[static_cast<size_t>(g)] = msg.pSender->GetText();
    }
  }
  WindowImplBase::Notify(msg);
}

void MusicWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender == m_closeButton) Close(0);
  else if (msg.pSender->GetName() == L"okbtn") Close(1);
}

LRESULT MusicWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    bHandled = TRUE;
    Close(0);
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT MusicWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_DPICHANGED) {
    m_pm.SetDPI(LOWORD(wParam));
    m_pm.ResetDPIAssets();
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
      ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
  }
  return 0;
}
