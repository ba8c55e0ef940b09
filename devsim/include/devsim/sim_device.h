// The simulator's building blocks: a USB device (vendor id, product id, version) with one or more HID
// interfaces, each one top-level collection with its own device path, on the process-wide simulated bus.
//
// Extension point for further models (for example a receiver's boot-loader mode):
//   * derive from SimInterface for each collection and override the handlers it needs
//     (OnOutputReport for WriteFile/HidD_SetOutputReport, OnSetFeature, OnGetFeature, OnGetInputReport);
//     send input reports with SendInput (an optional delay runs on the one clock);
//   * give the interfaces to a SimDevice (AddInterface, before or after Plug) and Plug it;
//   * a device that leaves the bus and comes back as another device: Unplug() the first SimDevice and
//     RunAfter(delayMs, [&] { other.Plug(); }) the second one (both objects owned by the model).
// Every report a device receives (output and feature reports) is captured in order by SimDevice before
// the handler runs, as are the input reports it sends; the capture keeps the last kDefaultCaptureLimit
// of them (SetCaptureLimit), so that a device that runs for days holds a bounded record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

class SimDevice;

// Marks an interface without "&mi_" (a device with one interface) or a path without "&col" (one collection).
constexpr int kNoInterfaceNumber = -1;
constexpr int kNoCollection = 0;

enum class ReportKind { Output, Feature, Input };

// Reports a device's capture keeps unless told otherwise: enough for every exchange a test looks at whole
// (a firmware transfer, a full key table), and a bound for a daemon that runs for days.
constexpr size_t kDefaultCaptureLimit = 16384;

struct CapturedReport {
  ReportKind kind;
  int interfaceNumber;  // "&mi_" number, or kNoInterfaceNumber
  int collection;       // "&col" number, or kNoCollection
  std::vector<uint8_t> bytes;  // byte-exact, report id first
};

// What a device can do wrong towards the host's driver on one interface, for the host's next tries: the
// enumeration that lists the interface cannot give its detail (the whole listing fails), an open that asks
// for access is refused (ERROR_ACCESS_DENIED; a zero-access presence probe still opens), the interface
// opens but its attributes cannot be read, a read fails as it is started (a read already waiting goes
// on). The others fail with ERROR_GEN_FAILURE.
enum class HostFaultKind { EnumerationFails, OpenRefused, AttributesUnreadable, ReadFails };

struct HostFault {
  HostFaultKind kind;
  int skip = 0;   // tries that pass before the fault applies
  int count = 1;  // tries that fail; -1: every one from then on
};

class SimInterface {
 public:
  // descriptor: the collection's HID report descriptor (exactly one top-level collection).
  SimInterface(int interfaceNumber, int collection, std::vector<uint8_t> descriptor);
  virtual ~SimInterface();
  SimInterface(const SimInterface&) = delete;
  SimInterface& operator=(const SimInterface&) = delete;

  // Handlers, called on the host's thread (or hidsim's connection thread), without any simulator lock
  // held. They return a Win32 error code: 0 accepts the report; anything else fails the host's call with
  // that error. The defaults refuse with ERROR_INVALID_FUNCTION.
  virtual uint32_t OnOutputReport(const std::vector<uint8_t>& report);
  virtual uint32_t OnSetFeature(const std::vector<uint8_t>& report);
  // report arrives sized to the caller's length with byte 0 = the report id asked for; fill the rest.
  virtual uint32_t OnGetFeature(std::vector<uint8_t>& report);
  virtual uint32_t OnGetInputReport(std::vector<uint8_t>& report);

  // Sends an input report to every handle open on this interface, now or after delayMs on the one clock.
  // Dropped while the device is unplugged.
  void SendInput(std::vector<uint8_t> report, uint32_t delayMs = 0);

  int InterfaceNumber() const { return interfaceNumber_; }
  int Collection() const { return collection_; }
  const std::vector<uint8_t>& Descriptor() const { return descriptor_; }
  // Lower-case Windows-form path; known once the interface belongs to a device.
  std::wstring Path() const;
  SimDevice* Device() const { return device_; }

