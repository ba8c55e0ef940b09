#include "devsim/sim_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "plat_hid/SimBus.h"
#include "windows.h"

namespace devsim {

namespace {

std::atomic<uint32_t> g_nextInstance{1};

HostFaultKind KindOf(plat::hid::HostOperation op) {
  switch (op) {
    case plat::hid::HostOperation::Enumerate: return HostFaultKind::EnumerationFails;
    case plat::hid::HostOperation::Open: return HostFaultKind::OpenRefused;
    case plat::hid::HostOperation::Attributes: return HostFaultKind::AttributesUnreadable;
    case plat::hid::HostOperation::Read: break;
  }
  return HostFaultKind::ReadFails;
}

uint32_t OperationBit(HostFaultKind kind) {
  switch (kind) {
    case HostFaultKind::EnumerationFails: return plat::hid::HostOperationBit(plat::hid::HostOperation::Enumerate);
    case HostFaultKind::OpenRefused: return plat::hid::HostOperationBit(plat::hid::HostOperation::Open);
    case HostFaultKind::AttributesUnreadable: return plat::hid::HostOperationBit(plat::hid::HostOperation::Attributes);
    case HostFaultKind::ReadFails: break;
  }
  return plat::hid::HostOperationBit(plat::hid::HostOperation::Read);
}

// Hands the host's reports to one interface, capturing each first.
class Endpoint : public plat::hid::InterfaceEndpoint {
 public:
  Endpoint(SimDevice* device, std::shared_ptr<SimInterface> iface) : device_(device), iface_(std::move(iface)) {}
  DWORD OutputReport(const std::vector<uint8_t>& report) override {
    device_->Record(ReportKind::Output, *iface_, report);
    return iface_->OnOutputReport(report);
  }
  DWORD SetFeature(const std::vector<uint8_t>& report) override {
    device_->Record(ReportKind::Feature, *iface_, report);
    return iface_->OnSetFeature(report);
  }
  DWORD GetFeature(std::vector<uint8_t>& report) override { return iface_->OnGetFeature(report); }
  DWORD GetInputReport(std::vector<uint8_t>& report) override { return iface_->OnGetInputReport(report); }
  DWORD HostOperationResult(plat::hid::HostOperation op) override { return iface_->TakeHostFault(KindOf(op)); }

