// The device simulator's test-facing API: attach the system's mice and receivers, the keyboard, the mouse
// pad and the headset to the in-process HID bus, read and change their state, break them on purpose and
// look at every report they received.
//
//   auto mouse = devsim::AttachWiredMouse();          // 0x320F/0x225A, on the bus at once
//   ... the code under test enumerates, opens mouse->CommandPath(), exchanges reports ...
//   EXPECT_EQ(mouse->Commands().size(), 4u);          // byte-exact output reports, in order
//   mouse->InjectFault({devsim::FaultKind::NoReply, 0x05});
//   mouse->SendEvent(devsim::event::ProfileSwitch(2));
//   mouse.reset();                                    // unplugs
//
// Command protocol (64-byte reports, report id 4): bytes 1-2 checksum (sum of bytes 3-63, low byte first;
// CRC-16/MODBUS over bytes 3-31 for the light stream 0x12 through a receiver), 3 command, 4 length,
// 5-6 offset (low byte first), 7 status, 8-63 payload. A reply echoes command, length and offset with
// status 0; a read carries the data, a write echoes the payload it took. A request with a wrong checksum,
// a length above 56 or a range outside its data area is answered with status 0xFF and changes nothing;
// an unknown command is echoed with status 0.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/sim_device.h"

namespace devsim {

// Event codes of the consumer collection (one 3-byte input report per event: id 3, code low, code high).
namespace event {
constexpr uint16_t kSyncRequest = 0x401;
constexpr uint16_t kSyncProfile = 0x402;
constexpr uint16_t kReactiveTrigger = 0x403;
constexpr uint16_t kCounted = 0x404;  // counted modulo 4 by the pad's and the headset's listeners, nothing else
constexpr uint16_t KeyPress(uint8_t key) { return static_cast<uint16_t>(0x500 + key); }
constexpr uint16_t KeyRelease(uint8_t key) { return static_cast<uint16_t>(0x600 + key); }
constexpr uint16_t ProfileSwitch(uint8_t profile) { return static_cast<uint16_t>(0x1000 + (profile & 0x0F)); }
constexpr uint16_t StageSwitch(uint8_t stage, uint8_t profile) {
  return static_cast<uint16_t>(0x1100 + (stage & 0x0F) * 16 + (profile & 0x0F));
}
}  // namespace event

// Report ids and lengths of the collections.
constexpr uint8_t kCommandReportId = 0x04;
constexpr size_t kCommandReportLength = 64;
constexpr uint8_t kEventReportId = 0x03;
constexpr size_t kEventReportLength = 3;

// The device's data areas, flat byte arrays addressed by a command's offset (the mouse's sizes here; each
// kind's own below, a kind without an area has it at size 0).
enum class Area {
  Config,       // 0x05 read, 0x06 write: byte 0 current profile, then the settings blocks (SettingsBlock)
  KeyTable,     // 0x07 read, 0x09 write: 3 bytes per key slot (512 bytes)
  KeyTableAlt,  // 0x27 write (512 bytes)
  KeyCodes,     // 0x1B read: one byte per key (170 bytes)
  Macro,        // 0x15 write: macro space (information byte 6 x 128 bytes)
  Recoil,       // 0x17 write (8192 bytes)
  Colors,       // 0x0A read, 0x0B write: per-key colour banks (4096 bytes)
  LightFrame,   // 0x12 write: the light stream (512 bytes)
  DeviceInfo,   // 0x03 read: 34 bytes; byte 1 profiles, 3 LEDs, 5 key count, 6 macro space in 128-byte units
  Power,        // 0x1A read: 6 bytes; byte 0 battery percent, byte 1 charge state, byte 5 phone on the pad
};

// The areas' names in dumps and on hidsim's command line ("info", "power", "config", "keys", "keys-alt",
// "key-codes", "macro", "recoil", "colors", "light").
const char* AreaName(Area area);
bool AreaByName(const std::string& name, Area* area);

// The host faults' names in dumps and on hidsim's command line ("enumeration", "open", "attributes",
// "read").
const char* HostFaultName(HostFaultKind kind);
bool HostFaultByName(const std::string& name, HostFaultKind* kind);

struct DeviceSpec;  // a kind of device: its area sizes, its settings layout and its factory state

// One device's side of the command protocol: its data areas and the command engine that every model
// shares (the mouse, the keyboard, the mouse pad and the headset differ only in their areas and their
// factory state). Shared by a device's cable and its receiver when both are attached with the same state.
// Thread-safe; accessors return copies.
class DeviceState {
 public:
  virtual ~DeviceState();
  DeviceState(const DeviceState&) = delete;
  DeviceState& operator=(const DeviceState&) = delete;

