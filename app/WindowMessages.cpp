#include "WindowMessages.h"

UINT WM_SHOW_INSTANCE_MSG = 0;
UINT WM_UPGRADE_TOOL_STATUS_MSG = 0;
UINT WM_UPDATE_STATUS_MSG = 0;
UINT WM_LIGHT_CONTROL_STATE_MSG = 0;
UINT WM_LIGHT_CONTROL_REQUEST_MSG = 0;
UINT WM_MODEL_LIST_REQUEST_MSG = 0;
UINT WM_AUDIO_HELPER_COMMAND_MSG = 0;
UINT Game_Start = 0;
UINT Game_End = 0;
UINT Game_Kill = 0;
UINT Game_Death = 0;

void RegisterWindowMessages() {
  Game_Start = RegisterWindowMessageW(L"Game_Start");
  Game_End = RegisterWindowMessageW(L"Game_End");
  Game_Kill = RegisterWindowMessageW(L"Game_Kill");
  Game_Death = RegisterWindowMessageW(L"Game_Death");
  WM_SHOW_INSTANCE_MSG = RegisterWindowMessageW(L"KORVA-R512Zedar");
  WM_UPGRADE_TOOL_STATUS_MSG = RegisterWindowMessageW(L"{1234567890}");
  WM_UPDATE_STATUS_MSG = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  WM_LIGHT_CONTROL_STATE_MSG = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
  WM_LIGHT_CONTROL_REQUEST_MSG = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
  WM_MODEL_LIST_REQUEST_MSG = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}");
  WM_AUDIO_HELPER_COMMAND_MSG = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}");
}

int AdmitFilteredWindowMessages() {
  int calls = 0;
  for (UINT msg : {WM_SHOW_INSTANCE_MSG, WM_UPGRADE_TOOL_STATUS_MSG, WM_UPDATE_STATUS_MSG, WM_LIGHT_CONTROL_STATE_MSG,
                   WM_MODEL_LIST_REQUEST_MSG}) {
    ChangeWindowMessageFilter(msg, MSGFLT_ADD);
    ++calls;
  }
  return calls;
}
