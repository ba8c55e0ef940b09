// The page base's lighting: its light engine and light thread, the steps and reactive buffers the engine
// runs, the frame push in each device's form, and the light panel the page shows its settings in. A
// device class chooses its engine and its output form (UseLightEngine); the rest is one body for all.
#include <hidsdi.h>

#include <functional>
#include <string>

#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
#include "FrameOutput.h"
#include "LightControlUI.h"
#include "MoraventUSBDevice.h"

using namespace DuiLib;

namespace {

// The keyboard's and the mouse's marker covers the first nine LEDs; the pad's and headset's all of them.
constexpr size_t kColumnMarkerLeds = 9;

std::function<void()>& LightModeObserver() {
  static std::function<void()> observer;
  return observer;
}

}  // namespace

// ---- Engine and thread ---------------------------------------------------------------------------

void CMoraventUSBDevice::UseLightEngine(std::unique_ptr<LightEngine> engine, LightOutput output) {
  if (engine == nullptr) return;
  if (m_lightThread) m_lightThread->Stop();
  m_lightThread.reset();
  m_lightEngine = std::move(engine);
  m_lightEngine->SetLedCount(static_cast<size_t>(m_ledCount.load()));
  m_lightEngine->SetLightParams(LockedLightParams());
  m_lightOutput = output;
  m_lightStream.reset();
  if (output == LightOutput::KeyboardStream) {
    m_lightStream = std::make_unique<CKeyboardLightStream>(m_commandChannel, m_lightEngine->Frame());
    PublishLightStreamLayout();
  }
  m_lightThread = std::make_unique<LightThread>(*m_lightEngine, m_lightHost);
}

void CMoraventUSBDevice::StartLightThread() {
  if (m_lightThread->Start() == nullptr) DebugLog(L"light thread not started");
}

void CMoraventUSBDevice::StopLightThread() {
  if (m_lightThread) m_lightThread->Stop();
}

void CMoraventUSBDevice::PublishLightState(BYTE mode, BYTE speed) {
  m_lightEngine->State().SetMode(mode);
  m_lightEngine->State().SetSpeed(speed);
  m_lightThread->Wake();
  if (const std::function<void()>& observer = LightModeObserver()) observer();
}

void CMoraventUSBDevice::SetLightModeObserver(std::function<void()> observer) { LightModeObserver() = std::move(observer); }

void CMoraventUSBDevice::TakeLightLists(std::vector<LightListRecord> perKey, std::vector<LightEffectRecord> effects) {
  m_lightEngine->SetPerKeyList(std::move(perKey), GetTickCount());
  m_lightEngine->SetEffectList(std::move(effects));
  m_lightThread->Wake();
  RequestFramePush();  // the per-key effects were painted once
}

// ---- Steps and reactive buffers --------------------------------------------------------------------

void CMoraventUSBDevice::StepBreathing() { m_lightEngine->StepBreathing(); }
void CMoraventUSBDevice::StepBreathingPalette() { m_lightEngine->StepBreathingPalette(); }
void CMoraventUSBDevice::StepStatic() { m_lightEngine->StepStatic(); }
void CMoraventUSBDevice::StepSpectrum() { m_lightEngine->StepSpectrum(); }
void CMoraventUSBDevice::StepBlink() { m_lightEngine->StepBlink(GetTickCount()); }
void CMoraventUSBDevice::StepBlinkPalette() { m_lightEngine->StepBlinkPalette(GetTickCount()); }
void CMoraventUSBDevice::StepOff() { m_lightEngine->StepOff(); }
void CMoraventUSBDevice::DeviceLightStep1() { m_lightEngine->RunLightStep(LightStep::Device1, GetTickCount()); }
void CMoraventUSBDevice::DeviceLightStep2() { m_lightEngine->RunLightStep(LightStep::Device2, GetTickCount()); }
void CMoraventUSBDevice::DeviceLightStep3() { m_lightEngine->RunLightStep(LightStep::Device3, GetTickCount()); }

void CMoraventUSBDevice::MarkPressedLeds() {
  const LightDeviceKind kind = m_lightEngine->Kind();
  const bool allLeds = kind == LightDeviceKind::MousePad || kind == LightDeviceKind::Headset;
  m_lightEngine->Reactive().MarkPressedLeds(allLeds ? m_lightEngine->GetLedCount() : kColumnMarkerLeds);
}

void CMoraventUSBDevice::FadeReactiveLeds(int led, int mode) {
  if (led >= 0) m_lightEngine->Reactive().FadeReactiveLeds(static_cast<size_t>(led), static_cast<uint8_t>(mode));
}

