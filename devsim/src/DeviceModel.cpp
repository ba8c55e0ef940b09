// The attached device: its interfaces on the bus, the faults it is told to show, its events and capture,
// and, for a receiver, the receiver's own side of the link.
#include <cstdio>
#include <functional>
#include <sstream>

#include "ReportFraming.h"
#include "devsim/devsim.h"
#include "windows.h"

namespace devsim {

namespace {

class CommandInterface : public SimInterface {
 public:
  CommandInterface(int mi, int col, std::vector<uint8_t> descriptor, DeviceModel* model,
                   uint32_t (*handle)(DeviceModel*, const std::vector<uint8_t>&))
      : SimInterface(mi, col, std::move(descriptor)), model_(model), handle_(handle) {}
  uint32_t OnOutputReport(const std::vector<uint8_t>& report) override { return handle_(model_, report); }

 private:
  DeviceModel* model_;
  uint32_t (*handle_)(DeviceModel*, const std::vector<uint8_t>&);
};

class EventInterface : public SimInterface {
 public:
  EventInterface(int mi, int col) : SimInterface(mi, col, EventCollectionDescriptor()) {}
};

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::string out;
  char b[4];
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    if (i > from) out += ' ';
    out += b;
  }
  return out;
}

// The order in which dumps list the areas.
constexpr Area kDumpOrder[] = {Area::DeviceInfo, Area::Power,  Area::Config, Area::KeyTable,   Area::KeyTableAlt,
                               Area::KeyCodes,   Area::Macro,  Area::Recoil, Area::Colors,     Area::LightFrame};

}  // namespace

const char* AreaName(Area area) {
  switch (area) {
    case Area::Config: return "config";
    case Area::KeyTable: return "keys";
    case Area::KeyTableAlt: return "keys-alt";
    case Area::KeyCodes: return "key-codes";
    case Area::Macro: return "macro";
    case Area::Recoil: return "recoil";
    case Area::Colors: return "colors";
    case Area::LightFrame: return "light";
    case Area::DeviceInfo: return "info";
    case Area::Power: return "power";
  }
  return "?";
}

bool AreaByName(const std::string& name, Area* area) {
  for (Area a : kDumpOrder)
    if (name == AreaName(a)) {
      *area = a;
      return true;
    }
  return false;
}

const char* HostFaultName(HostFaultKind kind) {
  switch (kind) {
    case HostFaultKind::EnumerationFails: return "enumeration";
    case HostFaultKind::OpenRefused: return "open";
    case HostFaultKind::AttributesUnreadable: return "attributes";
    case HostFaultKind::ReadFails: return "read";
  }
  return "?";
}

bool HostFaultByName(const std::string& name, HostFaultKind* kind) {
  for (HostFaultKind k : {HostFaultKind::EnumerationFails, HostFaultKind::OpenRefused,
                          HostFaultKind::AttributesUnreadable, HostFaultKind::ReadFails})
    if (name == HostFaultName(k)) {
      *kind = k;
      return true;
    }
  return false;
}

struct ModelAccess {
  static uint32_t Handle(DeviceModel* m, const std::vector<uint8_t>& r) { return m->HandleReport(r); }
};

struct DeviceModel::Impl {
  std::unique_ptr<SimDevice> device;
  std::shared_ptr<CommandInterface> command;
  std::shared_ptr<EventInterface> events;
  mutable std::mutex mutex;
  std::vector<Fault> faults;
  uint32_t replyDelay = 0;
  bool linkUp = true;
  int linkDownTries = 0;  // requests still to be answered as out of reach; then the link comes back
  uint8_t receiverKind = 0;
  int wordLength = -1;  // bytes 4 and 5-6 of the out-of-reach word; -1: the request's
  int wordOffset = -1;
};