 private:
  SimDevice* device_;
  std::shared_ptr<SimInterface> iface_;
};

}  // namespace

std::wstring MakeDevicePath(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collection,
                            uint32_t instance) {
  wchar_t ids[64];
  std::swprintf(ids, 64, L"vid_%04x&pid_%04x", vendorId, productId);
  std::wstring path = L"\\\\?\\hid#";
  path += ids;
  if (interfaceNumber != kNoInterfaceNumber) {
    std::swprintf(ids, 64, L"&mi_%02x", interfaceNumber & 0xFF);
    path += ids;
  }
  if (collection != kNoCollection) {
    std::swprintf(ids, 64, L"&col%02x", collection & 0xFF);
    path += ids;
  }
  // The instance part as Windows writes it: a bus number, a hash of the parent, and an ordinal.
  uint32_t hash = (instance * 2654435761u) ^ (static_cast<uint32_t>(vendorId) << 16 | productId) ^
                  (static_cast<uint32_t>(interfaceNumber & 0xFF) << 8);
  std::swprintf(ids, 64, L"#7&%08x&0&%04x", hash, collection > 0 ? collection - 1 : 0);
  path += ids;
  path += L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  return path;
}

void RunAfter(uint32_t delayMs, std::function<void()> fn) { plat::hid::RunOnClock(delayMs, std::move(fn)); }

// ---- SimInterface

SimInterface::SimInterface(int interfaceNumber, int collection, std::vector<uint8_t> descriptor)
    : interfaceNumber_(interfaceNumber), collection_(collection), descriptor_(std::move(descriptor)) {}

SimInterface::~SimInterface() = default;

uint32_t SimInterface::OnOutputReport(const std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
uint32_t SimInterface::OnSetFeature(const std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
uint32_t SimInterface::OnGetFeature(std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }
uint32_t SimInterface::OnGetInputReport(std::vector<uint8_t>&) { return ERROR_INVALID_FUNCTION; }

void SimInterface::SendInput(std::vector<uint8_t> report, uint32_t delayMs) {
  if (!device_) return;
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(device_->mutex_);
    if (!device_->plugged_ || busId_ == 0) return;
    id = busId_;
  }
  device_->Record(ReportKind::Input, *this, report);
  plat::hid::SendInputReport(id, std::move(report), delayMs);
}

std::wstring SimInterface::Path() const {
  if (!device_) return path_;
  std::lock_guard<std::mutex> g(device_->mutex_);  // a renumbered device changes it
  return path_;
}

void SimInterface::InjectHostFault(const HostFault& fault) {
  std::lock_guard<std::mutex> g(faultMutex_);
  if (fault.count == 0) return;
  hostFaults_.push_back(fault);
  ArmHostFaultsLocked();
}

void SimInterface::ClearHostFaults() {
  std::lock_guard<std::mutex> g(faultMutex_);
  hostFaults_.clear();
  ArmHostFaultsLocked();
}

std::vector<HostFault> SimInterface::HostFaults() const {
  std::lock_guard<std::mutex> g(faultMutex_);
  return hostFaults_;
}

uint32_t SimInterface::TakeHostFault(HostFaultKind kind) {
  std::lock_guard<std::mutex> g(faultMutex_);
  auto fault = std::find_if(hostFaults_.begin(), hostFaults_.end(), [&](const HostFault& f) { return f.kind == kind; });
  if (fault == hostFaults_.end()) return 0;
  if (fault->skip > 0) {
    --fault->skip;
    return 0;
  }
  if (fault->count > 0 && --fault->count == 0) {
    hostFaults_.erase(fault);
    ArmHostFaultsLocked();
  }
  return kind == HostFaultKind::OpenRefused ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
}

void SimInterface::ArmHostFaultsLocked() {
  uint32_t operations = 0;
  for (const HostFault& f : hostFaults_) operations |= OperationBit(f.kind);
  uint64_t id = 0;
  if (device_) {
    std::lock_guard<std::mutex> g(device_->mutex_);
    id = busId_;
  }
  if (id) plat::hid::SetArmedHostFaults(id, operations);
}

// ---- SimDevice

SimDevice::SimDevice(uint16_t vendorId, uint16_t productId, uint16_t version, std::wstring product,
                     uint32_t instance)
    : vendorId_(vendorId),
      productId_(productId),
      version_(version),
      product_(std::move(product)),
      instance_(instance ? instance : g_nextInstance.fetch_add(1)) {}

SimDevice::~SimDevice() { Unplug(); }

void SimDevice::AddInterface(std::shared_ptr<SimInterface> interface) {
  interface->device_ = this;
  bool plugged;
  std::wstring path;
  {
    std::lock_guard<std::mutex> g(mutex_);
    interface->path_ = path = MakeDevicePath(vendorId_, productId_, interface->interfaceNumber_,
                                             interface->collection_, instance_);
    interfaces_.push_back(interface);
    plugged = plugged_;
  }
  if (plugged) {
    // Joins a device already on the bus.
    plat::hid::InterfaceDescription d;
    d.path = path;
    d.vendorId = vendorId_;
    d.productId = productId_;
    d.versionNumber = Version();
    d.reportDescriptor = interface->descriptor_;
    d.product = product_;
    uint64_t id = plat::hid::AddInterface(d, std::make_shared<Endpoint>(this, interface));
    {
      std::lock_guard<std::mutex> g(mutex_);
      interface->busId_ = id;
    }
    std::lock_guard<std::mutex> faults(interface->faultMutex_);
    interface->ArmHostFaultsLocked();
  }
}

void SimDevice::Plug() {
  std::vector<std::shared_ptr<SimInterface>> list;
  std::vector<std::wstring> paths;
  uint16_t version;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (plugged_) return;
    plugged_ = true;
    list = interfaces_;
    for (auto& i : list) paths.push_back(i->path_);
    version = version_;
  }
  for (size_t n = 0; n < list.size(); ++n) {
    auto& i = list[n];
    plat::hid::InterfaceDescription d;
    d.path = paths[n];
    d.vendorId = vendorId_;
    d.productId = productId_;
    d.versionNumber = version;
    d.reportDescriptor = i->descriptor_;
    d.product = product_;
    d.manufacturer = L"USB Device";
    std::string error;
    uint64_t id = plat::hid::AddInterface(d, std::make_shared<Endpoint>(this, i), &error);
    if (!id) std::fprintf(stderr, "devsim: %ls not plugged: %s\n", paths[n].c_str(), error.c_str());
    {
      std::lock_guard<std::mutex> g(mutex_);
      i->busId_ = id;
    }
    // Faults given while the device was away apply from its arrival on.
    std::lock_guard<std::mutex> faults(i->faultMutex_);
    i->ArmHostFaultsLocked();
  }
}

void SimDevice::Unplug() {
  std::vector<uint64_t> ids;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (!plugged_) return;
    plugged_ = false;
    for (auto& i : interfaces_) {
      if (i->busId_) ids.push_back(i->busId_);
      i->busId_ = 0;
    }
  }
  for (auto id : ids) plat::hid::RemoveInterface(id);
}