void CMoraventUSBDevice::RotateColumnBuffer(int direction) { m_lightEngine->Reactive().RotateColumnBuffer(direction != 0); }

void CMoraventUSBDevice::ClearReactiveBuffers() { m_lightEngine->Reactive().ClearReactiveBuffers(); }

// ---- Frame push ------------------------------------------------------------------------------------

void CMoraventUSBDevice::PaintLightButton(CDeviceKeyButtonUI* button, uint32_t entry) {
  if (button == nullptr || !button->IsVisible()) return;
  const LightButtonColor color = LightButtonColorOf(entry);
  button->SetLightColor(color.color, color.alpha, 1);
}

bool CMoraventUSBDevice::PaintLightButtons() {
  if (!IsHostLightControl()) return false;
  for (size_t n = 0; n < m_lightButtons.size(); ++n)
    PaintLightButton(m_lightButtons[n], GetLedColor(static_cast<int>(n)));
  return true;
}

bool CMoraventUSBDevice::TakeFrameChange() {
  const LedFrame& frame = m_lightEngine->Frame();
  // Read before the entries: a change while they are read shows in the next reading.
  m_pushedChanges = frame.Changes();
  bool changed = m_repaintLights || m_shownFrame.size() != frame.Size();
  m_repaintLights = false;
  m_shownFrame.resize(frame.Size());
  for (size_t n = 0; n < m_shownFrame.size(); ++n) {
    const uint32_t entry = frame.Get(n);
    changed = changed || entry != m_shownFrame[n];
    m_shownFrame[n] = entry;
  }
  return changed;
}

bool CMoraventUSBDevice::PushLedFrame() {
  const bool changed = TakeFrameChange();
  ShowLedFrame();
  return changed;
}

void CMoraventUSBDevice::ShowLedFrame() {
  switch (m_lightOutput) {
    case LightOutput::Buttons: PaintLightButtons(); break;
    case LightOutput::KeyboardStream: PushKeyboardFrame(); break;
    case LightOutput::HeadsetReports:
      if (PaintLightButtons()) SendHeadsetLedReports();
      break;
  }
}

UINT CMoraventUSBDevice::FramePushDelay(UINT period) {
  LightEngine& engine = *m_lightEngine;
  if (m_lightOutput == LightOutput::KeyboardStream) {
    // Nothing the keyboard's buttons show changes with the frame: no push until that changes.
    if (!IsHostLightControl() || GetFunctionMode() != 1) return 0;
    // In light editing they show each frame the light thread makes, once it has made it: its steps come
    // every tick or two, and a push on the period would find every other one unchanged.
    if (!IsLightSync() && engine.Frame().Changes() == m_pushedChanges)
      return engine.RestFramePush(m_pushedChanges) ? 0 : period;
    return period;
  }
  if (m_lightOutput == LightOutput::HeadsetReports || IsLightSync()) return period;
  if (engine.Frame().Changes() != m_pushedChanges) return period;  // it changed while it was pushed
  // Nothing changes the frame before the light thread's next step.
  const uint64_t due = engine.NextStepDue();
  if (due == LightEngine::kNoStepDue) return engine.RestFramePush(m_pushedChanges) ? 0 : period;
  const uint64_t now = GetTickCount64();
  return due <= now + period ? period : static_cast<UINT>(due - now);
}

void CMoraventUSBDevice::RepaintLights() {
  m_repaintLights = true;
  RequestFramePush();
}

void CMoraventUSBDevice::RequestFramePush() {
  // A push woken here ends a rest too: the light thread's next frame then asks for no push of its own.
  if (m_lightEngine != nullptr) m_lightEngine->EndFramePushRest();
  if (m_deviceOption != nullptr) m_deviceOption->WakeFramePush();
}

void CMoraventUSBDevice::LightHost::RequestFramePush() {
  if (!m_page.m_eventWindow->Post(kLightFrameEvent, 0)) DebugLog(L"new light frame not handed on\n");
}

void CMoraventUSBDevice::PushKeyboardFrame() {
  if (!IsHostLightControl()) return;
  // Outside light editing the buttons show no light colour.
  const bool editing = GetFunctionMode() == 1;
  for (size_t n = 0; n < m_lightButtons.size(); ++n) {
    CDeviceKeyButtonUI* button = m_lightButtons[n];
    if (button == nullptr) continue;
    if (editing && button->IsVisible()) {
      PaintLightButton(button, GetLedColor(static_cast<int>(n)));
    } else {
      button->SetLightColor(0, 0, 1);
    }
  }
}