  // Host faults of this interface. Faults of one kind take their turns in the order given; a try of a
  // kind counts against the first fault of that kind only.
  void InjectHostFault(const HostFault& fault);
  void ClearHostFaults();
  std::vector<HostFault> HostFaults() const;  // those still to come, skips and counts as they stand now
  // The bus's question for the host's try of this kind: the error it fails with (0: it goes on).
  uint32_t TakeHostFault(HostFaultKind kind);

 private:
  friend class SimDevice;
  // Tells the bus which kinds may fail now (none asks the model while none is pending).
  void ArmHostFaultsLocked();
  mutable std::mutex faultMutex_;  // before the device's mutex and the bus's locks
  std::vector<HostFault> hostFaults_;
  int interfaceNumber_;
  int collection_;
  std::vector<uint8_t> descriptor_;
  SimDevice* device_ = nullptr;
  std::wstring path_;
  uint64_t busId_ = 0;  // 0 while not on the bus
};

class SimDevice {
 public:
  // instance: distinguishes two devices of the same ids (the instance part of the path); 0 picks the next
  // free number of this process.
  SimDevice(uint16_t vendorId, uint16_t productId, uint16_t version, std::wstring product = L"",
            uint32_t instance = 0);
  virtual ~SimDevice();  // leaves the bus
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  void AddInterface(std::shared_ptr<SimInterface> interface);
  const std::vector<std::shared_ptr<SimInterface>>& Interfaces() const { return interfaces_; }

  // Plug puts every interface on the bus; Unplug removes them: open handles fail their reads and
  // writes, the paths no longer open or enumerate.
  void Plug();
  void Unplug();
  bool IsPlugged() const;
  // A device that comes back on another port: while it is unplugged, it takes another instance number
  // (0: the next free one) and its interfaces the paths of that instance. Ignored while plugged.
  void Renumber(uint32_t instance = 0);

  uint16_t VendorId() const { return vendorId_; }
  uint16_t ProductId() const { return productId_; }
  uint16_t Version() const;
  // The HID version number (the firmware's release number) that HidD_GetAttributes returns.
  void SetVersion(uint16_t version);
  uint32_t Instance() const;
  std::vector<std::wstring> Paths() const;

  // The last reports received (output and feature) and sent (input), oldest first: a ring of at most
  // CaptureLimit() entries, the oldest dropped first. A smaller limit drops the oldest at once.
  std::vector<CapturedReport> Capture() const;
  void ClearCapture();
  void SetCaptureLimit(size_t reports);
  size_t CaptureLimit() const;
  void Record(ReportKind kind, const SimInterface& from, const std::vector<uint8_t>& bytes);

 private:
  friend class SimInterface;
  uint16_t vendorId_;
  uint16_t productId_;
  uint16_t version_;
  std::wstring product_;
  uint32_t instance_;
  std::vector<std::shared_ptr<SimInterface>> interfaces_;
  mutable std::mutex mutex_;
  bool plugged_ = false;
  // The capture, compact: a report keeps its bytes up to its last non-zero one (the rest are the zeros
  // of its length), all reports' bytes in one store, so that a full ring costs about the bytes it holds.
  struct StoredReport {
    ReportKind kind;
    int interfaceNumber;
    int collection;
    uint32_t length;  // of the report
    uint32_t kept;    // of its bytes in captureBytes_
  };
  void DropOldestReportLocked();
  std::deque<StoredReport> capture_;
  std::deque<uint8_t> captureBytes_;
  size_t captureLimit_ = kDefaultCaptureLimit;
};

// Runs fn once after delayMs on the one clock, on the bus's scheduler thread.
void RunAfter(uint32_t delayMs, std::function<void()> fn);

// The Windows-form path of one interface: \\?\hid#vid_320f&pid_225a&mi_01&col04#<instance>#{hid guid}.
std::wstring MakeDevicePath(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collection,
                            uint32_t instance);

}  // namespace devsim
