// CMainWnd: the mouse's performance and system settings changed in the window. Each action takes the new
// value from the current mouse page's controls, writes one field of the page's DPI stages or system
// record, gives the record back (the profile object writes the JSON keys), saves the profile file and,
// for the settings the device holds, hands the settings block of on-board profile 0 to the page, whose
// exchange thread writes it into the device; what the device did not take is the page's to report.
#include <algorithm>

#include "AppGlobals.h"
#include "BasicProfiledata.h"
#include "ColorSelectWnd.h"
#include "DebugLog.h"
#include "DeviceType.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"

using namespace DuiLib;

namespace {

bool IsDpiStage(int stage) { return stage >= 0 && stage < CMoraventMouseDevice::kDpiStageCount; }

WORD DpiWord(int value) { return static_cast<WORD>(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

CMoraventMouseDevice* CMainWnd::CurrentMouse() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr || page->GetDeviceType() != DeviceTypeMouse) return nullptr;
  return dynamic_cast<CMoraventMouseDevice*>(page);
}

CMoraventKeyboardDevice* CMainWnd::CurrentKeyboard() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr || page->GetDeviceType() != DeviceTypeKeyboard) return nullptr;
  return dynamic_cast<CMoraventKeyboardDevice*>(page);
}

void CMainWnd::SaveAndUpload(CMoraventUSBDevice* page) {
  page->SaveProfile();
  // The device gets the settings block from its page's exchange thread: the window waits on no device.
  page->WriteChange(CMoraventUSBDevice::ShareBlock);
  ShareProfileChange(page);
}

void CMainWnd::ShareProfileChange(CMoraventUSBDevice* page, bool wholeProfile) {
  ShareProfileParts(page, wholeProfile ? CMoraventMouseDevice::ShareBlock | CMoraventMouseDevice::ShareKeys
                                       : CMoraventMouseDevice::ShareBlock);
}

void CMainWnd::ShareProfileParts(CMoraventUSBDevice* page, unsigned parts) {
  if (page == nullptr || page->ProfileData() == nullptr) return;
  const CDuiString file = page->ProfileData()->GetProfilePath();
  auto unsaved = m_UnsavedShares.find(page);
  if (unsaved != m_UnsavedShares.end()) {
    if (unsaved->second.first == file) parts |= unsaved->second.second;
    m_UnsavedShares.erase(unsaved);
  }
  if (page->ProfileData()->LastSaveFailed()) {
    // The file keeps its old values: the other devices on it would be written with those, not with the
    // change. They get it with the next change that is saved.
    m_UnsavedShares[page] = {file, parts};
    DebugLog(L"the change was not saved; it is not written into the other devices on its profile");
    return;
  }
  ShareProfileFile(file, parts, page);
  // Once the changes rest, the devices' records learn what they took.
  if (!m_Exiting) ::SetTimer(m_hWnd, TIMER_PROFILE_SHARE, kShareDelayMs, nullptr);
}

void CMainWnd::ShareProfileFile(const CDuiString& file, unsigned parts, CMoraventUSBDevice* except) {
  if (file.IsEmpty() || parts == 0) return;
  for (CMoraventUSBDevice* other : AllPages())
    if (other != except && other->ProfileData() != nullptr &&
        other->ProfileData()->GetProfilePath().CompareNoCase(file) == 0)
      OweShare(other, parts);
}

void CMainWnd::ShareShootData(CMoraventUSBDevice* page) {
  // The recoil files are the folder's: every other mouse of the folder plays them.
  if (page == nullptr) return;
  for (CMoraventUSBDevice* other : AllPages())
    if (other != page && other->GetDeviceType() == DeviceTypeMouse &&
        other->GetDeviceDataFolder().CompareNoCase(page->GetDeviceDataFolder()) == 0)
      OweShare(other, CMoraventMouseDevice::ShareShootData);
}

void CMainWnd::OweShare(CMoraventUSBDevice* other, unsigned parts) {
  // A device away is written at its connect, whenever that comes: marked now.
  auto* mouse = dynamic_cast<CMoraventMouseDevice*>(other);
  if (mouse != nullptr && !other->GetCommandChannel().IsOpen()) {
    mouse->KeepProfileForNextConnect(parts);
    // Its page, on screen without its device, still shows what the profile holds.
    if (other == ShownPage() && other->TakeStoredProfile() == CMoraventUSBDevice::StoredProfile::Taken)
      ShowTakenProfile(other);
    return;
  }
  m_OwedShares[other] |= parts;
  // Each change puts the writes off again: the other device gets the last state once the user rests.
  if (!m_Exiting) ::SetTimer(m_hWnd, TIMER_PROFILE_SHARE, kShareDelayMs, nullptr);
}

