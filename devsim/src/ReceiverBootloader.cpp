#include "devsim/ReceiverBootloader.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>

#include "upgrader/ModeSwitchReport.h"

namespace devsim {
namespace {

constexpr uint32_t kErrorGenFailure = 31;          // ERROR_GEN_FAILURE
constexpr uint32_t kErrorDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr size_t kMaxImage = 65536;

class ModeSwitchInterface : public SimInterface {
 public:
  explicit ModeSwitchInterface(UpgradableReceiver::State* state)
      : SimInterface(kModeSwitchInterfaceNumber, kNoCollection, ModeSwitchInterfaceDescriptor()), state_(state) {}
  uint32_t OnSetFeature(const std::vector<uint8_t>& report) override;
  uint32_t OnGetFeature(std::vector<uint8_t>& report) override {
    std::fill(report.begin() + 1, report.end(), 0);
    return 0;
  }

 private:
  UpgradableReceiver::State* state_;
};

class BootLoaderInterface : public SimInterface {
 public:
  explicit BootLoaderInterface(UpgradableReceiver::State* state)
      : SimInterface(kNoInterfaceNumber, kNoCollection, BootLoaderDescriptor()), state_(state) {}
  uint32_t OnOutputReport(const std::vector<uint8_t>& report) override;

 private:
  UpgradableReceiver::State* state_;
};

}  // namespace

struct UpgradableReceiver::State : std::enable_shared_from_this<UpgradableReceiver::State> {
  mutable std::mutex lock;
  uint32_t switchDelayMs = 0;
  uint32_t returnDelayMs = 0;
  uint32_t replyDelayMs = 0;
  std::unique_ptr<MouseModel> application;
  std::shared_ptr<ModeSwitchInterface> modeSwitch;
  std::unique_ptr<SimDevice> bootLoader;
  std::shared_ptr<BootLoaderInterface> bootInterface;
  int modeSwitches = 0;
  int refusedModeSwitches = 0;
  // The mode the receiver is in or on its way to, and a count of unplugs: an arrival planned before an
  // unplug does not happen.
  bool bootMode = false;
  bool pulled = false;
  uint64_t unplugs = 0;

  // The transfer as the boot loader sees it.
  bool opened = false;
  bool verified = false;
  uint16_t verifiedVersion = 0;
  std::vector<uint8_t> firstPass;
  std::vector<uint8_t> secondPass;
  std::vector<uint8_t> installed;
  std::string lastError;

  struct ArmedFault {
    BootFault fault;
    int seen = 0;
    int applied = 0;
  };
  std::vector<ArmedFault> faults;

  // The fault that applies to this packet, if any (under lock).
  bool TakeFault(int command, BootFault* fault) {
    for (auto& armed : faults) {
      if (armed.fault.command != -1 && armed.fault.command != command) continue;
      if (armed.seen++ < armed.fault.skip) continue;
      if (armed.fault.count != -1 && armed.applied >= armed.fault.count) continue;
      ++armed.applied;
      *fault = armed.fault;
      return true;
    }
    return false;
  }

  // Runs arrive (under lock) after delayMs unless the receiver was unplugged since the departure that
  // counted `planned` unplugs (read under the lock with it). The check and the arrival are one step under
  // the lock, as every change of mode is, so that an unplug comes before or after an arrival but never
  // between its check and its plug. Called without the lock.
  void Arrive(uint64_t planned, uint32_t delayMs, std::function<void(State&)> arrive) {
    std::weak_ptr<State> weak = weak_from_this();
    auto run = [weak, planned, arrive = std::move(arrive)] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard<std::mutex> guard(self->lock);
      if (self->unplugs != planned) return;
      arrive(*self);
    };
    if (delayMs == 0)
      run();
    else
      RunAfter(delayMs, std::move(run));
  }

  // Off the bus in whichever mode, an arrival under way cancelled, the transfer forgotten (under lock).
  void PullLocked() {
    ++unplugs;
    pulled = true;
    opened = false;
    verified = false;
    bootLoader->Unplug();
    application->Unplug();
  }

