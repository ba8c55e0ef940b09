// CMainWnd: the routing of the controls' notifications. Each notification type has a table of rules,
// in groups; a rule matches an exact name (without regard to case, or with it for a few clicks), the
// prefix of an indexed name ("DPI_slider_" + n, passing n on) or one of the window's own cached buttons.
// Within a group the first matching rule runs; the groups of a type run one after the other. A rule
// bound to device types acts only when the current page has one of them. The handlers keep no state.
#include <process.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceType.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventUSBDevice.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

enum class Match { Name, NameWithCase, Prefix, Cached };

constexpr unsigned TypeBit(int type) { return 1u << type; }
constexpr unsigned kAnyPage = 0;
constexpr unsigned kMousePage = TypeBit(DeviceTypeMouse);
constexpr unsigned kKeyboardPage = TypeBit(DeviceTypeKeyboard);
constexpr unsigned kHeadsetPage = TypeBit(DeviceTypeHeadset);

// The brand's home page when the setting "Homepage" (HKCU\SOFTWARE\KORVA-R512Zedar) names none.
constexpr LPCWSTR kDefaultHomepage = L"https://korva-gaming.example.com/";
constexpr LPCWSTR kSettingsKey = L"SOFTWARE\\KORVA-R512Zedar";
constexpr UINT kProfileApplyDelayMs = 400;
constexpr int kOvrinDpiMin = 200;
constexpr int kOvrinDpiMax = 6500;

struct RouteArgs {
  TNotifyUI& msg;
  int number;
};

bool SameName(const CDuiString& a, LPCWSTR b) { return _wcsicmp(a.GetData(), b) == 0; }

int ValueOf(CControlUI* control) {
  auto* progress = control != nullptr ? static_cast<CProgressUI*>(control->GetInterface(DUI_CTR_PROGRESS)) : nullptr;
  return progress != nullptr ? progress->GetValue() : 0;
}

}  // namespace

struct CMainWnd::RouteRule {
  LPCWSTR name;
  Match match;
  unsigned deviceTypes;
  LPCWSTR action;
  void (*run)(CMainWnd&, RouteArgs&);
  CControlUI* CMainWnd::*cached = nullptr;
};