void CMainWnd::WriteOwedShares() {
  std::map<CMoraventUSBDevice*, unsigned> owed;
  owed.swap(m_OwedShares);
  bool again = false;
  for (const auto& [page, parts] : owed) {
    if (page->ProfileData() == nullptr) continue;
    // The last one still runs (a slow device): the latest state follows it once it is handed back.
    if (std::find(m_SharingPages.begin(), m_SharingPages.end(), page) != m_SharingPages.end()) {
      m_OwedShares[page] |= parts;
      continue;
    }
    // The page follows the file; its device gets what the page now shows (what it had is the file's).
    const CMoraventUSBDevice::StoredProfile stored = page->TakeStoredProfile();
    // Removed under it: the page shows the list's profile, which the apply its combo armed writes.
    if (stored == CMoraventUSBDevice::StoredProfile::Followed) continue;
    if (stored == CMoraventUSBDevice::StoredProfile::Taken) ShowTakenProfile(page);
    auto* mouse = dynamic_cast<CMoraventMouseDevice*>(page);
    if (mouse == nullptr) {
      // No other page kind shares a folder; such a page would be written as the window writes its own.
      page->WriteChange(parts);
      continue;
    }
    const CMoraventMouseDevice::ShareStart start = mouse->WriteSharedProfile(parts, [this, page, parts](bool gaveWay) {
      if (auto at = std::find(m_SharingPages.begin(), m_SharingPages.end(), page); at != m_SharingPages.end())
        m_SharingPages.erase(at);
      // The window needed that channel meanwhile: written again once the changes rest; so is what was
      // changed while this one ran.
      if (gaveWay) m_OwedShares[page] |= parts;
      if (m_OwedShares.count(page) != 0 && !m_Exiting) ::SetTimer(m_hWnd, TIMER_PROFILE_SHARE, kShareDelayMs, nullptr);
      // Its page was shown while this share waited on a silent device: the miss is told now.
      TellPendingMiss(page);
    });
    if (start == CMoraventMouseDevice::ShareStart::Started) {
      m_SharingPages.push_back(page);
      DebugLog(L"a change of a shared profile is written into the other device on it too");
    } else if (start == CMoraventMouseDevice::ShareStart::Busy) {
      // The exchange thread has another of this kind (it is the page's only one): tried again.
      m_OwedShares[page] |= parts;
      again = true;
    }
  }
  if (again && !m_Exiting) ::SetTimer(m_hWnd, TIMER_PROFILE_SHARE, kShareDelayMs, nullptr);
  PersistProfileRecords();
}

void CMainWnd::ShowTakenProfile(CMoraventUSBDevice* page) {
  // The page on screen shows the file at once; another one when it is made current.
  if (page == ShownPage()) {
    std::erase(m_StaleControls, page);
    page->RefreshControls();
  } else if (std::find(m_StaleControls.begin(), m_StaleControls.end(), page) == m_StaleControls.end()) {
    m_StaleControls.push_back(page);
  }
}

void CMainWnd::PersistProfileRecords() {
  for (CMoraventUSBDevice* page : AllPages()) page->PersistDeviceRecord();
}

void CMainWnd::KeepOwedShares() {
  std::vector<CMoraventUSBDevice*> pages = m_SharingPages;
  for (const auto& owed : m_OwedShares) pages.push_back(owed.first);
  for (CMoraventUSBDevice* page : pages)
    if (auto* mouse = dynamic_cast<CMoraventMouseDevice*>(page))
      mouse->KeepProfileForNextConnect(m_OwedShares.count(page) != 0 ? m_OwedShares[page] : CMoraventMouseDevice::ShareKeys);
  m_OwedShares.clear();
  m_SharingPages.clear();
  PersistProfileRecords();
}

template <class Change>
void CMainWnd::ChangeMouseSystem(bool upload, Change change) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr) return;
  const CMoraventUSBDevice::StoredProfile stored = mouse->TakeStoredProfile();
  if (stored == CMoraventUSBDevice::StoredProfile::Followed) return;
  MouseSystemStages stages = mouse->GetSystemStages();
  change(*mouse, stages);
  mouse->SetSystemStages(stages);
  if (upload) SaveAndUpload(mouse);
  else {
    mouse->SaveProfile();
    ShareProfileChange(mouse);
  }
  // The other page's values came in with the file: the controls show them beside the user's change.
  if (stored == CMoraventUSBDevice::StoredProfile::Taken) mouse->RefreshControls();
}