  void SwitchToBootLoader() {
    uint32_t delay;
    uint64_t planned;
    {
      std::lock_guard<std::mutex> guard(lock);
      application->Unplug();
      delay = switchDelayMs;
      bootMode = true;
      planned = unplugs;
    }
    Arrive(planned, delay, [](State& self) { self.bootLoader->Plug(); });
  }

  // The installed image is the receiver's firmware from now on: a replug before the return brings the
  // application back with it.
  void ReturnToApplication(uint16_t version) {
    uint32_t delay;
    uint64_t planned;
    {
      std::lock_guard<std::mutex> guard(lock);
      bootLoader->Unplug();
      application->SetFirmwareVersion(version);
      delay = returnDelayMs;
      bootMode = false;
      planned = unplugs;
    }
    Arrive(planned, delay, [](State& self) { self.application->Plug(); });
  }

  // A boot loader that rejected the transfer and reset: back as the boot loader, elsewhere under the
  // path of another port.
  void ResetBootLoader(bool elsewhere, uint32_t offMs) {
    uint64_t planned;
    {
      std::lock_guard<std::mutex> guard(lock);
      bootLoader->Unplug();
      if (elsewhere) bootLoader->Renumber();
      planned = unplugs;
    }
    Arrive(planned, offMs, [](State& self) { self.bootLoader->Plug(); });
  }

  // One packet of the protocol (under lock). Returns whether a status is sent, and the status.
  bool Handle(const uint8_t* p, bool* accepted, bool* install) {
    *accepted = false;
    *install = false;
    const uint8_t command = p[0];
    const uint8_t n = p[1];
    const size_t offset = static_cast<size_t>(p[2]) | (static_cast<size_t>(p[3]) << 8);
    auto refuse = [this](const std::string& why) {
      lastError = why;
      return true;
    };
    switch (command) {
      case 0x81:
        if (n != 0x02 || p[2] != 0 || p[3] != 0) return refuse("malformed opening command");
        opened = true;
        verified = false;
        firstPass.clear();
        secondPass.clear();
        *accepted = true;
        return true;
      case 0x80:
      case 0x82: {
        if (!opened) return refuse("data packet before the opening command");
        if (n == 0 || n > 32 || n % 4 != 0) return refuse("data packet length " + std::to_string(n));
        std::vector<uint8_t>& pass = command == 0x80 ? firstPass : secondPass;
        if (command == 0x82 && firstPass.empty()) return refuse("second pass before the first");
        if (offset != pass.size()) return refuse("offset " + std::to_string(offset) + " out of order");
        if (offset + n > kMaxImage) return refuse("image beyond 64 KiB");
        if (command == 0x82) {
          if (offset + n > firstPass.size() || !std::equal(p + 4, p + 4 + n, firstPass.begin() + static_cast<long>(offset)))
            return refuse("second pass differs from the first at offset " + std::to_string(offset));
        } else if (!secondPass.empty()) {
          return refuse("first pass after the second began");
        }
        pass.insert(pass.end(), p + 4, p + 4 + n);
        *accepted = true;
        return true;
      }
      case 0x83: {
        if (n != 0x02) lastError = "malformed closing command";
        const bool complete = opened && !firstPass.empty() && secondPass == firstPass;
        opened = false;
        verified = complete && CheckTestFirmwareImage(firstPass, &verifiedVersion);
        if (!complete)
          lastError = "transfer closed incomplete";
        else if (!verified)
          lastError = "image refused: not a firmware image of this receiver";
        return false;
      }
      case 0x84:
        if (n != 0x01 || p[2] != 0x01) {
          lastError = "malformed final command";
        } else if (!verified) {
          lastError = "nothing to install";
        } else {
          installed = firstPass;
          verified = false;
          lastError.clear();
          *install = true;
        }
        return false;
      default:
        return refuse("unknown command");
    }
  }
};

