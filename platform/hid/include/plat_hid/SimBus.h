// The process-wide registry of simulated HID interfaces behind SetupAPI, CreateFileW and HID.DLL.
//
// The device side (devsim's models, or the hidsim client standing in for the daemon's models) puts each
// interface (one top-level collection with its own path) on the bus with an endpoint that takes the
// host's output and feature reports, and sends input reports that the bus hands to every open handle
// (each handle keeps its own queue of input buffers, as on Windows). Removing an interface is an unplug:
// pending reads fail with ERROR_DEVICE_NOT_CONNECTED, the path no longer enumerates or opens.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows.h"

namespace plat::hid {

struct InterfaceDescription {
  std::wstring path;  // Windows form; stored and compared in lower case
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
  std::vector<uint8_t> reportDescriptor;  // one top-level collection
  std::wstring manufacturer;
  std::wstring product;
  std::wstring serialNumber;
};

// What the host does with an interface besides moving reports, each of which the device side can make
// fail (a device that misbehaves towards its driver): being listed by SetupAPI (the interface detail of
// its path), a CreateFileW that asks for read or write access (a zero-access presence probe always
// opens), HidD_GetAttributes, and starting a ReadFile.
enum class HostOperation : uint8_t { Enumerate = 0, Open = 1, Attributes = 2, Read = 3 };
constexpr uint32_t HostOperationBit(HostOperation op) { return 1u << static_cast<unsigned>(op); }
constexpr unsigned kHostOperationCount = 4;
constexpr uint32_t kAllHostOperations = (1u << kHostOperationCount) - 1;

// The device side of one interface. Called without any bus lock held, on the host's thread.
// Each returns a Win32 error code (0 = done).
class InterfaceEndpoint {
 public:
  virtual ~InterfaceEndpoint() = default;
  virtual DWORD OutputReport(const std::vector<uint8_t>& report) = 0;
  virtual DWORD SetFeature(const std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
  // report holds the caller's bytes (byte 0 = report id); the endpoint fills it.
  virtual DWORD GetFeature(std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
  virtual DWORD GetInputReport(std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
  // Whether the host's operation fails: the error it fails with, 0 when it goes on. Asked only for the
  // operations the device side armed (SetArmedHostFaults), once per operation.
  virtual DWORD HostOperationResult(HostOperation) { return 0; }
};

using InterfaceId = uint64_t;

// Puts an interface on the bus. Returns 0 (with a reason) when its descriptor does not parse into exactly
// one top-level collection or its path is already present.
InterfaceId AddInterface(const InterfaceDescription& description, std::shared_ptr<InterfaceEndpoint> endpoint,
                         std::string* error = nullptr);
void RemoveInterface(InterfaceId id);
bool InterfacePresent(InterfaceId id);
void SetInterfaceVersion(InterfaceId id, uint16_t versionNumber);

// The host operations (HostOperationBit) that may fail on the interface now: the bus asks the endpoint
// about these only, so that an interface without faults costs nothing. Kept while the interface is on
// the bus; the device side sets it again after a plug.
void SetArmedHostFaults(InterfaceId id, uint32_t operations);
// The endpoint's answer for an armed operation (0 when it is not armed or the interface is gone).
DWORD TryHostOperation(InterfaceId id, HostOperation op);

// Hands an input report to the interface's open handles now, or after delayMs on the one clock.
// A report shorter than the input report length is padded with zeros, a longer one cut.
void SendInputReport(InterfaceId id, std::vector<uint8_t> report, uint32_t delayMs = 0);

// Runs fn once after delayMs on the one clock, on the bus's scheduler thread (delay 0: still on that thread).
void RunOnClock(uint32_t delayMs, std::function<void()> fn);

struct InterfaceSnapshot {
  InterfaceId id = 0;
  InterfaceDescription description;
  uint32_t armedHostFaults = 0;
};
// Present interfaces in the order they were plugged.
std::vector<InterfaceSnapshot> ListInterfaces();

// Reaching an interface's endpoint as a handle would (used by hidsim's daemon for its clients).
DWORD DeliverOutputReport(InterfaceId id, const std::vector<uint8_t>& report);
DWORD DeliverSetFeature(InterfaceId id, const std::vector<uint8_t>& report);
DWORD DeliverGetFeature(InterfaceId id, std::vector<uint8_t>& report);
DWORD DeliverGetInputReport(InterfaceId id, std::vector<uint8_t>& report);

// One observer of everything that happens on the bus (hidsim's daemon forwards it to its clients).
// Called without the bus lock, in the order the events happened on the bus.
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  virtual void InterfaceAdded(const InterfaceSnapshot& snapshot) = 0;
  virtual void InterfaceRemoved(InterfaceId id) = 0;
  virtual void InputReport(InterfaceId id, const std::vector<uint8_t>& report, uint32_t delayMs) = 0;
  virtual void HostFaultsArmed(InterfaceId, uint32_t /*operations*/) {}
};
void SetBusObserver(BusObserver* observer);

// The interface class GUID of HID devices, {4d1e55b2-f16f-11cf-88cb-001111000030}.
const GUID& HidInterfaceGuid();

// Makes sure CreateFileW hands "\\?\hid#" paths to the bus (done by every bus and SetupAPI entry point).
void EnsurePathOpener();

}  // namespace plat::hid