  std::vector<uint8_t> AreaBytes(Area area) const;
  // Test hooks that put the device into any state. Bytes that would pass the end of the area change
  // nothing (false): the areas keep the sizes the device has.
  bool SetAreaBytes(Area area, size_t offset, const std::vector<uint8_t>& bytes);
  uint8_t CurrentProfile() const;  // Config byte 0
  void SetCurrentProfile(uint8_t profile);
  // A profile's settings block where the page reads it (0x05), and where an upload writes it (0x06): the
  // same place for the mouse (96 bytes at profile x 128) and the keyboard (34 bytes at profile x 33); the
  // pad and the headset are read as 34 bytes at profile x 33 and written as 21 bytes at profile x 64.
  std::vector<uint8_t> SettingsBlock(int profile) const;
  std::vector<uint8_t> WrittenBlock(int profile) const;
  bool SetSettingsBlock(int profile, const std::vector<uint8_t>& block);  // at the read place, within its length
  bool SetKeyTable(const std::vector<uint8_t>& table);                    // 3 bytes per slot from slot 0
  void FactoryReset();  // factory settings, factory key rows, empty macros
  // For a device that is kept off the bus: its areas are held as the bytes that differ from the factory
  // areas, the rest given back; the first look at any area afterwards brings them back whole.
  void Pack();
  bool IsPacked() const;
  void SetBattery(uint8_t percent, uint8_t chargeState = 0);
  void SetKeyCount(uint8_t keys);    // DeviceInfo byte 5 (any value: 171 is more than the table holds)
  void SetMacroSpace(uint8_t units);  // DeviceInfo byte 6 (resizes the macro area)
  bool SessionOpen() const;           // between 0x01 and 0x02
  bool HostLightMode() const;         // after 0x1C
  // The device's own buttons: the current profile (Config byte 0), and the stage (mouse: the active DPI
  // stage, byte 12 of the block; keyboard: the second index, byte 17). SwitchStage is false for a device
  // without stages.
  void SwitchProfile(uint8_t profile);
  bool SwitchStage(uint8_t stage);

  // The command engine: one 64-byte request in, the reply (empty when none). viaReceiver selects the
  // CRC of light-stream requests and replies.
  std::vector<uint8_t> Execute(const std::vector<uint8_t>& request, bool viaReceiver);

 protected:
  explicit DeviceState(const DeviceSpec& description);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The first mouse model: 8 profiles of 96-byte blocks at profile x 128 (2048 bytes), 11 keys with the
// factory rows of MouseDefaultKeyTable in slots 0-11, 32 x 128 bytes of macro space, 8192 bytes of
// recoil data, 15 LEDs, battery 100 %.
class Mouse : public DeviceState {
 public:
  Mouse();
};

// The keyboard: 8 profiles of 34-byte blocks at profile x 33 (1024 bytes; the last byte of a block is the
// first of the next), 170 keys with KeyboardPositionTable's functions in slots 0-169, the position table
// (0x1B) naming position k for slot k, 32 x 128 bytes of macro space, eight 512-byte colour banks, a
// 512-byte light stream, no recoil area, battery 100 %.
class Keyboard : public DeviceState {
 public:
  Keyboard();
};

// The lit mouse pad: 8 profiles (1024 bytes of settings, read and written as above), 15 LEDs, no keys,
// macros or light stream, no battery; PowerStatusBlock byte 5 tells the phone lying on it.
class MousePad : public DeviceState {
 public:
  MousePad();
  void SetPhone(uint8_t kind);  // 0 none, 1-3 the kinds of phone the pad tells apart
};

// The headset's 13 LEDs as its 17-byte LED reports set them: per target (0x22 and 0x44) one value of
// red, green and blue per LED.
using LedValues = std::vector<std::array<uint8_t, 3>>;

// The USB headset: settings as the pad's, 13 LEDs driven by the host through 17-byte output reports
// (report id 0xFF) on the command collection, no battery.
class Headset : public DeviceState {
 public:
  Headset();
  // One LED report: byte 0 0xFF, byte 1 target 0x22 or 0x44, byte 2 channel 0xAA-0xAC (red, green, blue
  // of LEDs 0-6 in bytes 4-10) or 0xAD-0xAF (of LEDs 7-12 in bytes 4-9). Anything else is refused
  // (false) and changes nothing.
  bool TakeLedReport(const std::vector<uint8_t>& report);
  LedValues Leds(uint8_t target) const;
  // Frames whose twelve reports came in the order a frame is sent: (0x22, 0xAA), (0x22, 0xAD),
  // (0x44, 0xAA), (0x44, 0xAD), then the same for 0xAB/0xAE and 0xAC/0xAF. A report out of that order
  // starts the count of the current frame again.
  int CompleteFrames() const;
  int RefusedLedReports() const;