// The tables. The lambdas are the actions; their bodies are members' scope, so they reach the window.
const std::vector<CMainWnd::RouteGroup>* CMainWnd::RouteGroupsOf(LPCWSTR type) {
  using R = RouteRule;
  auto assignToKey = [](CMainWnd& w, RouteArgs&) { w.AssignPanelFunctionToKey(); };

  static const std::vector<RouteGroup> click = {{
      // The window's own buttons.
      R{L"closebtn", Match::Name, kAnyPage, L"CloseToTray", [](CMainWnd& w, RouteArgs&) { w.CloseToTray(); }},
      R{L"nodevice_ok_btn", Match::Name, kAnyPage, L"HideMainWindow",
        [](CMainWnd& w, RouteArgs&) { ::ShowWindow(w.m_hWnd, SW_HIDE); }},
      R{L"control_light_status", Match::Name, kAnyPage, L"ToggleLightControl",
        [](CMainWnd& w, RouteArgs& a) { w.ToggleLightControl(a.msg.pSender); }},
      R{L"minbtn", Match::Cached, kAnyPage, L"SC_MINIMIZE",
        [](CMainWnd& w, RouteArgs&) { w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }, &CMainWnd::m_MinButton},
      R{L"maxbtn", Match::Cached, kAnyPage, L"SC_MAXIMIZE",
        [](CMainWnd& w, RouteArgs&) { w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }, &CMainWnd::m_MaxButton},
      R{L"restorebtn", Match::Cached, kAnyPage, L"SC_RESTORE",
        [](CMainWnd& w, RouteArgs&) { w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }, &CMainWnd::m_RestoreButton},
      R{L"skinbtn", Match::Cached, kAnyPage, L"OpenSkinFrame",
        [](CMainWnd& w, RouteArgs&) { w.OpenSkinFrame(); }, &CMainWnd::m_SkinButton},
      R{L"setbtn", Match::Cached, kAnyPage, L"OpenSettingsWindow",
        [](CMainWnd& w, RouteArgs&) { w.OpenSettingsWindow(0); }, &CMainWnd::m_SetButton},
      // Indexed names.
      R{L"key_", Match::Prefix, kAnyPage, L"OnKeyButtonClick",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyButtonClick(a.number); }},
      R{L"color_option_", Match::Prefix, kAnyPage, L"OnLightPresetColor",
        [](CMainWnd& w, RouteArgs& a) { w.OnLightPresetColor(a.number); }},
      R{L"audiocolor_option_", Match::Prefix, kAnyPage, L"OnAudioPresetColor",
        [](CMainWnd& w, RouteArgs& a) { w.OnAudioPresetColor(a.number); }},
      R{L"windowdeviceset_", Match::Prefix, kAnyPage, L"DeviceSettingsThread",
        [](CMainWnd& w, RouteArgs& a) { w.StartDeviceSettings(a.number); }},
      R{L"DPI_color_option_", Match::Prefix, kAnyPage, L"OpenColorDialog",
        [](CMainWnd& w, RouteArgs& a) { w.OpenColorDialog(a.number); }},
      R{L"DPI_select_check_", Match::Prefix, kAnyPage, L"OpenColorDialog",
        [](CMainWnd& w, RouteArgs& a) { w.OpenColorDialog(a.number); }},
      R{L"DPI_edit_", Match::Prefix, kAnyPage, L"OnDpiEditClick",
        [](CMainWnd& w, RouteArgs& a) { w.OnDpiEditClick(a.number); }},
      // Profile, key and macro buttons.
      R{L"default_btn", Match::Name, kAnyPage, L"RestoreDeviceDefaults",
        [](CMainWnd& w, RouteArgs&) { w.RestoreDeviceDefaults(); }},
      R{L"reset_repeat_btn", Match::Name, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"device_add_btn", Match::Name, kAnyPage, L"NewProfile", [](CMainWnd& w, RouteArgs&) { w.NewProfile(); }},
      R{L"device_sub_btn", Match::Name, kAnyPage, L"DeleteProfile", [](CMainWnd& w, RouteArgs&) { w.DeleteProfile(); }},
      R{L"device_export_btn", Match::Name, kAnyPage, L"ExportProfile",
        [](CMainWnd& w, RouteArgs&) { w.ExportProfile(); }},
      R{L"device_import_btn", Match::Name, kAnyPage, L"ImportProfile",
        [](CMainWnd& w, RouteArgs&) { w.ImportProfile(); }},
      R{L"device_copy_btn", Match::Name, kAnyPage, L"CopyProfile", [](CMainWnd& w, RouteArgs&) { w.CopyProfile(); }},
      R{L"device_reset_btn", Match::Name, kAnyPage, L"ResetProfile", [](CMainWnd& w, RouteArgs&) { w.ResetProfile(); }},
      R{L"device_profile_edit_save_btn", Match::Name, kAnyPage, L"RenameProfile",
        [](CMainWnd& w, RouteArgs&) { w.RenameProfile(); }},
      R{L"key_butt_keysave", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
      R{L"key_butt_keydefalut", Match::Name, kAnyPage, L"ShowKeyDefault",
        [](CMainWnd& w, RouteArgs&) { w.ShowKeyDefault(); }},
      R{L"key_butt_keycancel", Match::Name, kAnyPage, L"CancelKeyEdit",
        [](CMainWnd& w, RouteArgs&) { w.CancelKeyEdit(); }},
      R{L"key_butt_prosave", Match::Name, kAnyPage, L"UploadKeyAssignments",
        [](CMainWnd& w, RouteArgs&) { w.UploadKeyAssignments(); }},
      R{L"macro_btn_starredio", Match::Name, kAnyPage, L"OnRecordButton",
        [](CMainWnd& w, RouteArgs&) { w.OnRecordButton(); }},
      R{L"macro_btn_stopredio", Match::Name, kAnyPage, L"StopMacroRecording",
        [](CMainWnd& w, RouteArgs&) {
          w.StopMacroRecording();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_name_add", Match::Name, kAnyPage, L"AddMacro", [](CMainWnd& w, RouteArgs&) { w.AddMacro(); }},
      R{L"macro_btn_name_sub", Match::Name, kAnyPage, L"DeleteMacro", [](CMainWnd& w, RouteArgs&) { w.DeleteMacro(); }},
      R{L"macro_btn_name_edit", Match::Name, kAnyPage, L"RenameMacro", [](CMainWnd& w, RouteArgs&) { w.RenameMacro(); }},
      R{L"macro_btn_save", Match::Name, kAnyPage, L"SaveCurrentMacro",
        [](CMainWnd& w, RouteArgs&) { w.SaveCurrentMacro(); }},
      R{L"macro_btn_cancel", Match::Name, kAnyPage, L"ReloadCurrentMacro",
        [](CMainWnd& w, RouteArgs&) { w.ReloadCurrentMacro(); }},
      R{L"macro_btn_export", Match::Name, kAnyPage, L"ExportMacro", [](CMainWnd& w, RouteArgs&) { w.ExportMacro(); }},
      R{L"macro_btn_import", Match::Name, kAnyPage, L"ImportMacro", [](CMainWnd& w, RouteArgs&) { w.ImportMacro(); }},
      R{L"macro_btn_up", Match::Name, kAnyPage, L"MoveMacroActionUp",
        [](CMainWnd& w, RouteArgs&) {
          w.MoveMacroActionUp();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_down", Match::Name, kAnyPage, L"MoveMacroActionDown",
        [](CMainWnd& w, RouteArgs&) {
          w.MoveMacroActionDown();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_uptop", Match::Name, kAnyPage, L"MoveMacroActionToTop",
        [](CMainWnd& w, RouteArgs&) {
          w.MoveMacroActionToTop();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_downbottom", Match::Name, kAnyPage, L"MoveMacroActionToBottom",
        [](CMainWnd& w, RouteArgs&) {
          w.MoveMacroActionToBottom();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_delete", Match::Name, kAnyPage, L"DeleteMacroAction",
        [](CMainWnd& w, RouteArgs&) {
          w.DeleteMacroAction();
          w.EnableDeviceControls(false, false);
        }},
      R{L"macro_btn_deleteall", Match::Name, kAnyPage, L"ClearMacroActions",
        [](CMainWnd& w, RouteArgs&) {
          w.ClearMacroActions();
          w.EnableDeviceControls(false, false);
        }},
      // Recoil, light, headset and other buttons.
      R{L"shootdate_save_btn", Match::Name, kAnyPage, L"UploadShootData",
        [](CMainWnd& w, RouteArgs&) { w.UploadShootData(); }},
      R{L"shootdate_reset_btn", Match::Name, kAnyPage, L"ResetShootGun",
        [](CMainWnd& w, RouteArgs&) { w.ResetShootGun(); }},
      R{L"shootdate_import_btn", Match::Name, kAnyPage, L"ImportShootData",
        [](CMainWnd& w, RouteArgs&) { w.ImportShootData(); }},
      R{L"shootdate_export_btn", Match::Name, kAnyPage, L"ExportShootData",
        [](CMainWnd& w, RouteArgs&) { w.ExportShootData(); }},
      R{L"bullet_selected_prev", Match::Name, kAnyPage, L"StepBullet", [](CMainWnd& w, RouteArgs&) { w.StepBullet(0); }},
      R{L"bullet_selected_next", Match::Name, kAnyPage, L"StepBullet", [](CMainWnd& w, RouteArgs&) { w.StepBullet(1); }},
      R{L"custom_bright_color_btn", Match::Name, kAnyPage, L"FillCustomLightColor",
        [](CMainWnd& w, RouteArgs&) { w.FillCustomLightColor(1); }},
      R{L"custom_off_color_btn", Match::Name, kAnyPage, L"FillCustomLightColor",
        [](CMainWnd& w, RouteArgs&) { w.FillCustomLightColor(0); }},
      R{L"deng_same_mode", Match::Name, kAnyPage, L"ApplySameLightToAll",
        [](CMainWnd& w, RouteArgs&) { w.ApplySameLightToAll(); }},
      R{L"hs_EQ_btn_save", Match::Name, kAnyPage, L"SaveCustomEq", [](CMainWnd& w, RouteArgs&) { w.SaveCustomEq(); }},
      R{L"hs_EQ_btn_delete", Match::Name, kAnyPage, L"DeleteCustomEq",
        [](CMainWnd& w, RouteArgs&) { w.DeleteCustomEq(); }},
      R{L"profile_fun_spread_btn", Match::NameWithCase, kAnyPage, L"ToggleProfileMenu",
        [](CMainWnd& w, RouteArgs&) { w.ToggleProfileMenu(); }},
      R{L"macro_inset_moveleftkey_btn", Match::NameWithCase, kAnyPage, L"AddMacroMoveX",
        [](CMainWnd& w, RouteArgs&) {
          w.AddMacroMoveX(1);
          w.SaveCurrentMacro();
        }},
      R{L"macro_inset_moverightkey_btn", Match::NameWithCase, kAnyPage, L"AddMacroMoveX",
        [](CMainWnd& w, RouteArgs&) {
          w.AddMacroMoveX(0);
          w.SaveCurrentMacro();
        }},
      R{L"macro_inset_moveupkey_btn", Match::NameWithCase, kAnyPage, L"AddMacroMoveY",
        [](CMainWnd& w, RouteArgs&) {
          w.AddMacroMoveY(1);
          w.SaveCurrentMacro();
        }},
      R{L"macro_inset_movedownkey_btn", Match::NameWithCase, kAnyPage, L"AddMacroMoveY",
        [](CMainWnd& w, RouteArgs&) {
          w.AddMacroMoveY(0);
          w.SaveCurrentMacro();
        }},
      R{L"device_select_prev", Match::Name, kAnyPage, L"SelectPreviousDevice",
        [](CMainWnd& w, RouteArgs&) { w.SelectPreviousDevice(); }},
      R{L"device_select_next", Match::Name, kAnyPage, L"SelectNextDevice",
        [](CMainWnd& w, RouteArgs&) { w.SelectNextDevice(); }},
      R{L"Close_bkColor_btn", Match::Name, kAnyPage, L"ClearAudioBackColor",
        [](CMainWnd& w, RouteArgs&) { w.ClearAudioBackColor(); }},
      R{L"music_setting_btn", Match::Name, kAnyPage, L"OpenAudioStyleWindow",
        [](CMainWnd& w, RouteArgs&) { w.OpenAudioStyleWindow(); }},
      R{L"network_btn", Match::Name, kAnyPage, L"OpenHomepage", [](CMainWnd& w, RouteArgs&) { w.OpenHomepage(); }},
  }};

  static const std::vector<RouteGroup> itemSelect = {
      {
          R{L"device_profile_combo", Match::Name, kAnyPage, L"ApplySelectedProfile",
            [](CMainWnd& w, RouteArgs& a) { w.ArmProfileApply(a.msg.pSender); }},
          R{L"light_combo_modeSelect", Match::Name, kAnyPage, L"OnLightModeSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnLightModeSelect(); }},
          R{L"Dormancy_combo_timeSelect", Match::Name, kAnyPage, L"OnDormancySelect",
            [](CMainWnd& w, RouteArgs&) { w.OnDormancySelect(); }},
          R{L"Key_Delay_combo_timeSelect", Match::Name, kAnyPage, L"OnKeyDelaySelect",
            [](CMainWnd& w, RouteArgs&) { w.OnKeyDelaySelect(); }},
          R{L"Anti_Shake_combo_timeSelect", Match::Name, kAnyPage, L"OnAntiShakeSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnAntiShakeSelect(); }},
          R{L"light_combo_custommodeSelect", Match::Name, kAnyPage, L"OnCustomLightGroupSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnCustomLightGroupSelect(); }},
          R{L"keyset_function_combo", Match::Name, kAnyPage, L"OnKeyFunctionSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnKeyFunctionSelect(); }},
          R{L"keyset_macro_over_combo", Match::Name, kAnyPage, L"OnMacroRepeatSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnMacroRepeatSelect(); }},
          R{L"macro_name_list", Match::Name, kAnyPage, L"OnMacroSelected",
            [](CMainWnd& w, RouteArgs&) { w.OnMacroSelected(); }},
          R{L"custom_eq_name_combo", Match::Name, kAnyPage, L"OnCustomEqSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnCustomEqSelect(); }},
          R{L"light_combo_ZZCCmodeSelect", Match::Name, kAnyPage, L"OnZZCCModeSelect",
            [](CMainWnd& w, RouteArgs&) { w.OnZZCCModeSelect(); }},
          R{L"light_combo_audiomodeSelect", Match::Name, kAnyPage, L"ApplyAudioLightPanel",
            [](CMainWnd& w, RouteArgs&) { w.ApplyAudioLightPanel(); }},
      },
      // A key-panel combo assigns the panel's function to the selected key at once.
      {
          R{L"keyset_function_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousekey_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mouseswing_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousewheel_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousedpi_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_media_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_system_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_macro_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_macro_over_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_gunkey_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_combokey_combo", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
      },
  };

  static const std::vector<RouteGroup> selectChanged = {{
      R{L"DPI_enable_check_", Match::Prefix, kAnyPage, L"OnDpiEnableCheck",
        [](CMainWnd& w, RouteArgs& a) { w.OnDpiEnableCheck(a.number); }},
      // Its click opens the stage colour; the selection the click leaves picks no stage.
      R{L"DPI_select_check_", Match::Prefix, kAnyPage, L"ShowActiveDpiStage",
        [](CMainWnd& w, RouteArgs&) { w.ShowActiveDpiStage(); }},
      R{L"polling_rate_option_", Match::Prefix, kMousePage | kKeyboardPage, L"OnPollingRateSelect",
        [](CMainWnd& w, RouteArgs& a) {
          if (w.CurrentKeyboard() != nullptr) w.OnKeyboardSetting(a.msg);
          else w.OnPollingRateSelect(a.number);
        }},
      R{L"Silent_Altitude_option_", Match::Prefix, kMousePage, L"OnSilentAltitudeSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnSilentAltitudeSelect(a.number); }},
      R{L"deep_sleep_option_", Match::Prefix, kMousePage, L"OnDeepSleepSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnDeepSleepSelect(a.number); }},
      R{L"Linear_Calibration_option_", Match::Prefix, kMousePage, L"OnLinearCalibrationSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnLinearCalibrationSelect(a.number); }},
      R{L"motion_sync_option_", Match::Prefix, kMousePage, L"OnMotionSyncSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnMotionSyncSelect(a.number); }},
      R{L"sensor_lif_option_", Match::Prefix, kMousePage, L"OnSensorLiftSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnSensorLiftSelect(a.number); }},
      R{L"repeat_delay_check_", Match::Prefix, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"mouse_device_seting_option_", Match::Prefix, kAnyPage, L"SelectMouseSettingsTab",
        [](CMainWnd& w, RouteArgs& a) { w.SelectMouseSettingsTab(a.number); }},
      R{L"shoot_gun_op_", Match::Prefix, kMousePage, L"OnGunSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnGunSelect(a.number); }},
      R{L"bullet_op_", Match::Prefix, kMousePage, L"OnBulletSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnBulletSelect(a.number); }},
      R{L"magic_option_", Match::Prefix, kHeadsetPage, L"OnMagicVoiceSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnMagicVoiceSelect(a.number); }},
      R{L"7241_eq_option_", Match::Prefix, kHeadsetPage, L"OnEqPresetSelect",
        [](CMainWnd& w, RouteArgs& a) { w.OnEqPresetSelect(a.number); }},
      R{L"key_ComBox_check_", Match::Prefix, kKeyboardPage | kMousePage, L"OnModifierCheck",
        [](CMainWnd& w, RouteArgs& a) { w.OnModifierCheck(a.number); }},
      R{L"pointer_precision_check", Match::Name, kAnyPage, L"OnPointerPrecisionCheck",
        [](CMainWnd& w, RouteArgs&) { w.OnPointerPrecisionCheck(); }},
      R{L"scrolls_page_check", Match::Name, kAnyPage, L"OnScrollPageCheck",
        [](CMainWnd& w, RouteArgs&) { w.OnScrollPageCheck(); }},
      R{L"winlockflag_option", Match::Name, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"wflag_option", Match::Name, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"6flag_option", Match::Name, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"synchro_device_select", Match::Name, kAnyPage, L"none", [](CMainWnd&, RouteArgs&) {}},
      R{L"device_select", Match::Name, kAnyPage, L"UpdateSelectedDevice",
        [](CMainWnd& w, RouteArgs&) { w.UpdateSelectedDevice(); }},
      R{L"deng_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(1); }},
      R{L"key_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(2); }},
      R{L"macro_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(3); }},
      R{L"performance_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(8); }},
      R{L"system_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(4); }},
      R{L"cursor_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(5); }},
      R{L"7241_voice_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(6); }},
      R{L"magic_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(7); }},
      R{L"About_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(9); }},
      R{L"Virtual7.1_Op_tab", Match::Name, kAnyPage, L"SelectOperationTab",
        [](CMainWnd& w, RouteArgs&) { w.SelectOperationTab(10); }},
      R{L"deng_FXL_check", Match::Name, kAnyPage, L"OnLightDirection",
        [](CMainWnd& w, RouteArgs&) { w.OnLightDirection(1); }},
      R{L"deng_FXR_check", Match::Name, kAnyPage, L"OnLightDirection",
        [](CMainWnd& w, RouteArgs&) { w.OnLightDirection(0); }},
      R{L"deng_7color_check", Match::Name, kAnyPage, L"OnSevenColorCheck",
        [](CMainWnd& w, RouteArgs&) { w.OnSevenColorCheck(); }},
      R{L"bullet_x_check", Match::Name, kAnyPage, L"OnBulletXCheck", [](CMainWnd& w, RouteArgs&) { w.OnBulletXCheck(); }},
      R{L"bullet_y_check", Match::Name, kAnyPage, L"OnBulletYCheck", [](CMainWnd& w, RouteArgs&) { w.OnBulletYCheck(); }},
      R{L"magic_enable_option", Match::Name, kAnyPage, L"ToggleMagicVoice",
        [](CMainWnd& w, RouteArgs&) { w.ToggleMagicVoice(); }},
      R{L"7241_MicIn_option", Match::Name, kAnyPage, L"ToggleMicInMute",
        [](CMainWnd& w, RouteArgs&) { w.ToggleMicInMute(); }},
      R{L"7241_MicMoniter_option", Match::Name, kAnyPage, L"ToggleMicMonitorMute",
        [](CMainWnd& w, RouteArgs&) { w.ToggleMicMonitorMute(); }},
      R{L"deng_7audiocolor_check", Match::Name, kAnyPage, L"ApplyAudioLightPanel",
        [](CMainWnd& w, RouteArgs&) { w.ApplyAudioLightPanel(); }},
      R{L"audio_BkColor_check", Match::Name, kAnyPage, L"OnAudioColorTarget",
        [](CMainWnd& w, RouteArgs&) { w.OnAudioColorTarget(); }},
      R{L"audio_FgColor_check", Match::Name, kAnyPage, L"OnAudioColorTarget",
        [](CMainWnd& w, RouteArgs&) { w.OnAudioColorTarget(); }},
  }};

  static const std::vector<RouteGroup> valueChanged = {{
      R{L"DPI_slider_", Match::Prefix, kAnyPage, L"OnDpiSliderChanged",
        [](CMainWnd& w, RouteArgs& a) { w.OnDpiSliderChanged(a.number); }},
      R{L"7241_eq_hz_slider_", Match::Prefix, kHeadsetPage, L"OnEqBandChanged",
        [](CMainWnd& w, RouteArgs& a) { w.OnEqBandChanged(a.number); }},
      R{L"pointer_speed_slider", Match::Name, kAnyPage, L"OnPointerSpeedChanged",
        [](CMainWnd& w, RouteArgs&) { w.OnPointerSpeedChanged(); }},
      R{L"scroll_speed_slider", Match::Name, kAnyPage, L"OnScrollSpeedChanged",
        [](CMainWnd& w, RouteArgs&) { w.OnScrollSpeedChanged(); }},
      R{L"double_click_slider", Match::Name, kAnyPage, L"OnDoubleClickChanged",
        [](CMainWnd& w, RouteArgs&) { w.OnDoubleClickChanged(); }},
      R{L"repeat_rate_slider", Match::Name, kKeyboardPage, L"OnKeyboardSetting",
        [](CMainWnd& w, RouteArgs& a) { w.OnKeyboardSetting(a.msg); }},
      R{L"deng_light_slider", Match::Name, kAnyPage, L"OnBrightnessChanged",
        [](CMainWnd& w, RouteArgs&) { w.OnBrightnessChanged(); }},
      R{L"deng_speed_slider", Match::Name, kAnyPage, L"OnLightSpeedChanged",
        [](CMainWnd& w, RouteArgs&) { w.OnLightSpeedChanged(); }},
      R{L"7241_MicIn_slider", Match::Name, kHeadsetPage, L"OnMicInVolume",
        [](CMainWnd& w, RouteArgs&) { w.OnMicInVolume(); }},
      R{L"7241_MicMoniter_slider", Match::Name, kHeadsetPage, L"OnMicMonitorVolume",
        [](CMainWnd& w, RouteArgs&) { w.OnMicMonitorVolume(); }},
      R{L"R_light_slider", Match::Name, kAnyPage, L"OnHelperColorSlider",
        [](CMainWnd& w, RouteArgs& a) { w.OnHelperColorSlider(a.msg.pSender, 0); }},
      R{L"G_light_slider", Match::Name, kAnyPage, L"OnHelperColorSlider",
        [](CMainWnd& w, RouteArgs& a) { w.OnHelperColorSlider(a.msg.pSender, 1); }},
      R{L"B_light_slider", Match::Name, kAnyPage, L"OnHelperColorSlider",
        [](CMainWnd& w, RouteArgs& a) { w.OnHelperColorSlider(a.msg.pSender, 2); }},
  }};

  static const std::vector<RouteGroup> moveValueChanged = {{
      R{L"ovrin_DPI_slider_", Match::Prefix, kAnyPage, L"OnOvrinDpiSliderMove",
        [](CMainWnd& w, RouteArgs& a) { w.OnOvrinDpiSliderMove(a.msg.pSender, a.number); }},
      R{L"DPI_slider_", Match::Prefix, kAnyPage, L"OnDpiSliderMove",
        [](CMainWnd& w, RouteArgs& a) { w.OnDpiSliderMove(a.number); }},
  }};

  static const std::vector<RouteGroup> colorChanged = {{
      R{L"deng_Color_Pallet", Match::Name, kAnyPage, L"OnLightPaletteColor",
        [](CMainWnd& w, RouteArgs&) { w.OnLightPaletteColor(); }},
      R{L"deng_audioColor_Pallet", Match::Name, kAnyPage, L"OnAudioPaletteColor",
        [](CMainWnd& w, RouteArgs&) { w.OnAudioPaletteColor(); }},
  }};

  static const std::vector<RouteGroup> windowSize = {{
      R{L"root", Match::Name, kAnyPage, L"ApplyWindowDpi",
        [](CMainWnd& w, RouteArgs&) {
          if (!w.m_DisplayChanged) return;
          w.m_DisplayChanged = 0;
          w.ApplyWindowDpi();
        }},
  }};

  static const std::vector<RouteGroup> setFocus = {{
      R{L"keyset_keyboard_text_edit", Match::Name, kAnyPage, L"WM_KEY_CAPTURE_HOOK",
        [](CMainWnd& w, RouteArgs&) { w.SendMessage(WM_KEY_CAPTURE_HOOK, 1, 0); }},
  }};

  static const std::vector<RouteGroup> killFocus = {
      {
          R{L"ovrin_DPI_edit_", Match::Prefix, kAnyPage, L"OnOvrinDpiEditKillFocus",
            [](CMainWnd& w, RouteArgs& a) { w.OnOvrinDpiEditKillFocus(a.msg.pSender, a.number); }},
          R{L"DPI_edit_", Match::Prefix, kAnyPage, L"OnDpiEditKillFocus",
            [](CMainWnd& w, RouteArgs& a) { w.OnDpiEditKillFocus(a.number); }},
          R{L"deng_edit_R", Match::Name, kAnyPage, L"OnLightRedEdit", [](CMainWnd& w, RouteArgs&) { w.OnLightRedEdit(); }},
          R{L"deng_edit_G", Match::Name, kAnyPage, L"OnLightGreenEdit",
            [](CMainWnd& w, RouteArgs&) { w.OnLightGreenEdit(); }},
          R{L"deng_edit_B", Match::Name, kAnyPage, L"OnLightBlueEdit", [](CMainWnd& w, RouteArgs&) { w.OnLightBlueEdit(); }},
          R{L"deng_audioedit_R", Match::Name, kAnyPage, L"OnAudioColorEdit",
            [](CMainWnd& w, RouteArgs&) { w.OnAudioColorEdit(0); }},
          R{L"deng_audioedit_G", Match::Name, kAnyPage, L"OnAudioColorEdit",
            [](CMainWnd& w, RouteArgs&) { w.OnAudioColorEdit(1); }},
          R{L"deng_audioedit_B", Match::Name, kAnyPage, L"OnAudioColorEdit",
            [](CMainWnd& w, RouteArgs&) { w.OnAudioColorEdit(2); }},
          R{L"keyset_keyboard_text_edit", Match::Name, kAnyPage, L"WM_KEY_CAPTURE_HOOK",
            [](CMainWnd& w, RouteArgs&) { w.SendMessage(WM_KEY_CAPTURE_HOOK, 0, 0); }},
          R{L"bullet_x_eidt", Match::Name, kAnyPage, L"SaveBulletEdit", [](CMainWnd& w, RouteArgs&) { w.SaveBulletEdit(); }},
          R{L"bullet_y_eidt", Match::Name, kAnyPage, L"SaveBulletEdit", [](CMainWnd& w, RouteArgs&) { w.SaveBulletEdit(); }},
          R{L"bullet_delay_eidt", Match::Name, kAnyPage, L"SaveBulletEdit",
            [](CMainWnd& w, RouteArgs&) { w.SaveBulletEdit(); }},
          R{L"macro_delay", Match::Name, kAnyPage, L"SaveCurrentMacro",
            [](CMainWnd& w, RouteArgs&) { w.SaveCurrentMacro(); }},
      },
      // The key panel's number edits assign the panel's function to the selected key when left.
      {
          R{L"keyset_mouseswing_num_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mouseswing_delay_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mouseswing_speed_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousewheel_num_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousewheel_delay_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousewheel_speed_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousefire_interval_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_mousefire_num_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
          R{L"keyset_macro_cycle_edit", Match::Name, kAnyPage, L"AssignPanelFunctionToKey", assignToKey},
      },
  };

  static const std::vector<RouteGroup> clickSelectEnd = {{
      R{L"device_key_light", Match::Name, kAnyPage, L"ApplyKeySelection",
        [](CMainWnd& w, RouteArgs& a) { w.ApplyKeySelection(a.msg.pSender); }},
      R{L"mouse_device_key_light", Match::Name, kAnyPage, L"ApplyLightKeySelection",
        [](CMainWnd& w, RouteArgs& a) { w.ApplyLightKeySelection(a.msg.pSender); }},
  }};

  static const std::vector<RouteGroup> itemActivate = {{
      R{L"macro_action", Match::Name, kAnyPage, L"ShowMacroActionMenu",
        [](CMainWnd& w, RouteArgs& a) { w.ShowMacroActionMenu(a.msg); }},
  }};

  // The types whose notifications cause no action here ("dbclick", "msleave", "msenter", "itemclick",
  // "textchanged": the keyboard page handles its own key buttons).
  static const std::vector<RouteGroup> none;

  struct TypeTable {
    LPCWSTR type;
    const std::vector<RouteGroup>* groups;
  };
  static const TypeTable types[] = {
      {DUI_MSGTYPE_WINDOWSIZE, &windowSize},       {DUI_MSGTYPE_COLORCHANGED, &colorChanged},
      {DUI_MSGTYPE_CLICK, &click},                 {DUI_MSGTYPE_DBCLICK, &none},
      {L"msleave", &none},                         {L"msenter", &none},
      {DUI_MSGTYPE_SELECTCHANGED, &selectChanged}, {DUI_MSGTYPE_VALUECHANGED, &valueChanged},
      {DUI_MSGTYPE_MOVEVALUECHANGED, &moveValueChanged}, {DUI_MSGTYPE_ITEMSELECT, &itemSelect},
      {DUI_MSGTYPE_ITEMCLICK, &none},              {DUI_MSGTYPE_TEXTCHANGED, &none},
      {DUI_MSGTYPE_KILLFOCUS, &killFocus},         {L"click_select_end", &clickSelectEnd},
      {DUI_MSGTYPE_ITEMACTIVATE, &itemActivate},   {DUI_MSGTYPE_SETFOCUS, &setFocus},
  };
  if (type == nullptr) return nullptr;
  for (const TypeTable& t : types)
    if (wcscmp(type, t.type) == 0) return t.groups;
  return nullptr;
}

std::vector<std::pair<const CMainWnd::RouteRule*, int>> CMainWnd::FindRoutes(LPCWSTR type, CControlUI* sender) {
  std::vector<std::pair<const RouteRule*, int>> found;
  const std::vector<RouteGroup>* groups = RouteGroupsOf(type);
  if (groups == nullptr || sender == nullptr) return found;
  const CDuiString name = sender->GetName();
  CDuiString prefix;
  int number = 0;
  const bool indexed = SplitIndexedName(name, prefix, number);
  for (const RouteGroup& group : *groups) {
    for (const RouteRule& rule : group) {
      bool hit = false;
      switch (rule.match) {
        case Match::Name: hit = SameName(name, rule.name); break;
        case Match::NameWithCase: hit = wcscmp(name.GetData(), rule.name) == 0; break;
        case Match::Prefix: hit = indexed && SameName(prefix, rule.name); break;
        case Match::Cached: hit = this->*rule.cached != nullptr && sender == this->*rule.cached; break;
      }
      if (!hit) continue;
      found.emplace_back(&rule, rule.match == Match::Prefix ? number : 0);
      break;
    }
  }
  return found;
}

std::vector<CMainWnd::RouteMatch> CMainWnd::MatchRoutes(LPCWSTR type, CControlUI* sender) {
  std::vector<RouteMatch> matches;
  for (const auto& [rule, number] : FindRoutes(type, sender)) matches.push_back({rule->action, number, rule->deviceTypes});
  return matches;
}

void CMainWnd::RunRoutes(TNotifyUI& msg) {
  for (const auto& [rule, number] : FindRoutes(msg.sType.GetData(), msg.pSender)) {
    if (rule->deviceTypes != kAnyPage) {
      // Bound to a family: nothing without a current page of it.
      CMoraventUSBDevice* page = GetCurrentDevice();
      if (page == nullptr) continue;
      const int type = page->GetDeviceType();
      if (type < 0 || type >= 32 || (rule->deviceTypes & TypeBit(type)) == 0) continue;
    }
    RouteArgs args{msg, number};
    rule->run(*this, args);
  }
}

void CMainWnd::RouteNotification(TNotifyUI& msg) {
  struct Handler {
    LPCWSTR type;
    void (CMainWnd::*handle)(TNotifyUI&);
  };
  static const Handler handlers[] = {
      {DUI_MSGTYPE_WINDOWSIZE, &CMainWnd::OnNotifyWindowSize},
      {DUI_MSGTYPE_COLORCHANGED, &CMainWnd::OnNotifyColorChanged},
      {DUI_MSGTYPE_CLICK, &CMainWnd::OnNotifyClick},
      {DUI_MSGTYPE_DBCLICK, &CMainWnd::OnNotifyDbClick},
      {L"msleave", &CMainWnd::OnNotifyMouseLeave},
      {L"msenter", &CMainWnd::OnNotifyMouseEnter},
      {DUI_MSGTYPE_SELECTCHANGED, &CMainWnd::OnNotifySelectChanged},
      {DUI_MSGTYPE_VALUECHANGED, &CMainWnd::OnNotifyValueChanged},
      {DUI_MSGTYPE_MOVEVALUECHANGED, &CMainWnd::OnNotifyMoveValueChanged},
      {DUI_MSGTYPE_ITEMSELECT, &CMainWnd::OnNotifyItemSelect},
      {DUI_MSGTYPE_ITEMCLICK, &CMainWnd::OnNotifyItemClick},
      {DUI_MSGTYPE_TEXTCHANGED, &CMainWnd::OnNotifyItemClick},
      {DUI_MSGTYPE_KILLFOCUS, &CMainWnd::OnNotifyKillFocus},
      {L"click_select_end", &CMainWnd::OnNotifyClickSelectEnd},
  };
  // A control's timer is its own business: routing it would search the tree at every light frame.
  if (msg.pSender == nullptr || msg.sType == DUI_MSGTYPE_TIMER) return;
  if (RefusedOffCurrentPage(msg)) return;
  // The keyboard's settings controls: the page takes the value into its profile and the device.
  if (auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(GetCurrentDevice()))
    if (keyboard->OnSettingsNotify(msg)) return;
  for (const Handler& h : handlers) {
    if (msg.sType == h.type) {
      (this->*h.handle)(msg);
      return;
    }
  }
}

// One handler per notification type; "itemactivate" and "setfocus" come through the notification map.
void CMainWnd::OnNotifyClick(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyDbClick(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyMouseLeave(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyMouseEnter(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifySelectChanged(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyValueChanged(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyMoveValueChanged(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyItemSelect(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyItemClick(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyColorChanged(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyWindowSize(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyKillFocus(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnNotifyClickSelectEnd(TNotifyUI& msg) { RunRoutes(msg); }
void CMainWnd::OnItemActivate(TNotifyUI& msg) {
  if (!RefusedOffCurrentPage(msg)) RunRoutes(msg);
}
void CMainWnd::OnEditSetFocus(TNotifyUI& msg) {
  if (!RefusedOffCurrentPage(msg)) RunRoutes(msg);
}

// ---- The window's own small rules -------------------------------------------------------------------

void CMainWnd::CloseToTray() {
  CloseChildWindows();
  ::ShowWindow(m_hWnd, SW_HIDE);
  for (CMoraventUSBDevice* page : m_MousePages) page->SetPowerPollPaused(1);
  for (CMoraventUSBDevice* page : m_KeyboardPages) page->SetPowerPollPaused(1);
}

void CMainWnd::ToggleLightControl(CControlUI* sender) {
  m_LightControl = m_LightControl ? 0 : 1;
  DWORD recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, WM_LIGHT_CONTROL_STATE_MSG, 1, m_LightControl);
  if (sender != nullptr) sender->SetText(LightControlStateKey());
  BroadcastLightControl(m_LightControl);
}

LPCWSTR CMainWnd::LightControlStateKey() const {
  return m_LightControl ? L"control_light_text" : L"control_light_off_text";
}

void CMainWnd::ShowLightControlState() {
  if (CControlUI* status = m_pm.FindControl(L"control_light_status")) status->SetText(LightControlStateKey());
}

void CMainWnd::StartDeviceSettings(int which) {
  // A short thread that touches no control: it ends by itself once the applet is started.
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0, DeviceSettingsThread, reinterpret_cast<void*>(static_cast<uintptr_t>(which)), 0, nullptr));
  if (thread == nullptr) {
    DebugLog(L"the device settings thread did not start");
    return;
  }
  CloseHandle(thread);
}

void CMainWnd::OpenHomepage() {
  std::wstring address = kDefaultHomepage;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR value[512] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(WCHAR);
    if (RegQueryValueExW(key, L"Homepage", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
      value[size / sizeof(WCHAR)] = 0;
      address = value;
    }
    RegCloseKey(key);
  }
  // Only a web address is handed to the shell: a setting never names a program to run.
  if (_wcsnicmp(address.c_str(), L"https://", 8) != 0 && _wcsnicmp(address.c_str(), L"http://", 7) != 0) {
    DebugLog(L"the home page setting is not a web address: " + address);
    return;
  }
  const auto result = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) DebugLog(L"the home page could not be opened: " + address);
}

CMoraventUSBDevice* CMainWnd::PageOf(CControlUI* control) const {
  const std::vector<CMoraventUSBDevice*> pages = AllPages();
  for (CControlUI* at = control; at != nullptr; at = at->GetParent())
    for (CMoraventUSBDevice* page : pages)
      if (static_cast<CControlUI*>(page) == at) return page;
  return nullptr;
}

// A control of a page that is not the current one (the page under the "no device" text, an edit that lets
// go of the focus as its page leaves the screen) changes nothing: the page takes no change while its device
// is not in the list, and no other page takes it in its place.
bool CMainWnd::RefusedOffCurrentPage(TNotifyUI& msg) {
  CMoraventUSBDevice* page = PageOf(msg.pSender);
  if (page == nullptr || page == GetCurrentDevice()) return false;
  // The notifications that carry a change of a control; the others (the pointer passing, the focus
  // coming, a tab shown) change nothing to put back.
  static const LPCWSTR changes[] = {DUI_MSGTYPE_CLICK, DUI_MSGTYPE_SELECTCHANGED, DUI_MSGTYPE_VALUECHANGED,
                                    DUI_MSGTYPE_MOVEVALUECHANGED, DUI_MSGTYPE_ITEMSELECT, DUI_MSGTYPE_TEXTCHANGED,
                                    DUI_MSGTYPE_KILLFOCUS, DUI_MSGTYPE_COLORCHANGED, DUI_MSGTYPE_ITEMACTIVATE,
                                    L"click_select_end"};
  if (std::none_of(std::begin(changes), std::end(changes), [&](LPCWSTR type) { return msg.sType == type; }))
    return true;
  DebugLog(L"a page without its device on screen took no change: " + std::wstring(msg.sType.GetData()) + L" " +
           msg.pSender->GetName().GetData());
  // The control shows again what the page's profile holds (what the refresh itself reports is not
  // taken either).
  if (m_PuttingPageBack) return true;
  m_PuttingPageBack = true;
  page->RefreshControls();
  m_PuttingPageBack = false;
  return true;
}

void CMainWnd::ArmProfileApply(CControlUI* combo) {
  CMoraventUSBDevice* page = PageOf(combo);
  if (page == nullptr) page = GetCurrentDevice();
  // A pick on another page that is still waiting is applied now: each page gets its own.
  if (m_ProfileApplyArmed && m_ProfileApplyPage != page) {
    ::KillTimer(m_hWnd, TIMER_PROFILE_APPLY);
    ApplySelectedProfile();
  }
  m_ProfileApplyPage = page;
  m_ProfileApplyArmed = true;
  // A new selection within the delay moves the apply on.
  ::SetTimer(m_hWnd, TIMER_PROFILE_APPLY, kProfileApplyDelayMs, nullptr);
}

void CMainWnd::OnOvrinDpiEditKillFocus(CControlUI* edit, int stage) {
  if (edit == nullptr) return;
  const long long typed = std::wcstoll(edit->GetText().GetData(), nullptr, 10);
  const int value = static_cast<int>(std::clamp<long long>(typed, kOvrinDpiMin, kOvrinDpiMax));
  edit->SetText(std::to_wstring(value).c_str());
  const std::wstring sliderName = L"ovrin_DPI_slider_" + std::to_wstring(stage);
  if (auto* slider = dynamic_cast<CProgressUI*>(m_pm.FindControl(sliderName.c_str()))) slider->SetValue(value);
}

void CMainWnd::OnOvrinDpiSliderMove(CControlUI* slider, int stage) {
  const std::wstring editName = L"ovrin_DPI_edit_" + std::to_wstring(stage);
  if (CControlUI* edit = m_pm.FindControl(editName.c_str())) edit->SetText(std::to_wstring(ValueOf(slider)).c_str());
}

void CMainWnd::OnHelperColorSlider(CControlUI* slider, int channel) {
  static const LPCWSTR labels[] = {L"R_light_label", L"G_light_label", L"B_light_label"};
  static const LPCWSTR letters[] = {L"R ", L"G ", L"B "};
  if (channel < 0 || channel > 2) return;
  const int value = ValueOf(slider);
  SendAudioHelperCommand(static_cast<WPARAM>(6 + channel), value);
  if (CControlUI* label = m_pm.FindControl(labels[channel]))
    label->SetText((std::wstring(letters[channel]) + std::to_wstring(value)).c_str());
}
