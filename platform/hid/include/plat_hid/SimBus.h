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
};

using InterfaceId = uint64_t;

// Puts an interface on the bus. Returns 0 (with a reason) when its descriptor does not parse into exactly
// one top-level collection or its path is already present.
InterfaceId AddInterface(const InterfaceDescription& description, std::shared_ptr<InterfaceEndpoint> endpoint,
                         std::string* error = nullptr);
void RemoveInterface(InterfaceId id);
bool InterfacePresent(InterfaceId id);
void SetInterfaceVersion(InterfaceId id, uint16_t versionNumber);

// Hands an input report to the interface's open handles now, or after delayMs on the one clock.
// A report shorter than the input report length is padded with zeros, a longer one cut.
void SendInputReport(InterfaceId id, std::vector<uint8_t> report, uint32_t delayMs = 0);

// Runs fn once after delayMs on the one clock, on the bus's scheduler thread (delay 0: still on that thread).
void RunOnClock(uint32_t delayMs, std::function<void()> fn);

struct InterfaceSnapshot {
  InterfaceId id = 0;
  InterfaceDescription description;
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
};
void SetBusObserver(BusObserver* observer);

// The interface class GUID of HID devices, {4d1e55b2-f16f-11cf-88cb-001111000030}.
const GUID& HidInterfaceGuid();

// Makes sure CreateFileW hands "\\?\hid#" paths to the bus (done by every bus and SetupAPI entry point).
void EnsurePathOpener();

}  // namespace plat::hid
