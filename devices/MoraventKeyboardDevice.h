// CMoraventKeyboardDevice: the settings page of a keyboard and the object that talks to it, on the cable
// (interface type 1) and through its 2.4 GHz receiver (type 9). It connects (device information, key table,
// position table and the maps built from them), reads the current profile's settings block into the page
// and the profile, shows the profile in its controls, writes a light, polling-rate or key-switch change back
// as the block of on-board slot 0, uploads the key tables and the macros, and reacts to the events of its two
// listener interfaces.
//
// Uploads report what happened: HID_CMD_OK (1) when every exchange passed, otherwise the HidCommandResult of
// the first that failed (0 with the channel closed). They write bytes kept from the device only after those
// bytes were read on this connection, and send nothing otherwise. A session opened with 0x01 is always closed
// with 0x02. The macro upload keeps its own results (0 sent or nothing to send, -1 failure, n > 0 too large).
// The keyboard's exchanges send no 0xAA query on the 2.4 GHz link: an unreachable keyboard makes them fail.
//
// Everything runs on the user-interface thread except the light thread, which reads the light state.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CommandSessions.h"
#include "KeySlotTable.h"
#include "KeyboardCustomColors.h"
#include "KeyboardLightEngine.h"
#include "KeyboardProfiledata.h"
#include "KeyboardSettingsBlock.h"
#include "MoraventUSBDevice.h"

class CMoraventKeyboardDevice : public CMoraventUSBDevice {
 public:
  static constexpr int kKeys = 170;          // logical keys and LEDs of the page
  static constexpr int kUploadedKeys = 126;  // logical keys 0..125 take part in the key table and the macros
  static constexpr BYTE kNoPosition = 255;   // an LED without a position in the per-key data
  static constexpr int kFunctionKey = 110;   // the key of factory function 0xA0/0x01 (FN)
  static constexpr int kPollingRateOptions = 5;
  static constexpr int kRepeatDelayOptions = 4;
  static constexpr int kRepeatDelayStepMs = 250;
  static constexpr BYTE kCustomColorMode = 20;  // per-key colours: set up again whenever it is applied

  CMoraventKeyboardDevice();
  ~CMoraventKeyboardDevice() override;

  LPCTSTR GetClass() const override;