namespace {

uint32_t ModeSwitchInterface::OnSetFeature(const std::vector<uint8_t>& report) {
  const bool valid = report.size() == kModeSwitchReportLength && report[0] == kModeSwitchReportId &&
                     report[1] == kModeSwitchCommand && report[2] == kModeSwitchGuard[0] &&
                     report[3] == kModeSwitchGuard[1];
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!valid) {
      ++state_->refusedModeSwitches;
      return 0;  // the firmware ignores what it does not know
    }
    ++state_->modeSwitches;
  }
  state_->SwitchToBootLoader();
  return 0;
}

uint32_t BootLoaderInterface::OnOutputReport(const std::vector<uint8_t>& report) {
  std::vector<uint8_t> payload(kBootLoaderReportLength - 1, 0);
  if (report.size() > 1)
    std::copy(report.begin() + 1, report.begin() + static_cast<long>(std::min(report.size(), kBootLoaderReportLength)),
              payload.begin());
  bool reply = false;
  bool accepted = false;
  bool install = false;
  bool reset = false;
  bool elsewhere = false;
  uint32_t resetMs = 0;
  uint16_t version = 0;
  uint32_t replyDelay = 0;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    replyDelay = state_->replyDelayMs;
    BootFault fault{};
    const bool faulted = state_->TakeFault(payload[0], &fault);
    const BootFaultKind kind = fault.kind;
    if (faulted && kind == BootFaultKind::WriteFailure) return kErrorGenFailure;
    if (faulted && kind == BootFaultKind::Vanish) {
      state_->PullLocked();
      return kErrorDeviceNotConnected;
    }
    if (faulted && (kind == BootFaultKind::Reset || kind == BootFaultKind::ResetElsewhere)) {
      state_->opened = false;
      state_->verified = false;
      state_->lastError = "transfer rejected: the boot loader reset";
      reset = true;
      elsewhere = kind == BootFaultKind::ResetElsewhere;
      resetMs = fault.resetMs;
    } else if (faulted && kind == BootFaultKind::Status0001) {
      state_->lastError = "refused on demand";
      reply = payload[0] != 0x83 && payload[0] != 0x84;
    } else {
      reply = state_->Handle(payload.data(), &accepted, &install);
      version = state_->verifiedVersion;
      if (faulted && kind == BootFaultKind::NoReply) reply = false;
    }
  }
  if (reset) {
    state_->ResetBootLoader(elsewhere, resetMs);
    return 0;
  }
  if (reply) {
    std::vector<uint8_t> status(kBootLoaderReportLength, 0);
    status[1] = 0x00;
    status[2] = accepted ? 0x00 : 0x01;
    SendInput(std::move(status), replyDelay);
  }
  if (install) state_->ReturnToApplication(version);
  return 0;
}

}  // namespace

std::vector<uint8_t> ModeSwitchInterfaceDescriptor() {
  return {0x06, 0x00, 0xFF,  // usage page (vendor 0xFF00)
          0x09, 0x02,        // usage 2
          0xA1, 0x01,        // collection (application)
          0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
          0x95, 0x40,        // 64 bytes
          0x09, 0x02, 0xB1, 0x02,  // feature
          0xC0};
}

std::vector<uint8_t> BootLoaderDescriptor() {
  return {0x06, 0x00, 0xFF,  // usage page (vendor 0xFF00)
          0x09, 0x01,        // usage 1
          0xA1, 0x01,        // collection (application)
          0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
          0x96, 0x00, 0x02, 0x09, 0x01, 0x81, 0x02,  // 512-byte input
          0x96, 0x00, 0x02, 0x09, 0x01, 0x91, 0x02,  // 512-byte output
          0xC0};
}

