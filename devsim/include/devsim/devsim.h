// The device simulator's test-facing API: attach the system's mice and receivers to the in-process HID
// bus, read and change their state, break them on purpose and look at every report they received.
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
#include <cstdint>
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

// The device's data areas, flat byte arrays addressed by a command's offset.
enum class Area {
  Config,       // 0x05 read, 0x06 write: byte 0 current profile, 96-byte settings block at profile x 128
  KeyTable,     // 0x07 read, 0x09 write: 3 bytes per key slot (512 bytes)
  KeyTableAlt,  // 0x27 write (512 bytes)
  KeyCodes,     // 0x1B read: one byte per key (170 bytes)
  Macro,        // 0x15 write: macro space (information byte 6 x 128 bytes)
  Recoil,       // 0x17 write (8192 bytes)
  Colors,       // 0x0A read, 0x0B write: per-key colour banks (4096 bytes)
  LightFrame,   // 0x12 write: the light stream (512 bytes)
  DeviceInfo,   // 0x03 read: 34 bytes; byte 5 key count (11), byte 6 macro space in 128-byte units
  Power,        // 0x1A read: 6 bytes; byte 0 battery percent, byte 1 charge state
};

// The areas' names in dumps and on hidsim's command line ("info", "power", "config", "keys", "keys-alt",
// "key-codes", "macro", "recoil", "colors", "light").
const char* AreaName(Area area);
bool AreaByName(const std::string& name, Area* area);

// The mouse itself: its data areas, shared by the mouse's cable and its receiver when both are attached
// with the same state. Thread-safe; accessors return copies.
class Mouse {
 public:
  Mouse();
  std::vector<uint8_t> AreaBytes(Area area) const;
  // Test hooks that put the mouse into any state. Bytes that would pass the end of the area change
  // nothing (false): the areas keep the sizes the device has.
  bool SetAreaBytes(Area area, size_t offset, const std::vector<uint8_t>& bytes);
  uint8_t CurrentProfile() const;           // Config byte 0
  void SetCurrentProfile(uint8_t profile);
  std::vector<uint8_t> SettingsBlock(int profile) const;  // 96 bytes at profile x 128
  bool SetSettingsBlock(int profile, const std::vector<uint8_t>& block);  // at most 96 bytes at profile x 128
  bool SetKeyTable(const std::vector<uint8_t>& table);     // 3 bytes per slot from slot 0 (at most 512)
  void FactoryReset();                      // factory settings, factory key rows, empty macros
  void SetBattery(uint8_t percent, uint8_t chargeState = 0);
  void SetKeyCount(uint8_t keys);           // DeviceInfo byte 5 (any value: 171 is more than the table holds)
  void SetMacroSpace(uint8_t units);        // DeviceInfo byte 6 (resizes the macro area)
  bool SessionOpen() const;                 // between 0x01 and 0x02
  bool HostLightMode() const;               // after 0x1C

  // The command engine: one 64-byte request in, the reply (empty when none). viaReceiver selects the
  // CRC of light-stream requests and replies.
  std::vector<uint8_t> Execute(const std::vector<uint8_t>& request, bool viaReceiver);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A late reply without a delay of its own comes after the longest command time-out (5000 ms) has passed.
constexpr uint32_t kLateReplyMs = 6000;

enum class FaultKind {
  NoReply,     // the request is carried out, its reply is lost
  LateReply,   // the reply comes delayMs later (on the one clock); 0: kLateReplyMs
  StrayReply,  // `strays` replies with command byte strayCommand come before the reply (none when dropReply)
  StatusFF,    // reply status 0xFF, request not carried out
  StatusFE,    // reply status 0xFE, request not carried out
  BadCrc,      // reply byte crcByte (1 or 2) is wrong: checksum, or the CRC of a light-stream reply
  LinkDown,    // receiver only: the mouse becomes unreachable just before this request
  Unplug,      // the device leaves the bus at this request: the write fails, or (afterReceive) the
               // request is taken and no reply comes
};

struct Fault {
  FaultKind kind;
  int command = -1;     // request command byte the fault applies to; -1: any
  int skip = 0;         // matching requests that pass before the fault applies
  int count = 1;        // matching requests affected; -1: all from then on
  uint32_t delayMs = 0;  // LateReply
  uint8_t strayCommand = 0x7F;  // StrayReply
  int strays = 1;        // StrayReply
  bool dropReply = false;  // StrayReply
  int crcByte = 2;       // BadCrc
  bool afterReceive = false;  // Unplug
};

struct AttachOptions {
  uint16_t firmwareVersion = 0;     // 0: the current firmware of the model
  std::shared_ptr<Mouse> mouse = nullptr;  // share one mouse between its cable and its receiver; null: a new one
  uint32_t instance = 0;            // instance part of the paths; 0: next free
  uint8_t receiverKind = 0xFF;      // 0xAA reply byte 9; 0xFF: the model's default
  bool plug = true;                 // put on the bus at once
};

// One attached model: a USB device with a vendor collection for commands and a consumer collection for
// events, in front of a Mouse. Destroying it unplugs it.
class MouseModel {
 public:
  virtual ~MouseModel();
  MouseModel(const MouseModel&) = delete;
  MouseModel& operator=(const MouseModel&) = delete;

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

