// CMoraventMouseDevice: the settings page of a mouse and the object that talks to it, on the cable and
// through the 2.4 GHz receiver (the command channel's link mode tells which). It connects (firmware check,
// device information, key table), reads the device's settings block into the selected profile, shows the
// profile in its controls, writes every edit back as the whole 96-byte block of on-board profile 0, uploads
// key tables, macros and recoil data, and reacts to the events of its two listener interfaces (type 2 on
// the cable, type 6 through the receiver).
//
// Uploads report what happened: 1 when every exchange passed, otherwise the HidCommandResult of the first
// that failed (0 with the channel closed, HID_CMD_NOT_REACHABLE when the receiver cannot reach the mouse).
// A session opened with 0x01 is always closed with 0x02. The macro upload keeps its own results (0 sent or
// nothing to send, -1 failure, n > 0 too large).
//
// Everything runs on the user-interface thread except the light thread (the mouse's light engine, which
// reads the light mode and speed as atomic bytes) and the listener threads (the reactive trigger).
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CommandSessions.h"
#include "KeySlotTable.h"
#include "MouseLightEngine.h"
#include "MouseProfiledata.h"
#include "MouseSettingsBlock.h"
#include "MoraventUSBDevice.h"

class CMoraventMouseDevice : public CMoraventUSBDevice {
 public:
  static constexpr int kDpiStageCount = 6;
  static constexpr int kDpiMin = 50;
  static constexpr int kDpiMax = 26000;
  static constexpr int kDpiStep = 50;
  static constexpr DWORD kActiveEditBorder = 0xFF06FF00;
  static constexpr DWORD kEditBorder = 0xFFFFFFFF;

  // Firmware below which the main window offers the upgrade package (HID version numbers).
  static constexpr USHORT kVendorId = 0x320F;
  static constexpr USHORT kCableProductId = 0x225A;
  static constexpr USHORT kReceiverProductId = 0x225B;
  static constexpr USHORT kSecondReceiverProductId = 0x2260;
  static constexpr USHORT kCableFirmwareMin = 0x0113;
  static constexpr USHORT kReceiverFirmwareMin = 0x0107;
  static constexpr USHORT kSecondReceiverFirmwareMin = 0x0101;

  CMoraventMouseDevice();
  ~CMoraventMouseDevice() override;

  // ---- Page, connect and profile -----------------------------------------------------------------
  void InitPage() override;
  void BuildPage() override;
  void OnDeviceConnected() override;
  void OnSyncRequest() override;
  void ShowFunctionMode(int mode) override;
  void LoadDefaultProfile() override;
  void SetProfilePaths() override;
  CDuiString GetProfileName() override;
  int ReloadProfile() override;
  void TakeProfileRecords() override;
  int ApplyLightSettings() override;
  void LoadNameLists() override;
  void RefreshControls() override;
  void OnMacroListChanged() override;
  void SaveProfile() override;
  void SetProfileIndex(int index) override;
  PowerReading ReadPowerReading() override;
  int IsLinkOnline() override;

  // The firmware check and the connect commands (0x01, 0x03, 0x07, 0x02); true when the key table was read.
  bool ConnectSequence();
  void SetLogoLedIndex(int index) { m_logoLedIndex = index; }
  int GetLogoLedIndex() const { return m_logoLedIndex; }

  // ---- Settings block ----------------------------------------------------------------------------
  // Reads the current profile number (1 byte at offset 0) and its block into the page and the profile,
  // and saves the profile. 1 when read, 0 otherwise.
  int ReadProfileSettings(int* profile = nullptr, int unused = 0);
  // Only the current profile number and its block into the page's copy (the bytes an upload gives back as
  // the device has them), the profile left as it is; true when read.
  bool ReadBlockCopy(BYTE* profile = nullptr);
  // Whether a settings block of this device was read on this connection.
  bool IsBlockRead() const { return m_blockRead; }
  int UploadProfileBlock(int slot, DWORD firstByte, DWORD reserved = 1, DWORD screenWidth = 0,
                         DWORD screenHeight = 0) override;
  const MouseSettingsBlock& GetBlockCopy() const { return m_blockCopy; }
  BYTE GetCurrentProfile() const { return m_currentProfile; }

  void SelectDpiStage(int stage);
  void HighlightDpiEdit(int stage);
  std::vector<DpiStageRecord> GetDpiStages() const { return m_dpiStages; }
  void SetDpiStages(const std::vector<DpiStageRecord>& stages);
  // Background colour of "DPI_color_option_" + i (0xAARRGGBB); 0 when the control is missing.
  DWORD GetDpiStageColor(int stage);
  void SetDpiStageColor(int stage, DWORD color);