UpgradableReceiver::UpgradableReceiver(const UpgradableReceiverOptions& options) : state_(std::make_shared<State>()) {
  state_->switchDelayMs = options.switchDelayMs;
  state_->returnDelayMs = options.returnDelayMs;
  state_->replyDelayMs = options.replyDelayMs;
  AttachOptions attach;
  attach.firmwareVersion = options.firmwareVersion;
  attach.instance = options.instance;
  attach.plug = false;
  state_->application = AttachSecondReceiver(attach);
  state_->modeSwitch = std::make_shared<ModeSwitchInterface>(state_.get());
  state_->application->Device().AddInterface(state_->modeSwitch);
  state_->bootLoader =
      std::make_unique<SimDevice>(kBootLoaderVendorId, kBootLoaderProductId, 0x0100, L"IAP boot loader", options.instance);
  state_->bootInterface = std::make_shared<BootLoaderInterface>(state_.get());
  state_->bootLoader->AddInterface(state_->bootInterface);
  state_->bootMode = options.startInBootLoader;
  if (options.startInBootLoader)
    state_->bootLoader->Plug();
  else
    state_->application->Plug();
}

UpgradableReceiver::~UpgradableReceiver() {
  state_->bootLoader->Unplug();
  state_->application->Unplug();
}

MouseModel& UpgradableReceiver::Application() { return *state_->application; }
SimDevice& UpgradableReceiver::BootLoader() { return *state_->bootLoader; }
std::wstring UpgradableReceiver::ModeSwitchPath() const { return state_->modeSwitch->Path(); }
std::wstring UpgradableReceiver::BootLoaderPath() const { return state_->bootInterface->Path(); }
void UpgradableReceiver::Unplug() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->PullLocked();
}

void UpgradableReceiver::Replug() {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (!state_->pulled) return;  // on the bus, or on its way to it
  state_->pulled = false;
  if (state_->bootMode)
    state_->bootLoader->Plug();
  else
    state_->application->Plug();
}

bool UpgradableReceiver::InBootLoader() const { return state_->bootLoader->IsPlugged(); }
bool UpgradableReceiver::InApplicationMode() const { return state_->application->IsPlugged(); }

int UpgradableReceiver::ModeSwitches() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->modeSwitches;
}

int UpgradableReceiver::RefusedModeSwitches() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->refusedModeSwitches;
}

uint16_t UpgradableReceiver::FirmwareVersion() const { return state_->application->FirmwareVersion(); }

void UpgradableReceiver::SetSwitchDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->switchDelayMs = ms;
}

void UpgradableReceiver::SetReturnDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->returnDelayMs = ms;
}

void UpgradableReceiver::SetReplyDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->replyDelayMs = ms;
}

void UpgradableReceiver::InjectFault(const BootFault& fault) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->faults.push_back({fault, 0, 0});
}

void UpgradableReceiver::ClearFaults() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->faults.clear();
}

std::vector<std::vector<uint8_t>> UpgradableReceiver::Packets() const {
  std::vector<std::vector<uint8_t>> packets;
  for (const auto& report : state_->bootLoader->Capture())
    if (report.kind == ReportKind::Output) packets.push_back(report.bytes);
  return packets;
}

std::vector<std::vector<uint8_t>> UpgradableReceiver::Payloads() const {
  auto packets = Packets();
  for (auto& packet : packets)
    if (!packet.empty()) packet.erase(packet.begin());
  return packets;
}

std::vector<std::vector<uint8_t>> UpgradableReceiver::Replies() const {
  std::vector<std::vector<uint8_t>> replies;
  for (const auto& report : state_->bootLoader->Capture())
    if (report.kind == ReportKind::Input) replies.push_back(report.bytes);
  return replies;
}

void UpgradableReceiver::ClearCapture() { state_->bootLoader->ClearCapture(); }

std::vector<uint8_t> UpgradableReceiver::FirstPassImage() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->firstPass;
}

std::vector<uint8_t> UpgradableReceiver::SecondPassImage() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->secondPass;
}

std::vector<uint8_t> UpgradableReceiver::InstalledImage() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->installed;
}

std::string UpgradableReceiver::LastError() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->lastError;
}

std::unique_ptr<UpgradableReceiver> AttachUpgradableReceiver(const UpgradableReceiverOptions& options) {
  return std::make_unique<UpgradableReceiver>(options);
}

}  // namespace devsim