  Mouse& State() { return *mouse_; }
  std::shared_ptr<Mouse> SharedState() const { return mouse_; }

  // Receivers only (no effect on a cable): whether the mouse behind the receiver is reachable, and the
  // kind byte of the 0xAA answer.
  virtual void SetLinkUp(bool up);
  virtual bool IsLinkUp() const { return true; }
  // The mouse is out of reach for the next `tries` requests the receiver takes (a 0xAA query answers
  // byte 8 = 0, any other command gets 0xAA), then back in reach; 0 brings it back at once.
  virtual void SetLinkDownFor(int tries);
  virtual void SetReceiverKind(uint8_t kind);
  bool IsReceiver() const { return isReceiver_; }

  // Delay of every reply on the one clock (0 by default: the reply is there when the write returns).
  void SetReplyDelay(uint32_t ms);

  void InjectFault(const Fault& fault);
  void ClearFaults();

  // Device events on the consumer collection. SwitchProfile and SwitchStage change the mouse's state as
  // its own buttons would (Config byte 0, byte 12 of the profile's block) and report the event. Events
  // through a receiver are lost while the link is down.
  void SendEvent(uint16_t code);
  void SwitchProfile(uint8_t profile);
  void SwitchStage(uint8_t stage);
  void SetBattery(uint8_t percent, uint8_t chargeState = 0) { mouse_->SetBattery(percent, chargeState); }

  // Capture: every report the model received and sent, in order.
  std::vector<CapturedReport> Capture() const;
  std::vector<std::vector<uint8_t>> Commands() const;  // output reports of the vendor collection
  std::vector<std::vector<uint8_t>> Replies() const;   // input reports sent on the vendor collection
  void ClearCapture();

  // A text dump of the data areas and the capture (hidsim "dump").
  std::string Dump() const;

  SimDevice& Device();

 protected:
  MouseModel(uint16_t productId, int interfaceNumber, int commandCollection, int eventCollection,
             bool isReceiver, const AttachOptions& options);
  // Takes one command report of the vendor collection (faults first); returns the Win32 result of the write.
  uint32_t HandleCommand(const std::vector<uint8_t>& request);
  // The answer to a request (empty: none). The cable asks the mouse; a receiver answers 0xAA itself.
  virtual std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  void Reply(std::vector<uint8_t> reply, uint32_t extraDelayMs = 0);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Mouse> mouse_;
  bool isReceiver_;
  friend struct ModelAccess;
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

// The report descriptors of the two collections.
std::vector<uint8_t> CommandCollectionDescriptor();
std::vector<uint8_t> EventCollectionDescriptor();

// Report helpers: checksum over bytes 3-63, CRC-16/MODBUS.
uint16_t CommandChecksum(const uint8_t* report64);
uint16_t Crc16Modbus(const uint8_t* bytes, size_t count);
// A complete 64-byte command request with its checksum (for tests that speak to a model directly).
std::vector<uint8_t> MakeCommand(uint8_t command, uint8_t length, uint16_t offset,
                                 const std::vector<uint8_t>& payload = {});

}  // namespace devsim
