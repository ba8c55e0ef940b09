// The second model's receiver on its way through a firmware upgrade:
//   * its application mode (0x320F/0x2260, the model of devsim.h) gains interface 2 ("&mi_02"), which
//     takes the 65-byte mode-switch feature report (command 0x06 with the guard bytes);
//   * on that report the receiver leaves the bus and comes back, after a delay, as its boot loader
//     (0x1A86/0xFE07), which speaks the 513-byte transfer protocol: 0x81 opens, 0x80 and 0x82 carry
//     the image twice (offsets in order, the second pass repeating the first), each answered by a
//     two-byte status (00 00 accepted, 00 01 refused); 0x83 closes; 0x84, after a good transfer of an
//     image the receiver accepts, installs it and returns to application mode with its version.
//
//   auto receiver = devsim::AttachUpgradableReceiver();
//   ... Flashlift switches and upgrades it ...
//   EXPECT_EQ(receiver->Packets().size(), 2u + 2 * 534);
//   EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "devsim/ReceiverFirmwareImage.h"
#include "devsim/devsim.h"

namespace devsim {

constexpr uint16_t kBootLoaderVendorId = 0x1A86;
constexpr uint16_t kBootLoaderProductId = 0xFE07;
constexpr size_t kBootLoaderReportLength = 513;
constexpr int kModeSwitchInterfaceNumber = 2;

enum class BootFaultKind {
  NoReply,       // the packet is taken, its status never comes
  Status0001,    // the packet is refused with status 00 01
  WriteFailure,  // the host's write of the packet fails (nothing is taken)
  Vanish,        // the boot loader leaves the bus at this packet (the write fails) and stays away, as
                 // a receiver pulled from its port: a replug brings it back
  Reset,         // the packet is taken, but the boot loader rejects the transfer and resets: it forgets
                 // the transfer, leaves the bus and is back as the boot loader after resetMs
  ResetElsewhere,  // the same, back under another path (re-enumerated on another port)
};

struct BootFault {
  BootFaultKind kind;
  int command = -1;  // packet command byte (0x80 ... 0x84); -1: any
  int skip = 0;      // matching packets that pass first
  int count = 1;     // matching packets affected; -1: all from then on
  uint32_t resetMs = 300;  // Reset, ResetElsewhere: off the bus for this long on the one clock
};

struct UpgradableReceiverOptions {
  uint16_t firmwareVersion = 0x0100;  // of the application firmware before the upgrade
  uint32_t switchDelayMs = 0;         // from the mode switch until the boot loader is on the bus
  uint32_t returnDelayMs = 0;         // from 0x84 until the application mode is back
  uint32_t replyDelayMs = 0;          // of every status on the one clock (0: there when the write returns)
  bool startInBootLoader = false;     // a receiver that an interrupted upgrade left in its boot loader
  uint32_t instance = 0;
};

class UpgradableReceiver {
 public:
  explicit UpgradableReceiver(const UpgradableReceiverOptions& options = {});
  ~UpgradableReceiver();  // leaves the bus in whichever mode it is
  UpgradableReceiver(const UpgradableReceiver&) = delete;
  UpgradableReceiver& operator=(const UpgradableReceiver&) = delete;

  MouseModel& Application();  // the receiver in application mode (its interfaces 0 and 2)
  SimDevice& BootLoader();
  std::wstring ModeSwitchPath() const;
  std::wstring BootLoaderPath() const;

  // Pulled from its port: whichever mode is on the bus leaves it, an arrival under way never comes, and
  // the boot loader forgets the transfer it was taking. A vanish fault pulls it too.
  void Unplug();
  // Back into the port, in the mode it was pulled in (or was on its way to), with the firmware it holds:
  // an image installed by 0x84 counts from then on, even when the return had not come yet.
  void Replug();

  bool InBootLoader() const;        // the boot loader is on the bus
  bool InApplicationMode() const;   // the application mode is on the bus
  int ModeSwitches() const;         // accepted mode-switch reports
  int RefusedModeSwitches() const;  // feature reports on interface 2 without command 0x06 and the guard
  uint16_t FirmwareVersion() const;

  void SetSwitchDelay(uint32_t ms);
  void SetReturnDelay(uint32_t ms);
  void SetReplyDelay(uint32_t ms);
  void InjectFault(const BootFault& fault);
  void ClearFaults();

  // The boot loader's output reports as received (513 bytes each), and their payloads (byte 0 dropped).
  std::vector<std::vector<uint8_t>> Packets() const;
  std::vector<std::vector<uint8_t>> Payloads() const;
  // The replies it sent (513 bytes each).
  std::vector<std::vector<uint8_t>> Replies() const;
  void ClearCapture();
  // The image of the last first pass, of the last second pass, and the image last installed by 0x84.
  std::vector<uint8_t> FirstPassImage() const;
  std::vector<uint8_t> SecondPassImage() const;
  std::vector<uint8_t> InstalledImage() const;
  // Why the boot loader refused the last packet or did not install (empty when it did not).
  std::string LastError() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

std::unique_ptr<UpgradableReceiver> AttachUpgradableReceiver(const UpgradableReceiverOptions& options = {});

// The report descriptors: interface 2 (a 64-byte feature report without report id) and the boot
// loader (512-byte input and output reports without report id).
std::vector<uint8_t> ModeSwitchInterfaceDescriptor();
std::vector<uint8_t> BootLoaderDescriptor();

}  // namespace devsim