  // ---- Page, connect and profile -----------------------------------------------------------------
  void InitPage() override;
  void BuildPage() override;
  void OnDeviceConnected() override;
  void OnSyncRequest() override;
  PowerReading ReadPowerReading() override;
  int IsLinkOnline() override;
  int ReloadProfile() override;
  void TakeProfileRecords() override;
  void LoadDefaultProfile() override;
  int ApplyLightSettings() override;
  void LoadNameLists() override;
  void RefreshControls() override;
  void OnMacroListChanged() override;
  void SetProfilePaths() override;
  CDuiString GetProfileName() override;
  void SaveProfile() override;
  void SetProfileIndex(int index) override;
  void ShowFunctionMode(int mode) override;
  void SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) override;
  LightParams GetLightParams() override;
  void SetAudioLightInfo(DWORD w0, DWORD w1, BYTE colorTypeFlag) override;
  AudioLightParams GetAudioLightInfo(bool takeSwatchColor) override;

  // The connect commands: 0x01, 0x03, 0x07, 0x1B, 0x02. True when the key table and the position table
  // were read and the maps rebuilt from them.
  bool ConnectSequence();
  // The key slot map (logical key -> hardware slot, 255 without) and the LED-to-position map.
  void BuildKeySlotMap();
  // The power poll the mouse page shares (the page base's body).
  const std::map<int, int>& GetKeySlotMap() const { return m_keySlotMap; }
  BYTE GetLedPosition(int key) const;
  const BYTE* GetKeyTableCopy() const { return m_keyTableCopy; }
  const BYTE* GetPositionTableCopy() const { return m_positionTableCopy; }

  // ---- Settings block ----------------------------------------------------------------------------
  // Reads the current profile number (1 byte at offset 0) and its block (34 bytes at profile x 33) into
  // the page and the profile, and saves the profile when that changed it. 1 when read, 0 otherwise.
  int ReadProfileSettings(int* profile = nullptr, int unused = 10);
  // Only the current profile number and its block into the page's copy (the bytes an upload gives back as
  // the device has them), the profile left as it is; true when read.
  bool ReadBlockCopy(BYTE* profile = nullptr);
  bool IsBlockRead() const { return m_blockRead; }
  // Whether the LED positions were read on this connection: a colour bank is built from them.
  bool ArePositionsRead() const { return m_positionTableRead; }
  // The block built from the copy read on this connection and the profile, written at profile x 33 with
  // `value` in its first byte.
  int UploadProfileBlock(int profile, DWORD value, DWORD reserved = 1, DWORD screenWidth = 0,
                         DWORD screenHeight = 0) override;
  const KeyboardSettingsBlock& GetBlockCopy() const { return m_blockCopy; }
  const KeyboardLightState& GetLightState() const { return m_lightState; }
  // The system settings as three words: Repeat | RepeatDelay << 16, Key6Flag | PollingRate << 16,
  // WFlag | WinFlag << 16. The setter writes them into the profile document too (not the file).
  void SetSystemStages(DWORD w0, DWORD w1, DWORD w2);
  void GetSystemStages(DWORD words[3]) const;
  KeyboardSystemStages GetSystemStageRecord() const { return m_systemStages; }

  // ---- Key tables and macros ---------------------------------------------------------------------
  std::vector<int> GetMacroRefs() override;
  int UploadCurrentKeyTable(int bank) override;
  int UploadKeyTable(int bank, const KeyAssignmentMap& keys) override;
  int UploadCurrentAltKeyTable(int bank) override;
  int UploadAltKeyTable(int bank, const std::vector<KeyAssignment>& keys) override;
  int UploadMacros(const std::vector<int>& macroIndices) override;
  int MacroExcess(const std::vector<int>& macroIndices) override;
  bool HasKeysWithoutSlot() override;

  // The current profile's key list (logical key order) and its store into the profile document.
  std::vector<KeyAssignment> GetKeyList() const;
  void SetKeyList(std::vector<KeyAssignment> keys);
  // The assignments of the second key table (nothing in the program fills them yet).
  std::vector<KeyAssignment> GetAltKeyList() const { return m_altKeyList; }
  void SetAltKeyList(std::vector<KeyAssignment> keys) { m_altKeyList = std::move(keys); }
  // The key buttons' texts and marks; filled in by the key-assignment work.
  void RefreshKeyTooltips() override;
  void ClearKeyButtonStates() override;
  void RefreshKeyButtonStates() override;
  void SelectKeyButton(int index) override;
  void SelectLightButton(int index) override;
  void SetSelectedKeyAssignment(const KeyAssignment& assignment) override;
  // One key button's tooltip from its function text; internal to RefreshKeyTooltips.
  void SetKeyTooltip(int index, DuiLib::CDuiString text);

  // ---- Lighting (KeyboardDeviceLighting.cpp) -----------------------------------------------------
  KeyboardLightEngine& GetKeyboardLightEngine() { return *m_keyboardLightEngine; }
  // Listener thread: a key press (1) or release (2) of a hardware slot lights the key's LED.
  void OnDeviceKeyEvent(int slot, int kind) override;
  // The main window's audio input for the music and external-colour modes.
  void OnMusicSpectrum(const int32_t* values, int count) override;
  void OnMusicBands(const int32_t* values, int count) override;
  // Custom per-key colours (mode 20). The user's choice of a group: it becomes current in the light panel,
  // the profile and the settings block, and the profile is saved; a group outside the device's banks is
  // refused (logged).
  virtual void SetCustomLightGroup(int group);
  // The group shown, kept in the profile's document and in the block; false for a group the panel lacks.
  bool TakeCustomLightGroup(int group);
  // The profile group's colours into the frame, then to the device.
  virtual void ShowCustomLightGroup();
  virtual void LoadCustomLightColors();
  // Every key in the light colour, or black; stored in the panel's custom group when one is selected.
  virtual void FillCustomLightColor(bool on);
  // Mode 20 only: the LED takes the light colour; the profile and the device bank follow.
  virtual void PaintCustomLightKey(int led);
  // Bank CustomGroup from the profile's colours scaled by their alpha, then, the same way, the bank of
  // every other group whose colours changed while their bank was not written (a silence, a refusal):
  // what a catch-up with the screen brings. The result of the first bank write that failed, or OK.
  HidCommandResult UploadCustomLightColors() override;
  // The groups whose colours the device's banks lack: a bank write of theirs failed or was not sent.
  std::set<int> GetUnwrittenColorBanks() const { return m_owner.LackedColorGroups(); }
  // Bank CustomGroup read back into the frame and the profile; a failed read changes nothing.
  void ReadCustomLightColors();

  // ---- Device events -----------------------------------------------------------------------------
  void OnDeviceEvent(USHORT code) override;

  // ---- Settings controls -------------------------------------------------------------------------
  void SetPollingRateOption(int index);
  void SetWinLockOption(bool selected);
  bool IsWinLockChecked();
  void SetWFlagOption(bool selected);
  bool IsWFlagChecked();
  void Set6FlagOption(bool selected);
  bool Is6FlagChecked();
  void SetRepeatRate(int value);
  int GetRepeatRate();
  void SetRepeatDelayOption(int index);
  void ShowRepeatDelayTime(int index);
  void ClearRepeatInput();
  void SetRepeatInputTip();
  // What the main window does with a notification of the page's settings controls: the option or value
  // goes into the profile's system settings, which are saved; the polling rate and the three key switches
  // are then uploaded, the repeat rate and delay only saved; "reset_repeat_btn" empties the repeat field.
  // False when the notification is not one of these.
  bool OnSettingsNotify(const DuiLib::TNotifyUI& msg);
  // The text of a language key in the current language, through the page's hidden label "text_test"; the
  // key itself when the page has no such label.
  CDuiString Translate(LPCTSTR key);

  CKeyboardProfiledata& Profile() { return m_profile; }
  CBasicProfiledata* ProfileData() override { return &m_profile; }
  DuiLib::CControlUI* GetKeySetPanel() const { return m_keySetPanel; }
  DuiLib::CControlUI* GetMacroPanel() const { return m_macroPanel; }

 protected:
  // Mode 20 on the device: the frame's raw colours into bank CustomGroup (0x0B), outside mode 20 nothing;
  // a failed write is logged and holds the next one back 200 ms.
  void SendCustomLightFrame();

 private:
  // One colour bank as read from the device (any thread), and its taking into the frame and the profile:
  // with sendBack the frame's colours go back to the bank, as after every read the window makes itself.
  struct ColorBankRead {
    int bank = -1;
    HidCommandResult result = HID_CMD_NO_REPLY;
    ColorBankImage image{};
  };
  static ColorBankRead ReadColorBank(CHidCommandChannel& channel, int bank, int keyCount);
  void TakeCustomLightColors(const ColorBankRead& read, bool sendBack);
  // After a change of light mode (or always in mode 20): the reset and the new mode's set-up. A mode read
  // from the device takes the custom colours of mode 20 from the device (from `bankRead` when it was read
  // already, off the window's thread), otherwise from the profile.
  void SetUpLightMode(BYTE previousMode, BYTE mode, bool fromDevice, const ColorBankRead* bankRead = nullptr);
  // The bank of CustomGroup, -1 (logged) when it is outside the device's banks.
  int CustomBank(const wchar_t* what);
  // Writes the frame's bank image to bank CustomGroup (or `bank`); logs a failure and keeps the bank
  // among the unwritten ones until a write of it passes.
  HidCommandResult WriteColorBank(ColorBankForm form, const wchar_t* what);
  HidCommandResult WriteColorBank(const LedFrame& colors, ColorBankForm form, const wchar_t* what);
  HidCommandResult WriteColorBankOf(int bank, const LedFrame& colors, ColorBankForm form, const wchar_t* what);
  // The profile's colours of `group`, scaled by their alpha, into its bank, and the bank's image as it is
  // written: built from a frame of its own (LoadGroupColors), the shown frame taking them too when the group
  // is shown in the custom mode.
  HidCommandResult UploadGroupColors(int group, const wchar_t* what);
  void LoadGroupColors(int group, LedFrame& bank);
  ColorBankImage GroupBankImage(int group);
  // The frame's colours as the group's in the profile, saved, when the panel has a custom mode selected.
  void StoreCustomColorsInProfile();
  void SetOptionGroup(LPCTSTR prefix, int count, int index);
  DuiLib::COptionUI* KeptOption(DuiLib::COptionUI*& cache, LPCTSTR name);
  DuiLib::CControlUI* Kept(DuiLib::CControlUI*& cache, LPCTSTR name);
  std::vector<KeyAssignment> UploadedKeys(const std::vector<KeyAssignment>& keys) const;
  // The macros the key table may call: none after a failed macro upload.
  int TableMacroCount();
  // The key list of the profile file as it stands (the connect reads it before the profile reload).
  std::vector<KeyAssignment> StoredKeyList();
  // A key table starting from the copy read on this connection; false (logged) when there is none, the
  // device now reports another key count, or more keys than the table holds.
  bool CheckKeyTableBase(const wchar_t* what, int keyCount);
  // What a connect reads of the keyboard, on any thread (device I/O only), and its taking on the
  // user-interface thread: the information block with the key and position tables, the settings block of
  // the current profile (BlockRead) and, for a block in the custom-colour mode, its group's colour bank.
  struct BlockRead {
    bool asked = false;  // the channel was open
    HidCommandResult result = HID_CMD_NO_REPLY;
    BYTE profile = 0;  // as read, or as the page knew it when that read failed
    BYTE raw[KeyboardSettingsBlock::kSize] = {};
  };
  struct ConnectReads {
    bool open = false;
    bool tablesAsked = false;
    KeyTableReads tables;
    BlockRead block;
    ColorBankRead bank;
  };
  static BlockRead ReadBlock(CHidCommandChannel& channel, BYTE knownProfile);
  bool TakeBlockCopy(const BlockRead& read);
  // True when both tables were read; the key maps follow them.
  bool TakeConnectTables(const ConnectReads& reads);
  // The connect's reads (the information block with the key and position tables when they were not read
  // on this connection, the block, and in the custom-colour mode the group's bank), device I/O only, for
  // the exchange thread; what they find goes into m_connectReads. The connect, the reads again after a
  // silence cut it short, and the reads of a device that comes back or changed all make them, and merge
  // what they found with the profile as at any connect.
  CExchangeWorker::Exchange ConnectReadsJob();
  bool StartConnectReads() override;
  bool TakeConnectReads(bool keepProfile) override;
  // The custom colours of the group the keyboard shows in mode 20, as read with the block, merged with the
  // profile's key by key over what the two last agreed on for that group (the bank as last read or
  // written, kept by the owner): a key only the keyboard changed is taken into the profile (saved, shown);
  // a key the profile changed, or both did, is the profile's, and the owner has the bank written with it.
  // Without a base (a restart), a group the record marks unwritten is the profile's, and any other
  // difference the keyboard's own.
  void MergeGroupColors(const ColorBankRead& read);
  // What the keyboard held of a group's bank when it and the profile on screen last agreed (read or
  // written), for the merge; null when nothing is known of it.
  std::optional<ColorBankImage> AgreedBank(int group) const;
  void AgreeOnBank(int group, const ColorBankImage& image);
  void ForgetConnectReads() override;
  // The whole profile on screen as the catch-up writes it (KeyboardDeviceUploads.cpp).
  ScreenWrite PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) override;
  // Its parts: the macros and the key table; the colour banks of the group shown and of those the device
  // lacks (with `sameParts`, the groups of that write).
  void PlanKeyParts(ScreenWrite& write);
  void PlanColorParts(ScreenWrite& write, const ScreenWrite* sameParts);
  void TakeScreenWriteResults(const ScreenWrite& write, const std::vector<HidCommandResult>& results) override;
  // The settings block of the profile as it now is, on the bytes last read from the device, with `value`
  // in its first byte.
  KeyboardSettingsBlock ProfileBlock(DWORD value);
  // The groups whose banks lack the profile's colours, as the owner keeps them (in the device folder's
  // record too, so that a restart writes them); an earlier form's mark of every group counts every group
  // the profile holds colours for.
  std::set<int> UnwrittenBanks() { return m_owner.LackedColorGroups(std::min(m_profile.GetLightColorGroupCount(), kCustomLightGroupCount)); }
  // The block copy's light and key switches into the page and the profile (and, in the custom-colour
  // mode, the bank of the group shown: `bankRead` when it was read already, as SetUpLightMode takes it),
  // saved when that changed the profile.
  bool TakeBlockCopyIntoProfile(const ColorBankRead* bankRead = nullptr);
  // What the merge with the profile asks of the keyboard (CMoraventUSBDevice).
  std::span<const BlockMember> BlockMembers() const override { return KeyboardSettingsBlock::kMembers; }
  DeviceValues ProfileOver(const DeviceValues& device) override;
  void TakeDeviceValues(const DeviceValues& device, const ValueMerge& merge) override;
  bool ReadDeviceIntoProfile() override { return TakeBlockCopyIntoProfile(m_connectBank); }
  void MergeBeyondValues() override {
    if (m_connectBank != nullptr) MergeGroupColors(*m_connectBank);
  }
  // No LED positions of this connection yet: nothing is built or streamed from the last one's.
  void ForgetLedPositions();
  // One upload session, its outcome noted for the catch-up with the screen.
  template <class Write>
  HidCommandResult RunSession(Write write);
  template <class Build>
  int UploadTable(const wchar_t* what, bool alternate, int bank, Build build);

  BYTE m_keyTableCopy[key_slots::kTableBytes] = {};
  BYTE m_positionTableCopy[key_slots::kTableBytes] = {};
  bool m_keyTableRead = false;       // a key table was read on this connection
  bool m_positionTableRead = false;  // so was the position table
  int m_keyTableKeys = 0;            // the key count they were read with
  key_slots::UntiedKeyLog m_untiedKeys;
  KeyboardLightState m_lightState;
  KeyboardSettingsBlock m_blockCopy;
  bool m_blockRead = false;           // the block copy was read on this connection
  std::shared_ptr<ConnectReads> m_connectReads;  // what the exchange thread reads for the catch-up
  const ColorBankRead* m_connectBank = nullptr;   // its colour bank, while what it read is merged
  bool m_macroUploadFailed = false;   // the device may lack the macros the profile's keys call
  KeyboardSystemStages m_systemStages{};
  CKeyboardProfiledata m_profile;
  KeyboardLightEngine* m_keyboardLightEngine = nullptr;  // the page base owns it
  DuiLib::CControlUI* m_keySetPanel = nullptr;
  DuiLib::CControlUI* m_macroPanel = nullptr;
  DuiLib::COptionUI* m_winLockOption = nullptr;
  DuiLib::COptionUI* m_wFlagOption = nullptr;
  DuiLib::COptionUI* m_key6FlagOption = nullptr;
  DuiLib::CControlUI* m_repeatSlider = nullptr;
  DuiLib::CControlUI* m_repeatDelayLabel = nullptr;
  DuiLib::CControlUI* m_repeatInput = nullptr;
  DuiLib::CControlUI* m_textProbe = nullptr;
};