 private:
  struct Lights;
  std::shared_ptr<Lights> lights_;
};

// A late reply without a delay of its own comes after the longest command time-out (5000 ms) has passed.
constexpr uint32_t kLateReplyMs = 6000;

enum class FaultKind {
  NoReply,     // the request is carried out, its reply is lost
  LateReply,   // the reply comes delayMs later (on the one clock); 0: kLateReplyMs
  StrayReply,  // `strays` replies with command byte strayCommand (and strayLength, strayOffset where set) come
               // before the reply (none when dropReply)
  StatusFF,    // reply status 0xFF, request not carried out
  StatusFE,    // reply status 0xFE, request not carried out
  BadCrc,      // reply byte crcByte (1 or 2) is wrong: checksum, or the CRC of a light-stream reply
  LinkDown,    // receiver only: the mouse becomes unreachable just before this request
  Unplug,      // the device leaves the bus at this request: the write fails, or (afterReceive) the
               // request is taken and no reply comes
  LedReportFails,  // an output report that is no command (the headset's LED reports) fails its write with
                   // ERROR_GEN_FAILURE and changes nothing; `command` does not apply
};

struct Fault {
  FaultKind kind;
  int command = -1;     // request command byte the fault applies to; -1: any
  int skip = 0;         // matching requests that pass before the fault applies
  int count = 1;        // matching requests affected; -1: all from then on
  uint32_t delayMs = 0;  // LateReply
  uint8_t strayCommand = 0x7F;  // StrayReply
  int strays = 1;        // StrayReply
  int strayLength = -1;  // StrayReply: byte 4 of the strays; -1: the reply's
  int strayOffset = -1;  // StrayReply: bytes 5-6 of the strays; -1: the reply's
  bool dropReply = false;  // StrayReply
  int crcByte = 2;       // BadCrc
  bool afterReceive = false;  // Unplug
};

struct AttachOptions {
  uint16_t firmwareVersion = 0;     // 0: the current firmware of the model
  std::shared_ptr<Mouse> mouse = nullptr;  // share one mouse between its cable and its receiver; null: a new one
  std::shared_ptr<Keyboard> keyboard = nullptr;  // the same for the keyboard
  uint32_t instance = 0;            // instance part of the paths; 0: next free
  uint8_t receiverKind = 0xFF;      // 0xAA reply byte 9; 0xFF: the model's default
  bool plug = true;                 // put on the bus at once
};

// The two interfaces of a model: the vendor collection that takes the commands, the consumer collection
// that carries the events.
enum class ModelInterface { Command, Events };

// How a model shows itself on the bus.
struct ModelIdentity {
  uint16_t vendorId, productId;
  uint16_t firmwareVersion;  // the model's own; AttachOptions::firmwareVersion overrides it
  const wchar_t* product;
  int interfaceNumber, commandCollection, eventCollection;
  bool isReceiver;
  uint8_t receiverKind;  // 0xAA reply byte 9; AttachOptions::receiverKind overrides it
};

// One attached device: a USB device with a vendor collection for commands and a consumer collection for
// events, in front of a DeviceState; through a receiver, the receiver's side of the link as well.
// Destroying it unplugs it.
class DeviceModel {
 public:
  virtual ~DeviceModel();
  DeviceModel(const DeviceModel&) = delete;
  DeviceModel& operator=(const DeviceModel&) = delete;