  // The main window hands the system settings as ten words, two 16-bit values each, the first in the low half.
  void SetSystemStages(const DWORD words[10]);
  void SetSystemStages(const MouseSystemStages& stages);
  MouseSystemStages GetSystemStages() const { return m_systemStages; }
  static void PackSystemStages(const MouseSystemStages& stages, DWORD words[10]);

  void SetKeyDelayIndex(int index);
  void SetDormancyIndex(int index);
  void SetAntiShakeIndex(int index);
  int GetKeyDelayIndex();
  int GetDormancyIndex();
  int GetAntiShakeIndex();

  void SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) override;
  LightParams GetLightParams() override;
  // The light bytes the light thread reads (light-mode index, brightness, speed, colourful, colour).
  BYTE GetLightMode() const { return m_lightMode.load(); }
  BYTE GetBrightness() const { return m_brightness.load(); }
  BYTE GetSpeed() const { return m_speed.load(); }
  BYTE GetColorful() const { return m_colorful.load(); }
  DWORD GetLightColor() const;  // red | green << 8 | blue << 16

  // ---- Lights ------------------------------------------------------------------------------------
  // The second picture's buttons and the logo from the frame, then the light buttons.
  bool PushLedFrame() override;
  // Input 0x403 (listener thread): in light mode 6 every LED flashes with a random hue.
  void TriggerReactiveLeds() override;
  MouseLightEngine& GetMouseLightEngine() { return *m_mouseLightEngine; }

  // ---- Key table, macros, recoil data ------------------------------------------------------------
  void BuildKeySlotMap();
  const std::map<int, int>& GetKeySlotMap() const { return m_keySlotMap; }
  const BYTE* GetKeyTableCopy() const { return m_keyTableCopy; }
  std::vector<int> GetMacroRefs() override;
  int UploadCurrentKeyTable(int bank) override;
  int UploadKeyTable(int bank, const KeyAssignmentMap& keys) override;
  int UploadMacros(const std::vector<int>& macroIndices) override;
  // The four "ShootData_" + n + ".Shoot" files as one blob (command 0x17); results as the other uploads.
  int UploadShootData();

  // ---- A profile another page changed (MouseDeviceSharing.cpp) -----------------------------------
  // What a change made on another page of the same profile owes this device: SharePart bits, handed to the
  // page's owner as a change of its own (the caller has had the page take its profile file): written on
  // the page's exchange thread after a read of the device that is owed or out, which the merge then
  // decides over. Started: the owner has a job out, and `done` hears on the user-interface thread once it
  // has none (gaveWay is always false: what the owner did not write it still owes). Missed: nothing is
  // out now; the device has it or gets it when it answers again or connects (marked behind it when it
  // missed it).
  enum class ShareStart { Started, Busy, Missed };
  ShareStart WriteSharedProfile(unsigned parts, std::function<void(bool gaveWay)> done);
  // The device of this page gets the profile on screen at its next connect, in this run or after a restart:
  // a change of the profile (SharePart bits) was made while it was away.
  void KeepProfileForNextConnect(unsigned parts = ShareBlock | ShareKeys);
  // Whether the last recoil upload did not reach the device (kept in the device folder's record).
  bool IsShootDataMissed() const { return m_owner.LacksRecoil(); }

  // The current profile's key list (logical key order) and its store into the profile document.
  std::vector<KeyAssignment> GetKeyList() const override;
  void SetKeyList(std::vector<KeyAssignment> keys) override;
  void SetOtherProfileKeyList(std::vector<KeyAssignment> keys) override;
  std::vector<KeyAssignment> GetOtherProfileKeyList() const { return m_otherProfileKeyList; }
  int MacroExcess(const std::vector<int>& macroIndices) override;
  bool HasKeysWithoutSlot() override;

  // ---- Key buttons (MouseDeviceKeys.cpp) ---------------------------------------------------------
  // Selects key k, shows the key panel, marks the key and hands its assignment to the panel.
  void SelectKeyButton(int index) override;
  void SetSelectedKeyAssignment(const KeyAssignment& assignment) override;
  void ClearKeyButtonStates() override;
  void RefreshKeyButtonStates() override;
  // Every key button's tooltip, the key-info list "device_setkeyinfo_list" and the logo's tooltip.
  void RefreshKeyTooltips() override;
  void SetKeyTooltip(int index, CDuiString text);
  void RefreshLogoTooltip();

  // ---- Device events -----------------------------------------------------------------------------
  void OnDeviceEvent(USHORT code) override;

  // ---- Settings controls -------------------------------------------------------------------------
  void EnableDpiStage(int stage, bool enable);
  bool IsDpiStageEnabled(int stage);
  void SetDpiStageValue(int stage, int value);
  int GetDpiSliderValue(int stage);
  int GetDpiEditValue(int stage);
  void SetPollingRateOption(int index);
  void SetLinearCalibrationOption(int index);
  void SetSilentAltitudeOption(int index);
  void SetDeepSleepOption(int index);
  void SetMotionSyncOption(int index);
  void SetSensorLiftOption(int index);
  int GetPointerSpeed();
  bool IsPointerPrecisionChecked();
  void SetScrollSettings(bool page, int speed);
  bool IsScrollPageChecked();
  int GetScrollSpeed();
  int GetDoubleClickSpeed();
  int GetDoubleClickMax();
  void SelectSettingsTab(int index);

  CMouseProfiledata& Profile() { return m_profile; }
  CBasicProfiledata* ProfileData() override { return &m_profile; }
  const std::vector<DuiLib::CDeviceKeyButtonUI*>& GetSecondLightButtons() const { return m_secondLightButtons; }
  DuiLib::CDeviceKeyButtonUI* GetLogoButton() const { return m_logoButton; }
  DuiLib::CControlUI* GetSecondLightPanel() const { return m_secondLightPanel; }

 private:
  // The light modes the page lists: the built-in modes, then the user's effect lists the logo names (none
  // while the name lists are not read).
  size_t ListedLightModes() const;
  // One 0x01 / write / 0x02 session. On the receiver each step is preceded by the link query; an
  // unreachable mouse before 0x01 sends nothing more, after it the session is still closed.
  template <class Write>
  HidCommandResult RunSession(Write write);
  // ReadDeviceInfo on the command channel (preceded by the link query on the receiver).
  HidCommandResult RefreshDeviceInfo();
  void SendFirmwareNotices();
  // What a connect reads of the mouse, on any thread (device I/O only), and its taking on the user-interface
  // thread: the receiver's answer that the mouse is in reach, the information block with the key table
  // (ConnectTables), then the settings block of the current profile (BlockRead).
  struct BlockRead {
    bool asked = false;  // the channel was open
    HidCommandResult result = HID_CMD_NO_REPLY;
    BYTE profile = 0;  // as read, or as the page knew it when that read failed
    MouseSettingsBlock block;
  };
  struct ConnectReads {
    bool tablesAsked = false;
    HidCommandResult reach = HID_CMD_NO_REPLY;  // HID_CMD_OK once the tables were asked for
    KeyTableReads tables;
    BlockRead block;
  };
  static void ReadConnectTables(CHidCommandChannel& channel, ConnectReads& reads);
  static BlockRead ReadBlock(CHidCommandChannel& channel, BYTE knownProfile);
  // True when the key table was read; the slot map follows it.
  bool TakeConnectTables(const ConnectReads& reads);
  bool TakeBlockCopy(const BlockRead& read);
  // The connect's reads (the information block and the key table when they were not read on this
  // connection, then the block), device I/O only, for the exchange thread; what they find goes into
  // m_connectReads. The connect, the reads again after a silence cut it short, and the reads of a device
  // that comes back or changed all make them, and merge what they found with the profile as at any
  // connect: a device whose tables this connection read has its block read alone.
  CExchangeWorker::Exchange ConnectReadsJob();
  bool StartConnectReads() override;
  bool TakeConnectReads(bool keepProfile) override;
  void ForgetConnectReads() override;
  // The block copy's light, system settings and active stage into the page and the profile, saved when
  // that changed the profile (the read of every connect without a base, and of ReadProfileSettings).
  bool TakeBlockCopyIntoProfile();
  // What the merge with the profile asks of the mouse (CMoraventUSBDevice).
  std::span<const BlockMember> BlockMembers() const override { return MouseSettingsBlock::kMembers; }
  DeviceValues ProfileOver(const DeviceValues& device) override;
  void TakeDeviceValues(const DeviceValues& device, const ValueMerge& merge) override;
  bool ReadDeviceIntoProfile() override { return TakeBlockCopyIntoProfile(); }
  // The recoil data's miss, kept by the owner in the device folder's record so that a restart writes them
  // too.
  void SetShootDataMissed(bool missed) { m_owner.NoteRecoil(missed); }
  void ScanSelectPanel(DuiLib::CContainerUI* panel);
  // The page build shows the profile control's tab of the recoil editor, under the recoil name.
  void ShowRecoilTab(CDeviceProfileUI* profiles);
  void SetOptionGroup(LPCTSTR prefix, int count, int index);
  DuiLib::COptionUI* FindOption(LPCTSTR name);
  DuiLib::CControlUI* FindNumbered(LPCTSTR prefix, int index);
  DuiLib::CComboUI* Combo(DuiLib::CComboUI*& cache, LPCTSTR name);
  DuiLib::CControlUI* Kept(DuiLib::CControlUI*& cache, LPCTSTR name);
  int MacroCount();
  // The settings block of the profile as it now is, on the bytes last read from the device (or on `over`).
  MouseSettingsBlock ProfileBlock(DWORD firstByte) { return ProfileBlockOver(m_blockCopy, firstByte); }
  MouseSettingsBlock ProfileBlockOver(const MouseSettingsBlock& over, DWORD firstByte);
  // The four recoil files as one blob; empty (whyNot says why) when they do not fit the device.
  std::vector<BYTE> ShootDataBlob(std::wstring* whyNot = nullptr);
  // The parts (SharePart bits) of the profile on screen as they are written into the device off the
  // window's thread, from the page's records and files as they now are (MouseDeviceSharing.cpp).
  ScreenWrite PlanWrites(unsigned parts);
  ScreenWrite PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) override;
  void TakeScreenWriteResults(const ScreenWrite& write, const std::vector<HidCommandResult>& results) override;
  bool AsksReceiverFirst() const override { return true; }
  // The key list of the profile file as it stands (the connect reads it before the profile reload).
  std::vector<KeyAssignment> StoredKeyList();

  BYTE m_keyTableCopy[key_slots::kTableBytes] = {};
  bool m_keyTableRead = false;  // a key table was read on this connection
  int m_keyTableKeys = 0;       // the key count it was read with
  key_slots::UntiedKeyLog m_untiedKeys;
  BYTE m_currentProfile = 0;
  MouseLightEngine* m_mouseLightEngine = nullptr;  // the page's engine (the base owns it)
  std::atomic<BYTE> m_lightMode{0};
  std::atomic<BYTE> m_brightness{0};
  std::atomic<BYTE> m_speed{0};
  std::atomic<BYTE> m_colorful{0};
  std::atomic<BYTE> m_red{0};
  std::atomic<BYTE> m_green{0};
  std::atomic<BYTE> m_blue{0};
  MouseSettingsBlock m_blockCopy;
  bool m_blockRead = false;  // m_blockCopy was read on this connection
  // The connect's reads that the exchange thread makes for the catch-up (StartConnectReads).
  std::shared_ptr<ConnectReads> m_connectReads;
  std::vector<DpiStageRecord> m_dpiStages;
  MouseSystemStages m_systemStages{};
  CMouseProfiledata m_profile;
  std::vector<KeyAssignment> m_otherProfileKeyList;
  DuiLib::CListUI* m_keyInfoList = nullptr;
  DuiLib::CControlUI* m_hintControl = nullptr;
  int m_logoLedIndex = -1;
  std::vector<DuiLib::CDeviceKeyButtonUI*> m_secondLightButtons;
  DuiLib::CDeviceKeyButtonUI* m_logoButton = nullptr;
  DuiLib::CControlUI* m_secondLightPanel = nullptr;
  DuiLib::CControlUI* m_pointerSpeedSlider = nullptr;
  DuiLib::CControlUI* m_pointerPrecisionCheck = nullptr;
  DuiLib::CControlUI* m_scrollPageCheck = nullptr;
  DuiLib::CControlUI* m_scrollSpeedSlider = nullptr;
  DuiLib::CControlUI* m_doubleClickSlider = nullptr;
  DuiLib::CControlUI* m_pollingOption4 = nullptr;
  DuiLib::CControlUI* m_pollingOption5 = nullptr;
  bool m_firmwarePromptSent = false;
  DuiLib::CComboUI* m_dormancyCombo = nullptr;
  DuiLib::CComboUI* m_keyDelayCombo = nullptr;
  DuiLib::CComboUI* m_antiShakeCombo = nullptr;
};
