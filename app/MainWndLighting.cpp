// CMainWnd: lighting across devices and the audio-capture helper. Entry points of the start-up, the
// dispatch and the way out; synchronised and audio-reactive lighting fill them.
#include <string>

#include "DebugLog.h"
#include "FrameOutput.h"
#include "JsonValueAccess.h"
#include "LightControlUI.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventUSBDevice.h"
#include "MusicWnd.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

// The helper's window: the product key followed by these.
constexpr LPCWSTR kAudioHelperClass = L"KORVA-R512ZedarAudioRecord";
constexpr LPCWSTR kAudioHelperTitle = L"KORVA-R512ZedarAUDIORECORD";
constexpr UINT kAudioHelperTimeoutMs = 1500;
constexpr LPCWSTR kAudioFileName = L"AudioFile.json";
// The helper's command that has it forget the window its blocks go to, until a style block names one again.
constexpr WPARAM kAudioHelperReleaseWindow = 4;
// The commands 6, 7 and 8 carry the values of the red, green and blue sliders.
constexpr WPARAM kAudioHelperFirstSlider = 6;

bool IsKeyboardRow(USHORT type) { return type == 1 || type == 9; }
bool IsMouseRow(USHORT type) { return type == 2 || type == 6; }

// The user's audio style file: one whose "Device" is not an object is damaged and set aside whole before
// the default takes its place.
Json::Value ReadAudioFile(const CDuiString& path) {
  return CJsonFile::ReadUserJsonFile(path, [](const Json::Value& doc) { return JsonGet(doc, "Device").isObject(); });
}

}  // namespace

// Worker slot 8. It waits on its stop event between passes (1 ms while a page takes part, a second
// otherwise), so that it ends within a pass of the event; the event is the main window's and is not reset.
unsigned WINAPI CMainWnd::LightSyncThread(void* argument) {
  auto* args = static_cast<WorkerThreadArgs*>(argument);
  SetThreadDescription(GetCurrentThread(), L"light sync");
  CMainWnd* window = args->window;
  window->m_LightSyncer.Start(GetTickCount());
  DWORD wait = 1;
  while (WaitForSingleObject(args->stopEvent, wait) == WAIT_TIMEOUT)
    wait = window->m_LightSyncer.Pass(*window, GetTickCount()) ? 1 : 1000;
  DebugLog(L"同步灯光线程设定退出");
  ExitThread(0);
  return 0;
}

std::array<DevicePageList, 4> CMainWnd::PageListsInOrder(bool keyboardLast) {
  std::lock_guard<std::mutex> lock(m_PageListsLock);
  if (keyboardLast) return {m_MousePages, m_MousePadPages, m_HeadsetPages, m_KeyboardPages};
  return {m_MousePages, m_KeyboardPages, m_MousePadPages, m_HeadsetPages};
}

bool CMainWnd::AnyPageTakesPart() {
  for (const DevicePageList& pages : PageListsInOrder(false))
    for (CMoraventUSBDevice* page : pages)
      if (page->GetCommandChannel().IsOpen() && page->IsLightSync()) return true;
  return false;
}

// Every taking-part page, open or not: a page that follows the others keeps its preview in step.
void CMainWnd::SendSyncColorToPages(const SyncColor& color) {
  const DWORD packed = color.Packed();
  for (const DevicePageList& pages : PageListsInOrder(true))
    for (CMoraventUSBDevice* page : pages) {
      if (!page->IsLightSync()) continue;
      for (int led = 0, count = page->GetLedCount(); led < count; ++led) page->SetLedColor(led, packed);
    }
}

// ---- Audio style file -------------------------------------------------------------------------------

void CMainWnd::LoadAudioStyle() {
  const CDuiString defaultPath = GetDefaultDataDir() + kAudioFileName;
  const CDuiString userPath = GetUserDataDir() + kAudioFileName;
  m_AudioDevice = JsonGet(ReadAudioFile(userPath), "Device");
  SetAudioFilePath(userPath);
  if (m_AudioDevice.isNull()) {
    const Json::Value defaults = CJsonFile::ReadJsonFile(defaultPath);
    if (defaults.isNull()) {
      DebugLog(std::wstring(L"audio style: no default file ") + defaultPath.GetData());
    } else if (CJsonFile::WriteJsonFile(userPath, defaults) != 0) {
      DebugLog(std::wstring(L"audio style: the default file was not copied to ") + userPath.GetData());
    }
    m_AudioDevice = JsonGet(defaults, "Device");
  }
  SendAudioStyleToHelper(LoadAudioLightInfo());
  SetUpAudioInputFollowing();
}