  uint16_t VendorId() const;
  uint16_t ProductId() const;
  std::wstring CommandPath() const;  // vendor collection (usage page 0xFF1C, usage 0x92)
  std::wstring EventPath() const;    // consumer collection (usage page 0x0C, usage 1)
  std::vector<std::wstring> Paths() const;

  void Plug();
  void Unplug();
  bool IsPlugged() const;

  void SetFirmwareVersion(uint16_t version);
  uint16_t FirmwareVersion() const;

  DeviceState& Engine() { return *state_; }

  // Receivers only (no effect on a cable): whether the device behind the receiver is reachable, and the
  // kind byte of the 0xAA answer. A receiver answers 0xAA itself, and any other command with 0xAA while
  // the device is out of reach.
  void SetLinkUp(bool up);
  bool IsLinkUp() const;
  // The device is out of reach for the next `tries` requests the receiver takes (a 0xAA query answers
  // byte 8 = 0, any other command gets 0xAA), then back in reach; 0 brings it back at once.
  void SetLinkDownFor(int tries);
  // The length (byte 4) and offset (bytes 5-6) that the out-of-reach word carries: -1 echoes the
  // request's (the default); a receiver may put others there.
  void SetOutOfReachWord(int length, int offset);
  void SetReceiverKind(uint8_t kind);
  bool IsReceiver() const { return isReceiver_; }

  // Delay of every reply on the one clock (0 by default: the reply is there when the write returns).
  void SetReplyDelay(uint32_t ms);

  void InjectFault(const Fault& fault);
  // A fault of the host's side of one of the two interfaces (sim_device.h): its listing, its open, its
  // attributes, its reads.
  void InjectHostFault(ModelInterface which, const HostFault& fault);
  std::vector<HostFault> HostFaults(ModelInterface which) const;
  void ClearFaults();  // both kinds

  // Device events on the consumer collection. SwitchProfile and SwitchStage change the state as the
  // device's own buttons would (DeviceState::SwitchProfile, SwitchStage) and report the event. Events
  // through a receiver are lost while the link is down.
  void SendEvent(uint16_t code);
  void SwitchProfile(uint8_t profile);
  void SwitchStage(uint8_t stage);
  void SetBattery(uint8_t percent, uint8_t chargeState = 0) { state_->SetBattery(percent, chargeState); }

  // Capture: the last reports the model received and sent, in order (SimDevice::SetCaptureLimit).
  std::vector<CapturedReport> Capture() const;
  void SetCaptureLimit(size_t reports);
  std::vector<std::vector<uint8_t>> Commands() const;  // 64-byte command reports of the vendor collection
  std::vector<std::vector<uint8_t>> Replies() const;   // input reports sent on the vendor collection
  void ClearCapture();

  // A text dump of the data areas and the capture (hidsim "dump").
  std::string Dump() const;

  SimDevice& Device();

 protected:
  DeviceModel(const ModelIdentity& identity, std::shared_ptr<DeviceState> state, std::vector<uint8_t> commandDescriptor,
              const AttachOptions& options);
  // Takes one output report of the vendor collection: a command report (report id 4, faults first), or
  // any other report (OnOtherReport). Returns the Win32 result of the write.
  uint32_t HandleReport(const std::vector<uint8_t>& report);
  uint32_t HandleCommand(const std::vector<uint8_t>& request);
  // An output report with another id than the command's; the default takes it without effect.
  virtual uint32_t OnOtherReport(const std::vector<uint8_t>& report);
  // Lines a model adds to its dump.
  virtual std::string DumpExtra() const;
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  // The fault that this request takes, if any: every fault that applies and still skips counts the
  // request as passed; the first one that no longer skips is taken (and its count goes down).
  bool TakeFault(const std::function<bool(const Fault&)>& applies, Fault* taken);
  SimInterface& Interface(ModelInterface which) const;
  void Reply(std::vector<uint8_t> reply, uint32_t extraDelayMs = 0);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<DeviceState> state_;
  bool isReceiver_;
  friend struct ModelAccess;
};

class MouseModel : public DeviceModel {
 public:
  MouseModel(const ModelIdentity& identity, const AttachOptions& options);
  Mouse& State() { return *mouse_; }
  std::shared_ptr<Mouse> SharedState() const { return mouse_; }