DeviceModel::DeviceModel(const ModelIdentity& id, std::shared_ptr<DeviceState> state,
                         std::vector<uint8_t> commandDescriptor, const AttachOptions& options)
    : impl_(std::make_unique<Impl>()), state_(std::move(state)), isReceiver_(id.isReceiver) {
  const uint16_t version = options.firmwareVersion ? options.firmwareVersion : id.firmwareVersion;
  impl_->receiverKind = options.receiverKind != 0xFF ? options.receiverKind : id.receiverKind;
  impl_->device = std::make_unique<SimDevice>(id.vendorId, id.productId, version, id.product, options.instance);
  impl_->command = std::make_shared<CommandInterface>(id.interfaceNumber, id.commandCollection,
                                                      std::move(commandDescriptor), this, &ModelAccess::Handle);
  impl_->events = std::make_shared<EventInterface>(id.interfaceNumber, id.eventCollection);
  // Collections in the device's own order: the one with the lower number comes first.
  if (id.eventCollection < id.commandCollection) {
    impl_->device->AddInterface(impl_->events);
    impl_->device->AddInterface(impl_->command);
  } else {
    impl_->device->AddInterface(impl_->command);
    impl_->device->AddInterface(impl_->events);
  }
}

DeviceModel::~DeviceModel() { impl_->device->Unplug(); }

uint16_t DeviceModel::VendorId() const { return impl_->device->VendorId(); }
uint16_t DeviceModel::ProductId() const { return impl_->device->ProductId(); }
std::wstring DeviceModel::CommandPath() const { return impl_->command->Path(); }
std::wstring DeviceModel::EventPath() const { return impl_->events->Path(); }
std::vector<std::wstring> DeviceModel::Paths() const { return impl_->device->Paths(); }
void DeviceModel::Plug() { impl_->device->Plug(); }
void DeviceModel::Unplug() { impl_->device->Unplug(); }
bool DeviceModel::IsPlugged() const { return impl_->device->IsPlugged(); }
void DeviceModel::SetFirmwareVersion(uint16_t version) { impl_->device->SetVersion(version); }
uint16_t DeviceModel::FirmwareVersion() const { return impl_->device->Version(); }
SimDevice& DeviceModel::Device() { return *impl_->device; }

void DeviceModel::SetLinkUp(bool up) {
  if (!isReceiver_) return;
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->linkUp = up;
  impl_->linkDownTries = 0;
}

bool DeviceModel::IsLinkUp() const {
  std::lock_guard<std::mutex> g(impl_->mutex);
  return impl_->linkUp;
}

void DeviceModel::SetLinkDownFor(int tries) {
  if (!isReceiver_) return;
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->linkDownTries = tries > 0 ? tries : 0;
  impl_->linkUp = impl_->linkDownTries == 0;
}

void DeviceModel::SetOutOfReachWord(int length, int offset) {
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->wordLength = length < 0 ? -1 : (length & 0xFF);
  impl_->wordOffset = offset < 0 ? -1 : (offset & 0xFFFF);
}

void DeviceModel::SetReceiverKind(uint8_t kind) {
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->receiverKind = kind;
}

void DeviceModel::SetReplyDelay(uint32_t ms) {
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->replyDelay = ms;
}

void DeviceModel::InjectFault(const Fault& fault) {
  std::lock_guard<std::mutex> g(impl_->mutex);
  impl_->faults.push_back(fault);
}

void DeviceModel::InjectHostFault(ModelInterface which, const HostFault& fault) {
  Interface(which).InjectHostFault(fault);
}

std::vector<HostFault> DeviceModel::HostFaults(ModelInterface which) const { return Interface(which).HostFaults(); }

void DeviceModel::ClearFaults() {
  {
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->faults.clear();
  }
  impl_->command->ClearHostFaults();
  impl_->events->ClearHostFaults();
}

SimInterface& DeviceModel::Interface(ModelInterface which) const {
  if (which == ModelInterface::Command) return *impl_->command;
  return *impl_->events;
}

bool DeviceModel::TakeFault(const std::function<bool(const Fault&)>& applies, Fault* taken) {
  bool haveFault = false;
  std::lock_guard<std::mutex> g(impl_->mutex);
  auto& list = impl_->faults;
  for (size_t i = 0; i < list.size();) {
    Fault& f = list[i];
    if (!applies(f)) {
      ++i;
      continue;
    }
    if (f.skip > 0) {
      --f.skip;
      ++i;
      continue;
    }
    if (!haveFault) {
      haveFault = true;
      *taken = f;
      if (f.count > 0 && --f.count == 0) {
        list.erase(list.begin() + static_cast<long>(i));
        continue;
      }
    }
    ++i;
  }
  return haveFault;
}

