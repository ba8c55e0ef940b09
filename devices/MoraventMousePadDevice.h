// CMoraventMousePadDevice: the page of the lit mouse pad (0x320F/0x1004): one light zone of 15 LEDs, no
// keys, a charging spot that tells the kind of phone lying on it, one 21-byte settings block per on-board
// profile, and a consumer collection on which the pad asks for a sync. The page shows the profile list
// and the light panel; it connects with three commands, re-reads its block only when the pad asks, and
// writes the block after every change. Its light thread runs the pad's light engine; the frame push
// paints the page's light buttons (nothing is sent to the pad).
//
// Threads: everything runs on the user-interface thread except the light thread (the engine and the two
// light-state bytes it reads) and the synchronised-lighting thread (SetLedColor).
#pragma once
#include <memory>
#include <vector>

#include "BasicProfiledata.h"
#include "MoraventUSBDevice.h"
#include "MousePadSettingsBlock.h"
#include "PadLightEngine.h"

class CMoraventMousePadDevice : public CMoraventUSBDevice {
 public:
  static constexpr USHORT kVendorId = 0x320F;
  static constexpr USHORT kProductId = 0x1004;
  static constexpr int kLedCount = 15;

  // Factory registered under "CMoraventMousePadDevice".
  static DuiLib::CControlUI* CreateControl();

  CMoraventMousePadDevice();
  ~CMoraventMousePadDevice() override;

  LPCTSTR GetClass() const override;

  // ---- Page, connect and profile -----------------------------------------------------------------
  void InitPage() override;
  void BuildPage() override;
  // Connect sequence, profile reload, control refresh, then the light thread.
  void OnDeviceConnected() override;
  // The sync read, then WM_DEVICE_PROFILE_INDEX with the current profile to the main window.
  void OnSyncRequest() override;
  void SetProfilePaths() override;
  int ReloadProfile() override;
  void TakeProfileRecords() override;
  int ApplyLightSettings() override;
  void LoadNameLists() override;
  void RefreshControls() override;
  void LoadDefaultProfile() override;
  CDuiString GetProfileName() override;
  void SaveProfile() override;
  void SetProfileIndex(int index) override;
  void SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) override;
  LightParams GetLightParams() override;
  PowerReading ReadPowerReading() override;

  // 0x01, the device information (0x03), 0x02 when the command channel is open. True when the
  // information was read.
  bool ConnectSequence();
  // The sync read of the current profile and its block; a read that fails keeps the block (and the
  // profile) the page had. Returns the current profile.
  int ReadProfileSettings();
  // The block to on-board profile `profile`; the other words have no effect. Returns the channel's
  // result (HID_CMD_OK when every exchange passed, HID_CMD_NO_REPLY with the channel closed).
  int UploadProfileBlock(int profile, DWORD value = 0, DWORD reserved = 0, DWORD screenWidth = 0,
                         DWORD screenHeight = 0) override;
  const MousePadSettingsBlock& GetSettingsBlock() const { return m_settingsBlock; }

  CBasicProfiledata& Profile() { return m_profile; }
  CBasicProfiledata* ProfileData() override { return &m_profile; }

 private:
  // The light-state bytes the light thread reads, after the block changed.
  void MirrorLightState();
  // The catch-up writes the block.
  ScreenWrite PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) override;

  CBasicProfiledata m_profile;
  MousePadSettingsBlock m_settingsBlock;
  bool m_lightApplied = false;  // the first apply starts the marker whatever the mode
};