void CMoraventUSBDevice::PublishLightStreamLayout() {
  if (m_lightStream == nullptr) return;
  // Three bytes per key of the device, never more than the 170 positions of the stream; nothing before
  // this connection's positions are read, which the stream of the last one's would paint elsewhere.
  m_lightStream->SetLayout(m_ledPositions, m_ledPositionsRead ? ColorBankLength(m_deviceInfo.KeyCount()) : 0,
                           m_ledPositionsConnection);
  if (m_lightThread) m_lightThread->Wake();
}

HidCommandResult CMoraventUSBDevice::ReadDeviceInfo() {
  const HidCommandResult result = m_commandChannel.ReadDeviceInfo(m_deviceInfo.bytes);
  if (result == HID_CMD_OK) {
    m_infoConnection = m_commandChannel.GetConnectionCount();
    PublishLightStreamLayout();
  }
  return result;
}

void CMoraventUSBDevice::TakeDeviceInfo(const DeviceInfoBlock& info) {
  m_deviceInfo = info;
  m_infoConnection = m_commandChannel.GetConnectionCount();
  PublishLightStreamLayout();
}

uint64_t CMoraventUSBDevice::SendFrameToDevice(uint64_t now) {
  if (m_lightStream == nullptr) return CKeyboardLightStream::kNoSendDue;
  const bool streaming = IsHostLightControl() && KeyboardStreamsFrame(m_lightEngine->GetLightParams().LightMode);
  return m_lightStream->Send(now, streaming, IsLightSync());
}

void CMoraventUSBDevice::SendHeadsetLedReports() {
  if (!m_commandChannel.IsOpen()) return;
  HANDLE device = m_commandChannel.CableDevice().GetHandle();
  if (device == nullptr || device == INVALID_HANDLE_VALUE || !FramePushDue()) return;
  // A report the headset does not take does not stop the others of the frame.
  int failed = 0;
  for (HeadsetLedReport& report : BuildHeadsetLedReports(m_lightEngine->Frame()))
    if (!HidD_SetOutputReport(device, report.data(), static_cast<ULONG>(report.size()))) ++failed;
  NoteFramePush(failed == 0, L"headset LED reports not taken", failed);
}

bool CMoraventUSBDevice::FramePushDue() const {
  return m_framePushBackoff.MayTry(GetTickCount64(), m_commandChannel.GetConnectionCount());
}

void CMoraventUSBDevice::NoteFramePush(bool taken, LPCWSTR failure, int detail) {
  if (taken) {
    m_framePushBackoff.Succeeded();
    return;
  }
  const DWORD pause = m_framePushBackoff.Failed(GetTickCount64(), m_commandChannel.GetConnectionCount());
  DebugLog(std::wstring(failure) + L" (" + std::to_wstring(detail) + L"); the next push in " +
           std::to_wstring(pause) + L" ms");
}

// ---- Light panel -----------------------------------------------------------------------------------

CLightControlUI* CMoraventUSBDevice::GetLightControl() {
  if (m_lightControl == nullptr) m_lightControl = dynamic_cast<CLightControlUI*>(FindPageControl(L"LightControlItem"));
  return m_lightControl;
}

void CMoraventUSBDevice::SetUpLightPanel() {
  CLightControlUI* panel = GetLightControl();
  if (panel != nullptr) panel->SetDeviceType(GetDeviceType());
  // The panel lists the modes the name lists hold, so they are read first; a page without a panel needs
  // them all the same, since its block read and upload map the modes through their device values.
  LoadNameLists();
  if (panel != nullptr)
    panel->SetLightModes({m_defaultLightNames, m_defaultLightVisible, kMaxLightLevel, kMaxLightLevel});
}

void CMoraventUSBDevice::ShowLightSettings() {
  if (CLightControlUI* panel = GetLightControl()) panel->SetLightInfo(LockedLightParams());
}

void CMoraventUSBDevice::ShowAudioLightSettings() {
  CLightControlUI* panel = GetLightControl();
  if (panel == nullptr) return;
  DWORD words[3];
  m_audioLight.ToWords(words);
  try {
    panel->SetAudioLightInfo(words[0], words[1], static_cast<BYTE>(words[2]));
  } catch (const char* what) {
    std::wstring text = L"audio light settings not shown:";
    for (const char* c = what; c != nullptr && *c != 0; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    DebugLog(text);
  }
}