// The cable passes every request to the device. A receiver answers 0xAA itself, and any other command
// with 0xAA while the device is out of reach (the request's length and offset, or the word's own);
// otherwise it passes the command over the air (light-stream replies carry the CRC).
std::vector<uint8_t> DeviceModel::Answer(const std::vector<uint8_t>& request) {
  if (!isReceiver_) return state_->Execute(request, false);
  if (request.size() != kCommandReportLength) return {};
  bool up;
  uint8_t kind;
  int wordLength, wordOffset;
  {
    std::lock_guard<std::mutex> g(impl_->mutex);
    up = impl_->linkUp;
    kind = impl_->receiverKind;
    wordLength = impl_->wordLength;
    wordOffset = impl_->wordOffset;
    if (impl_->linkDownTries > 0 && --impl_->linkDownTries == 0) impl_->linkUp = true;
  }
  const uint8_t cmd = request[3];
  if (cmd != 0xAA && up) return state_->Execute(request, true);
  std::vector<uint8_t> reply(kCommandReportLength, 0);
  reply[0] = kCommandReportId;
  reply[3] = 0xAA;
  for (int i = 4; i < 7; ++i) reply[i] = request[i];
  if (cmd != 0xAA && wordLength >= 0) reply[4] = static_cast<uint8_t>(wordLength);
  if (cmd != 0xAA && wordOffset >= 0) {
    reply[5] = static_cast<uint8_t>(wordOffset & 0xFF);
    reply[6] = static_cast<uint8_t>(wordOffset >> 8);
  }
  if (cmd == 0xAA) reply[7] = IsSealed(request, true) ? 0 : 0xFF;
  reply[8] = up ? 0xFF : 0x00;
  reply[9] = kind;
  return Sealed(std::move(reply), true);
}

void DeviceModel::Reply(std::vector<uint8_t> reply, uint32_t extraDelayMs) {
  uint32_t delay;
  {
    std::lock_guard<std::mutex> g(impl_->mutex);
    delay = impl_->replyDelay;
  }
  impl_->command->SendInput(std::move(reply), delay + extraDelayMs);
}

uint32_t DeviceModel::HandleReport(const std::vector<uint8_t>& report) {
  if (report.empty() || report[0] == kCommandReportId) return HandleCommand(report);
  Fault fault{FaultKind::LedReportFails};
  if (TakeFault([](const Fault& f) { return f.kind == FaultKind::LedReportFails; }, &fault)) return ERROR_GEN_FAILURE;
  return OnOtherReport(report);
}

uint32_t DeviceModel::OnOtherReport(const std::vector<uint8_t>&) { return 0; }

std::string DeviceModel::DumpExtra() const { return ""; }

uint32_t DeviceModel::HandleCommand(const std::vector<uint8_t>& request) {
  if (request.size() < 8) return 0;
  const uint8_t cmd = request[3];
  Fault fault{FaultKind::NoReply};
  const bool haveFault = TakeFault(
      [cmd](const Fault& f) { return f.kind != FaultKind::LedReportFails && (f.command < 0 || f.command == cmd); },
      &fault);
  if (haveFault && fault.kind == FaultKind::Unplug) {
    impl_->device->Unplug();
    return fault.afterReceive ? 0 : ERROR_DEVICE_NOT_CONNECTED;
  }
  if (haveFault && fault.kind == FaultKind::LinkDown) SetLinkUp(false);

  std::vector<uint8_t> reply;
  if (haveFault && (fault.kind == FaultKind::StatusFF || fault.kind == FaultKind::StatusFE)) {
    reply.assign(kCommandReportLength, 0);
    reply[0] = kCommandReportId;
    for (int i = 3; i < 7; ++i) reply[i] = request[i];
    reply[7] = fault.kind == FaultKind::StatusFF ? 0xFF : 0xFE;
    reply = Sealed(std::move(reply), isReceiver_);
  } else {
    reply = Answer(request);
  }
  if (reply.empty()) return 0;
  if (!haveFault) {
    Reply(std::move(reply));
    return 0;
  }
  switch (fault.kind) {
    case FaultKind::NoReply: return 0;
    case FaultKind::LateReply: Reply(std::move(reply), fault.delayMs ? fault.delayMs : kLateReplyMs); return 0;
    case FaultKind::StrayReply: {
      std::vector<uint8_t> stray = reply;
      stray[3] = fault.strayCommand;
      if (fault.strayLength >= 0) stray[4] = static_cast<uint8_t>(fault.strayLength);
      if (fault.strayOffset >= 0) {
        stray[5] = static_cast<uint8_t>(fault.strayOffset & 0xFF);
        stray[6] = static_cast<uint8_t>((fault.strayOffset >> 8) & 0xFF);
      }
      stray = Sealed(std::move(stray), isReceiver_);
      for (int i = 0; i < fault.strays; ++i) Reply(stray);
      if (!fault.dropReply) Reply(std::move(reply));
      return 0;
    }
    case FaultKind::BadCrc:
      reply[fault.crcByte == 1 ? 1 : 2] ^= 0x5A;
      Reply(std::move(reply));
      return 0;
    default: Reply(std::move(reply)); return 0;
  }
}