void SimDevice::Renumber(uint32_t instance) {
  std::lock_guard<std::mutex> g(mutex_);
  if (plugged_) return;
  instance_ = instance ? instance : g_nextInstance.fetch_add(1);
  for (auto& i : interfaces_)
    i->path_ = MakeDevicePath(vendorId_, productId_, i->interfaceNumber_, i->collection_, instance_);
}

uint32_t SimDevice::Instance() const {
  std::lock_guard<std::mutex> g(mutex_);
  return instance_;
}

bool SimDevice::IsPlugged() const {
  std::lock_guard<std::mutex> g(mutex_);
  return plugged_;
}

uint16_t SimDevice::Version() const {
  std::lock_guard<std::mutex> g(mutex_);
  return version_;
}

void SimDevice::SetVersion(uint16_t version) {
  std::vector<uint64_t> ids;
  {
    std::lock_guard<std::mutex> g(mutex_);
    version_ = version;
    for (auto& i : interfaces_)
      if (i->busId_) ids.push_back(i->busId_);
  }
  for (auto id : ids) plat::hid::SetInterfaceVersion(id, version);
}

std::vector<std::wstring> SimDevice::Paths() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<std::wstring> out;
  for (auto& i : interfaces_) out.push_back(i->path_);
  return out;
}

std::vector<CapturedReport> SimDevice::Capture() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<CapturedReport> out;
  out.reserve(capture_.size());
  auto byte = captureBytes_.begin();
  for (const StoredReport& r : capture_) {
    std::vector<uint8_t> bytes(r.length, 0);
    std::copy_n(byte, r.kept, bytes.begin());
    byte += r.kept;
    out.push_back({r.kind, r.interfaceNumber, r.collection, std::move(bytes)});
  }
  return out;
}

void SimDevice::ClearCapture() {
  std::lock_guard<std::mutex> g(mutex_);
  capture_.clear();
  captureBytes_.clear();
  captureBytes_.shrink_to_fit();
}

void SimDevice::SetCaptureLimit(size_t reports) {
  std::lock_guard<std::mutex> g(mutex_);
  captureLimit_ = reports;
  while (capture_.size() > captureLimit_) DropOldestReportLocked();
}

size_t SimDevice::CaptureLimit() const {
  std::lock_guard<std::mutex> g(mutex_);
  return captureLimit_;
}

void SimDevice::DropOldestReportLocked() {
  captureBytes_.erase(captureBytes_.begin(), captureBytes_.begin() + capture_.front().kept);
  capture_.pop_front();
}

void SimDevice::Record(ReportKind kind, const SimInterface& from, const std::vector<uint8_t>& bytes) {
  size_t kept = bytes.size();
  while (kept > 0 && bytes[kept - 1] == 0) --kept;
  std::lock_guard<std::mutex> g(mutex_);
  if (captureLimit_ == 0) return;
  if (capture_.size() == captureLimit_) DropOldestReportLocked();
  capture_.push_back({kind, from.interfaceNumber_, from.collection_, static_cast<uint32_t>(bytes.size()),
                      static_cast<uint32_t>(kept)});
  captureBytes_.insert(captureBytes_.end(), bytes.begin(), bytes.begin() + static_cast<long>(kept));
}

}  // namespace devsim