AudioLightGroups CMainWnd::LoadAudioLightInfo() { return AudioLightGroups::FromDevice(m_AudioDevice); }

void CMainWnd::SaveAudioLightInfo(const AudioLightGroups& groups) {
  if (!m_AudioDevice.isObject()) m_AudioDevice = Json::Value(Json::objectValue);
  m_AudioDevice["AudioLightInfo"] = groups.ToAudioLightInfo();
}

void CMainWnd::SaveAudioFile() { WriteAudioFileDevice(m_AudioDevice, m_AudioFilePath); }

void CMainWnd::WriteAudioFileDevice(const Json::Value& device, const CDuiString& path) {
  if (path.IsEmpty()) return;
  Json::Value document = ReadAudioFile(path);
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  document["Device"] = device;
  if (CJsonFile::WriteJsonFile(path, document) != 0)
    DebugLog(std::wstring(L"audio style not saved: ") + path.GetData());
}

void CMainWnd::SetAudioFilePath(const CDuiString& path) {
  if (!path.IsEmpty()) m_AudioFilePath = path;
}

void CMainWnd::ResetAudioFile() {
  const Json::Value defaults = CJsonFile::ReadJsonFile(GetDefaultDataDir() + kAudioFileName);
  if (!defaults.isNull() && CJsonFile::WriteJsonFile(GetUserDataDir() + kAudioFileName, defaults) != 0)
    DebugLog(L"audio style: the default file was not copied");
  m_AudioDevice = JsonGet(defaults, "Device");
  LoadAudioLightInfo();
}

void CMainWnd::OpenAudioStyleWindow() {
  if (m_AudioStyleWnd != nullptr) return;
  MusicWnd dialog;
  if (dialog.Create(m_hWnd, L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 369, 276) == nullptr) {
    DebugLog(L"the audio style dialog could not be created");
    return;
  }
  dialog.SetDPI(m_Dpi);
  dialog.SetGroups(LoadAudioLightInfo());
  m_AudioStyleWnd = dialog.GetHWND();
  dialog.CenterWindow();
  if (dialog.ShowModal() == 1) {
    const AudioLightGroups groups = dialog.GetGroups();
    SendAudioStyleToHelper(groups);
    SaveAudioLightInfo(groups);
    SaveAudioFile();
  }
  m_AudioStyleWnd = nullptr;
}

// ---- The audio-capture helper ---------------------------------------------------------------------------

HWND CMainWnd::FindAudioHelper() {
  m_AudioHelperWnd = FindWindowW(kAudioHelperClass, kAudioHelperTitle);
  return m_AudioHelperWnd;
}

void CMainWnd::SendAudioStyleToHelper(const AudioLightGroups& groups) {
  if (FindAudioHelper() == nullptr) return;
  if (groups.selected >= AudioLightGroups::kGroups) return;
  CAudioHelperSender::Message message;
  message.helper = m_AudioHelperWnd;
  message.style = true;
  message.owner = m_hWnd;
  message.block = BuildAudioStyleBlock(groups);
  message.timeoutMs = kAudioHelperTimeoutMs;
  if (m_AudioHelperSender.Request(message, m_StopEvents[kAudioHelperSlot], &m_WorkerThreads[kAudioHelperSlot])) {
    m_AudioHelperReleased = false;  // the block names this window as the one the helper feeds
    m_AudioHelperNamed = m_AudioHelperWnd;
  }
  DebugLog(L"2222222222");
}

void CMainWnd::SendAudioHelperCommand(WPARAM command, LPARAM value) {
  if (FindAudioHelper() == nullptr) return;
  CAudioHelperSender::Message message;
  message.helper = m_AudioHelperWnd;
  message.command = command;
  message.value = value;
  message.timeoutMs = kAudioHelperTimeoutMs;
  message.replaceable = command >= kAudioHelperFirstSlider && command < kAudioHelperFirstSlider + 3;
  m_AudioHelperSender.Request(message, m_StopEvents[kAudioHelperSlot], &m_WorkerThreads[kAudioHelperSlot]);
}

void CMainWnd::StopAudioHelper() {
  CMoraventUSBDevice::SetLightModeObserver(nullptr);
  if (FindAudioHelper() == nullptr) return;
  CAudioHelperSender::Message last[3];
  const WPARAM commands[3] = {2, 4, 5};
  for (int i = 0; i < 3; ++i) {
    last[i].helper = m_AudioHelperWnd;
    last[i].command = commands[i];
    last[i].timeoutMs = kAudioHelperTimeoutMs;
  }
  m_AudioHelperSender.Finish(last, 3, m_StopEvents[kAudioHelperSlot], &m_WorkerThreads[kAudioHelperSlot]);
}