void DeviceModel::SendEvent(uint16_t code) {
  if (!IsLinkUp()) return;
  impl_->events->SendInput({kEventReportId, static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)});
}

void DeviceModel::SwitchProfile(uint8_t profile) {
  state_->SwitchProfile(profile);
  SendEvent(event::ProfileSwitch(profile));
}

void DeviceModel::SwitchStage(uint8_t stage) {
  state_->SwitchStage(stage);
  SendEvent(event::StageSwitch(stage, state_->CurrentProfile()));
}

std::vector<CapturedReport> DeviceModel::Capture() const { return impl_->device->Capture(); }

std::vector<std::vector<uint8_t>> DeviceModel::Commands() const {
  std::vector<std::vector<uint8_t>> out;
  for (auto& c : impl_->device->Capture())
    if (c.kind == ReportKind::Output && c.collection == impl_->command->Collection() && !c.bytes.empty() &&
        c.bytes[0] == kCommandReportId)
      out.push_back(c.bytes);
  return out;
}

std::vector<std::vector<uint8_t>> DeviceModel::Replies() const {
  std::vector<std::vector<uint8_t>> out;
  for (auto& c : impl_->device->Capture())
    if (c.kind == ReportKind::Input && c.collection == impl_->command->Collection()) out.push_back(c.bytes);
  return out;
}

void DeviceModel::ClearCapture() { impl_->device->ClearCapture(); }

void DeviceModel::SetCaptureLimit(size_t reports) { impl_->device->SetCaptureLimit(reports); }

std::string DeviceModel::Dump() const {
  std::ostringstream out;
  char line[160];
  std::snprintf(line, sizeof line, "model %04x:%04x version %04x %s%s\n", VendorId(), ProductId(), FirmwareVersion(),
                IsPlugged() ? "plugged" : "unplugged",
                isReceiver_ ? (IsLinkUp() ? " link up" : " link down") : "");
  out << line;
  for (auto& p : Paths()) out << "  path " << std::string(p.begin(), p.end()) << "\n";
  for (Area area : kDumpOrder) {
    const char* name = AreaName(area);
    auto bytes = state_->AreaBytes(area);
    if (bytes.empty()) continue;  // an area this kind of device does not have
    out << "area " << name << " (" << bytes.size() << " bytes)\n";
    for (size_t at = 0; at < bytes.size(); at += 32) {
      bool zero = true;
      for (size_t i = at; i < at + 32 && i < bytes.size(); ++i) zero = zero && bytes[i] == 0;
      if (zero) continue;  // all-zero rows are left out
      std::snprintf(line, sizeof line, "  %04zx: ", at);
      out << line << Hex(bytes, at, 32) << "\n";
    }
  }
  out << DumpExtra();
  bool heading = false;
  for (const SimInterface* iface : {&Interface(ModelInterface::Command), &Interface(ModelInterface::Events)})
    for (const HostFault& f : iface->HostFaults()) {
      if (!heading) out << "host faults\n";
      heading = true;
      std::snprintf(line, sizeof line, "  col%02x %s skip %d count %d\n", iface->Collection(), HostFaultName(f.kind),
                    f.skip, f.count);
      out << line;
    }
  out << "capture\n";
  for (auto& c : Capture()) {
    const char* kind = c.kind == ReportKind::Output ? "out" : c.kind == ReportKind::Feature ? "feature" : "in";
    std::snprintf(line, sizeof line, "  col%02x %-7s ", c.collection, kind);
    out << line << Hex(c.bytes, 0, c.bytes.size()) << "\n";
  }
  return out.str();
}

}  // namespace devsim
