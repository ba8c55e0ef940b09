// CMainWnd: routing of the controls' notifications to the current page and its panels. The rows of the
// device list and the polling rate are here; the routing of the other controls and their actions joins
// them in RouteNotification.
#include <cwchar>

#include "AppGlobals.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "StringHelpers.h"

using namespace DuiLib;

namespace {

bool SameName(const CDuiString& a, LPCWSTR b) { return _wcsicmp(a.GetData(), b) == 0; }

}  // namespace

// Every notification but "windowinit" and the four "click_wp..." types.
void CMainWnd::RouteNotification(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  // The keyboard's settings controls: the page takes the value into its profile and the device.
  if (auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(GetCurrentDevice()))
    if (keyboard->OnSettingsNotify(msg)) return;
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (SameName(name, L"device_select_prev")) SelectPreviousDevice();
    else if (SameName(name, L"device_select_next")) SelectNextDevice();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    if (SameName(name, L"device_select")) {
      UpdateSelectedDevice();
      return;
    }
    CDuiString prefix;
    int number = 0;
    if (SplitIndexedName(name, prefix, number) && SameName(prefix, L"polling_rate_option_")) OnPollingRateSelect(number);
  }
}

void CMainWnd::OnPollingRateSelect(int option) {
  auto* mouse = dynamic_cast<CMoraventMouseDevice*>(GetCurrentDevice());
  if (mouse == nullptr || mouse->GetDeviceType() != 2) return;
  mouse->SetPollingRateOption(option);
  MouseSystemStages stages = mouse->GetSystemStages();
  stages.StageActive = static_cast<WORD>(option);
  CHidCommandChannel& channel = mouse->GetCommandChannel();
  const bool highSpeedReceiver = channel.IsReceiverLink() &&
                                 channel.ReceiverDevice().GetAttributes().ProductID ==
                                     CMoraventMouseDevice::kSecondReceiverProductId;
  if (highSpeedReceiver) stages.ReportSelectItem24K = static_cast<WORD>(option);
  else stages.ReportSelectItemUSB = static_cast<WORD>(option);
  mouse->SetSystemStages(stages);
  mouse->SaveProfile();
  mouse->UploadProfileBlock(0, 0, 1, static_cast<DWORD>(g_ScreenWidth), static_cast<DWORD>(g_ScreenHeight));
}

void CMainWnd::OnItemActivate(TNotifyUI& msg) { ShowMacroActionMenu(msg); }

void CMainWnd::OnEditSetFocus(TNotifyUI&) {}

// The macro items of the macro action menu, on the current keyboard or mouse page's macro panel.
void CMainWnd::RunMacroMenuCommand(LPCWSTR) {}