template <class Change>
void CMainWnd::ChangeDpiStage(CMoraventMouseDevice* mouse, int stage, Change change) {
  const CMoraventUSBDevice::StoredProfile stored = mouse->TakeStoredProfile();
  if (stored == CMoraventUSBDevice::StoredProfile::Followed) return;
  std::vector<DpiStageRecord> stages = mouse->GetDpiStages();
  if (stages.size() < static_cast<size_t>(stage) + 1) stages.resize(static_cast<size_t>(stage) + 1, DpiStageRecord{});
  change(stages[static_cast<size_t>(stage)]);
  mouse->SetDpiStages(stages);
  SaveAndUpload(mouse);
  if (stored == CMoraventUSBDevice::StoredProfile::Taken) mouse->RefreshControls();
}

// ---- DPI stages -------------------------------------------------------------------------------------

void CMainWnd::OnDpiEditClick(int stage) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return;
  // The sliders show what the file holds before they are taken: a stage the other page set stays.
  const CMoraventUSBDevice::StoredProfile stored = mouse->TakeStoredProfile();
  if (stored == CMoraventUSBDevice::StoredProfile::Followed) return;
  if (stored == CMoraventUSBDevice::StoredProfile::Taken) mouse->RefreshControls();
  mouse->SelectDpiStage(stage);
  // Every stage is taken again from its slider, so the edits show what the device gets.
  std::vector<DpiStageRecord> stages = mouse->GetDpiStages();
  for (int i = 0; i < CMoraventMouseDevice::kDpiStageCount; ++i) {
    const int value = mouse->GetDpiSliderValue(i);
    mouse->SetDpiStageValue(i, value);
    if (stages.size() < static_cast<size_t>(i) + 1) stages.resize(static_cast<size_t>(i) + 1, DpiStageRecord{});
    stages[static_cast<size_t>(i)].StageDPIX = DpiWord(value);
  }
  mouse->SetDpiStages(stages);
  SaveAndUpload(mouse);
}

void CMainWnd::OnDpiSliderChanged(int stage) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return;
  const int value = mouse->GetDpiSliderValue(stage);
  mouse->SetDpiStageValue(stage, value);
  ChangeDpiStage(mouse, stage, [&](DpiStageRecord& record) { record.StageDPIX = DpiWord(value); });
}

void CMainWnd::OnDpiSliderMove(int stage) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return;
  mouse->SetDpiStageValue(stage, mouse->GetDpiSliderValue(stage));
}

void CMainWnd::OnDpiEditKillFocus(int stage) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return;
  const int value = mouse->GetDpiEditValue(stage);
  mouse->SetDpiStageValue(stage, value);
  ChangeDpiStage(mouse, stage, [&](DpiStageRecord& record) { record.StageDPIX = DpiWord(value); });
}

void CMainWnd::OnDpiEnableCheck(int stage) {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return;
  mouse->EnableDpiStage(stage, mouse->IsDpiStageEnabled(stage));
  // What the check box shows now: the page keeps the last stage in use on.
  const BYTE active = mouse->IsDpiStageEnabled(stage) ? 1 : 0;
  ChangeDpiStage(mouse, stage, [&](DpiStageRecord& record) { record.StageActive = active; });
}

// A stage's check opens the stage's colour and picks no stage. The check takes its click's selection only
// once the click's handler, and with it the colour dialog, has ended: its change of selection comes after
// the dialog, however it closed, and the checks show the stage the profile holds again.
void CMainWnd::ShowActiveDpiStage() {
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse != nullptr) mouse->SelectDpiStage(mouse->Profile().GetStageActive());
}

DWORD CMainWnd::OpenColorDialog(int stage) {
  if (m_ColorWnd != nullptr) return 0;
  CMoraventMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStage(stage)) return 0;
  const DWORD current = mouse->GetDpiStageColor(stage);
  CColorSelectWnd dialog;
  if (dialog.Create(m_hWnd, L"PalletDialog", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) == nullptr) {
    DebugLog(L"the colour dialog could not be created");
    return 0;
  }
  dialog.SetDPI(m_Dpi);
  m_ColorWnd = dialog.GetHWND();
  dialog.SetColor(current);
  dialog.EnableColorful(false);
  dialog.CenterWindow();
  const UINT result = dialog.ShowModal();
  m_ColorWnd = nullptr;
  // The program may have begun its way out while the dialog ran.
  if (result != 1 || m_Exiting) return 0;
  const DWORD color = dialog.GetColor();
  mouse->SetDpiStageColor(stage, color);
  ChangeDpiStage(mouse, stage, [&](DpiStageRecord& record) {
    record.StageColorR = static_cast<BYTE>(color >> 16);
    record.StageColorG = static_cast<BYTE>(color >> 8);
    record.StageColorB = static_cast<BYTE>(color);
  });
  return color;
}

// ---- Polling rate and sensor options -----------------------------------------------------------------