 private:
  MouseModel(const ModelIdentity& identity, std::shared_ptr<Mouse> mouse, const AttachOptions& options);
  std::shared_ptr<Mouse> mouse_;
};

class KeyboardModel : public DeviceModel {
 public:
  KeyboardModel(const ModelIdentity& identity, const AttachOptions& options);
  Keyboard& State() { return *keyboard_; }
  std::shared_ptr<Keyboard> SharedState() const { return keyboard_; }

 private:
  KeyboardModel(const ModelIdentity& identity, std::shared_ptr<Keyboard> keyboard, const AttachOptions& options);
  std::shared_ptr<Keyboard> keyboard_;
};

class MousePadModel : public DeviceModel {
 public:
  explicit MousePadModel(const AttachOptions& options);
  MousePad& State() { return *pad_; }

 private:
  MousePadModel(std::shared_ptr<MousePad> pad, const AttachOptions& options);
  std::shared_ptr<MousePad> pad_;
};

class HeadsetModel : public DeviceModel {
 public:
  explicit HeadsetModel(const AttachOptions& options);
  Headset& State() { return *headset_; }
  // The LED reports received (17 bytes each, report id 0xFF), in order.
  std::vector<std::vector<uint8_t>> LedReports() const;

 protected:
  uint32_t OnOtherReport(const std::vector<uint8_t>& report) override;
  std::string DumpExtra() const override;

 private:
  HeadsetModel(std::shared_ptr<Headset> headset, const AttachOptions& options);
  std::shared_ptr<Headset> headset_;
};

// Defaults: firmware (HID version number) 0x0113 on the cable, 0x0107 for 0x225B, 0x0101 for 0x2260;
// 0xAA reply byte 9 (receiver kind) 0 for 0x225B and 1 for 0x2260; the link is up. A model's Device()
// takes further interfaces (AddInterface), for instance a receiver's "&mi_02" collection.
// The first mouse on its cable: 0x320F/0x225A, interface 1, vendor collection 4, consumer collection 3.
std::unique_ptr<MouseModel> AttachWiredMouse(const AttachOptions& options = {});
// The first mouse through its receiver: 0x320F/0x225B, interface 1, collections 4 and 3.
std::unique_ptr<MouseModel> AttachReceiverMouse(const AttachOptions& options = {});
// The second model's receiver: 0x320F/0x2260, interface 0, vendor collection 5, consumer collection 4.
std::unique_ptr<MouseModel> AttachSecondReceiver(const AttachOptions& options = {});
// The keyboard on its cable and through its receiver: vendor and product id 0 (as the keyboard's rows of
// the model tables carry them), interface 1, vendor collection 4, consumer collection 3 on both links;
// firmware 0x0100; receiver kind 0.
std::unique_ptr<KeyboardModel> AttachWiredKeyboard(const AttachOptions& options = {});
std::unique_ptr<KeyboardModel> AttachReceiverKeyboard(const AttachOptions& options = {});
// The mouse pad: 0x320F/0x1004 on its cable, interface 1, vendor collection 4, consumer collection 3;
// firmware 0x0100.
std::unique_ptr<MousePadModel> AttachMousePad(const AttachOptions& options = {});
// The headset: 0x0C76/0x1630, interface 3, vendor collection 2 (command reports and the 17-byte LED
// reports), consumer collection 1; firmware 0x0100.
std::unique_ptr<HeadsetModel> AttachHeadset(const AttachOptions& options = {});

// The report descriptors of the collections: the vendor collection (64-byte reports, id 4), the headset's
// vendor collection (with the 17-byte LED output report, id 0xFF, beside it), the consumer collection.
std::vector<uint8_t> CommandCollectionDescriptor();
std::vector<uint8_t> HeadsetCommandCollectionDescriptor();
std::vector<uint8_t> EventCollectionDescriptor();

constexpr uint8_t kLedReportId = 0xFF;
constexpr size_t kLedReportLength = 17;

// Report helpers: checksum over bytes 3-63, CRC-16/MODBUS.
uint16_t CommandChecksum(const uint8_t* report64);
uint16_t Crc16Modbus(const uint8_t* bytes, size_t count);
// A complete 64-byte command request with its checksum (for tests that speak to a model directly).
std::vector<uint8_t> MakeCommand(uint8_t command, uint8_t length, uint16_t offset,
                                 const std::vector<uint8_t>& payload = {});

}  // namespace devsim