// The page's light panel shows the mode.
void CMainWnd::SelectPanelLightMode(CMoraventUSBDevice* page, int mode) {
  if (CLightControlUI* panel = page != nullptr ? page->GetLightControl() : nullptr) panel->SelectLightMode(mode);
}

// The page's light panel offers "same mode" for several devices, or not.
void CMainWnd::SetPanelSameModeEnabled(CMoraventUSBDevice* page, int flag) {
  if (CLightControlUI* panel = page != nullptr ? page->GetLightControl() : nullptr) panel->SetSameModeEnabled(flag != 0);
}

// ---- Blocks from the helper ---------------------------------------------------------------------------

void CMainWnd::OnAudioSpectrum() {
  m_AudioBands.TakeSpectrum(m_Spectrum);
  for (const HidInterfaceRecord& row : m_HidInterfaces) {
    if (row.attached != 1) continue;
    if (IsKeyboardRow(row.interfaceType)) {
      if (m_AudioBands.UpdateKeyboard() && !m_KeyboardPages.empty() && m_KeyboardPages[0] != nullptr)
        m_KeyboardPages[0]->OnMusicSpectrum(m_AudioBands.KeyboardInput().data(), AudioBandLevels::kSpectrumValues);
    } else if (IsMouseRow(row.interfaceType)) {
      if (m_AudioBands.UpdateMouse() && !m_MousePages.empty() && m_MousePages[0] != nullptr)
        m_MousePages[0]->OnMusicSpectrum(m_AudioBands.MouseInput().data(), AudioBandLevels::kSpectrumValues);
    }
  }
  ReleaseUnwantedAudioHelper();
}

void CMainWnd::OnAudioKeyboardBlock() {
  ReleaseUnwantedAudioHelper();
  if (m_KeyboardPages.empty() || m_KeyboardPages[0] == nullptr) return;
  m_KeyboardPages[0]->OnMusicBands(m_KeyboardMusicBlock, 6);
}

// ---- The helper feeds the window only while a page shows its blocks ----------------------------------

bool CMainWnd::AudioInputWanted() {
  auto* keyboard = m_KeyboardPages.empty() ? nullptr : dynamic_cast<CMoraventKeyboardDevice*>(m_KeyboardPages[0]);
  // A page without its keyboard shows nothing: its music mode waits for the connect, which publishes it.
  if (keyboard == nullptr || !keyboard->GetCommandChannel().IsOpen() || keyboard->IsLightSync()) return false;
  return KeyboardStreamsFrame(keyboard->GetKeyboardLightEngine().State().mode);
}

void CMainWnd::SetUpAudioInputFollowing() {
  CMoraventUSBDevice::SetLightModeObserver([this] { FollowAudioInputDemand(); });
}

void CMainWnd::ReleaseUnwantedAudioHelper() {
  if (m_AudioHelperReleased || AudioInputWanted()) return;
  // Without a style block to send, the helper could not be named again: it keeps feeding the window.
  if (LoadAudioLightInfo().selected >= AudioLightGroups::kGroups) return;
  // The helper waits for this block's answer: it is given first, so that the helper takes the command.
  if (InSendMessage()) ReplyMessage(TRUE);
  m_AudioHelperReleased = true;
  SendAudioHelperCommand(kAudioHelperReleaseWindow, 0);
  DebugLog(L"no page shows the audio helper's blocks: it lets the window go until one does");
}

// A keyboard page that takes a mode it streams from the helper's input has left synchronised lighting: no
// synchronised mode is one of them, so its own settings took it there (a profile picked, the keyboard's own
// mode), past the light handlers that end it. Left on, the page's light thread would stay paused under the
// synchronised colour while the panel shows the music, and the helper would be let go at every block.
void CMainWnd::LeaveSyncInStreamedModes() {
  for (CMoraventUSBDevice* page : m_KeyboardPages) {
    auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(page);
    if (keyboard == nullptr || !keyboard->IsLightSync()) continue;
    if (!KeyboardStreamsFrame(keyboard->GetKeyboardLightEngine().State().mode)) continue;
    keyboard->SetLightSync(false);
    DebugLog(L"a keyboard in its music or external-colour light leaves synchronised lighting");
  }
}

// A helper let go is named again, and so is one started since the last style block: it feeds no window
// until a style block names one.
void CMainWnd::FollowAudioInputDemand() {
  LeaveSyncInStreamedModes();
  if (!AudioInputWanted()) return;
  const HWND helper = FindAudioHelper();
  if (helper != nullptr && (m_AudioHelperReleased || helper != m_AudioHelperNamed))
    SendAudioStyleToHelper(LoadAudioLightInfo());
}