void CMainWnd::OnPollingRateSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetPollingRateOption(option);
    stages.StageActive = static_cast<WORD>(option);
    // The second model's receiver keeps its own rate; the cable and the first receiver share one.
    CHidCommandChannel& channel = mouse.GetCommandChannel();
    const bool secondReceiver = channel.IsReceiverLink() && channel.ReceiverDevice().GetAttributes().ProductID ==
                                                                CMoraventMouseDevice::kSecondReceiverProductId;
    if (secondReceiver) stages.ReportSelectItem24K = static_cast<WORD>(option);
    else stages.ReportSelectItemUSB = static_cast<WORD>(option);
  });
}

void CMainWnd::OnSilentAltitudeSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetSilentAltitudeOption(option);
    stages.SilentAltitudeItem = static_cast<WORD>(option);
  });
}

void CMainWnd::OnDeepSleepSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetDeepSleepOption(option);
    stages.DeepSleepOff = static_cast<WORD>(option);
  });
}

void CMainWnd::OnLinearCalibrationSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetLinearCalibrationOption(option);
    stages.LinearCalibration = static_cast<WORD>(option);
  });
}

void CMainWnd::OnMotionSyncSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetMotionSyncOption(option);
    stages.MotionSync = static_cast<WORD>(option);
  });
}

void CMainWnd::OnSensorLiftSelect(int option) {
  ChangeMouseSystem(true, [&](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    mouse.SetSensorLiftOption(option);
    stages.SensorLif = static_cast<WORD>(option);
  });
}

// ---- Time combos --------------------------------------------------------------------------------------

// A combo without a selection (-1) is stored as it comes; the block keeps its bytes for an index it has
// no value for.
void CMainWnd::OnDormancySelect() {
  ChangeMouseSystem(true, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.DormancyTime = static_cast<WORD>(mouse.GetDormancyIndex());
  });
}

void CMainWnd::OnKeyDelaySelect() {
  ChangeMouseSystem(true, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.KeyDelay = static_cast<WORD>(mouse.GetKeyDelayIndex());
  });
}

void CMainWnd::OnAntiShakeSelect() {
  ChangeMouseSystem(true, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.AntiShake = static_cast<WORD>(mouse.GetAntiShakeIndex());
  });
}

// ---- Pointer, wheel and double click: kept in the profile, sent with the next block upload -------------

void CMainWnd::OnPointerPrecisionCheck() {
  ChangeMouseSystem(false, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.PointerPrecision = mouse.IsPointerPrecisionChecked() ? 1 : 0;
  });
}

void CMainWnd::OnScrollPageCheck() {
  ChangeMouseSystem(false, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    const bool page = mouse.IsScrollPageChecked();
    const int speed = mouse.GetScrollSpeed();
    mouse.SetScrollSettings(page, speed);
    stages.ScorllPage = page ? 1 : 0;
    stages.WheelScorlllinse = static_cast<WORD>(speed);
  });
}

void CMainWnd::OnScrollSpeedChanged() {
  ChangeMouseSystem(false, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    // A chosen line count ends page-wise scrolling.
    const int speed = mouse.GetScrollSpeed();
    mouse.SetScrollSettings(false, speed);
    stages.ScorllPage = 0;
    stages.WheelScorlllinse = static_cast<WORD>(speed);
  });
}

void CMainWnd::OnPointerSpeedChanged() {
  ChangeMouseSystem(false, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.MouseSpeed = static_cast<WORD>(mouse.GetPointerSpeed());
  });
}

void CMainWnd::OnDoubleClickChanged() {
  ChangeMouseSystem(false, [](CMoraventMouseDevice& mouse, MouseSystemStages& stages) {
    stages.DoubleClickTime = static_cast<WORD>(mouse.GetDoubleClickSpeed());
  });
}

void CMainWnd::SelectMouseSettingsTab(int tab) {
  if (CMoraventMouseDevice* mouse = CurrentMouse()) mouse->SelectSettingsTab(tab);
}

// ---- The keyboard ------------------------------------------------------------------------------------

void CMainWnd::OnKeyboardSetting(TNotifyUI& msg) {
  CMoraventKeyboardDevice* keyboard = CurrentKeyboard();
  if (keyboard == nullptr) return;
  const CMoraventUSBDevice::StoredProfile stored = keyboard->TakeStoredProfile();
  if (stored == CMoraventUSBDevice::StoredProfile::Followed) return;
  if (!keyboard->OnSettingsNotify(msg)) DebugLog(L"the keyboard page took no setting from this control");
  else ShareProfileChange(keyboard);  // and the record of what the keyboard holds follows once the changes rest
  if (stored == CMoraventUSBDevice::StoredProfile::Taken) keyboard->RefreshControls();
}
