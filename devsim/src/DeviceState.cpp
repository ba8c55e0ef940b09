// The command engine that every model shares, over the data areas of one device.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "DeviceSpec.h"
#include "ReportFraming.h"
#include "devsim/devsim.h"

namespace devsim {

namespace {

constexpr size_t kMaxPayload = 56;

struct CommandArea {
  uint8_t command;
  Area area;
  bool write;
};

// Which data area each command reads or writes.
constexpr CommandArea kCommandAreas[] = {
    {0x03, Area::DeviceInfo, false}, {0x05, Area::Config, false},    {0x06, Area::Config, true},
    {0x07, Area::KeyTable, false},   {0x09, Area::KeyTable, true},   {0x27, Area::KeyTableAlt, true},
    {0x1B, Area::KeyCodes, false},   {0x15, Area::Macro, true},      {0x17, Area::Recoil, true},
    {0x0A, Area::Colors, false},     {0x0B, Area::Colors, true},     {0x12, Area::LightFrame, true},
    {0x1A, Area::Power, false},
};

}  // namespace

uint16_t CommandChecksum(const uint8_t* report64) {
  uint32_t sum = 0;
  for (int i = 3; i < 64; ++i) sum += report64[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

uint16_t Crc16Modbus(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> MakeCommand(uint8_t command, uint8_t length, uint16_t offset,
                                 const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r(kCommandReportLength, 0);
  r[0] = kCommandReportId;
  r[3] = command;
  r[4] = length;
  r[5] = offset & 0xFF;
  r[6] = offset >> 8;
  for (size_t i = 0; i < payload.size() && i < kMaxPayload; ++i) r[8 + i] = payload[i];
  uint16_t sum = CommandChecksum(r.data());
  r[1] = sum & 0xFF;
  r[2] = sum >> 8;
  return r;
}

namespace {

// The areas as the device leaves the factory.
AreaSet FactoryAreas(const DeviceSpec& description) {
  AreaSet areas;
  for (size_t i = 0; i < kAreaCount; ++i) areas[i].assign(description.areaSizes[i], 0);
  description.factory(areas);
  AreaOf(areas, Area::Macro).assign(static_cast<size_t>(AreaOf(areas, Area::DeviceInfo)[6]) * 128, 0);
  return areas;
}

}  // namespace

struct DeviceState::State {
  explicit State(const DeviceSpec& s) : description(s) {}
  const DeviceSpec& description;
  mutable std::mutex mutex;
  // Under the mutex. While packed, the areas are empty and their bytes are kept as what differs from the
  // factory areas: the runs of changed bytes, each (area, offset, length) with its bytes in changedBytes.
  mutable AreaSet areas;
  struct Change {
    uint8_t area;
    uint32_t offset;
    uint32_t length;
  };
  mutable bool packed = false;
  mutable std::array<size_t, kAreaCount> packedSizes{};
  mutable std::vector<Change> changes;
  mutable std::vector<uint8_t> changedBytes;
  bool session = false;
  bool hostLight = false;
  std::vector<uint8_t>& At(Area a) {
    Unpack();
    return areas[static_cast<size_t>(a)];
  }
  const std::vector<uint8_t>& At(Area a) const {
    Unpack();
    return areas[static_cast<size_t>(a)];
  }
  void Pack() {
    if (packed) return;
    const AreaSet factory = FactoryAreas(description);
    for (size_t i = 0; i < kAreaCount; ++i) {
      const std::vector<uint8_t>& now = areas[i];
      const std::vector<uint8_t>& was = factory[i];
      auto same = [&](size_t k) { return k < was.size() && now[k] == was[k]; };
      packedSizes[i] = now.size();
      for (size_t k = 0; k < now.size();) {
        if (same(k)) {
          ++k;
          continue;
        }
        const size_t start = k;
        while (k < now.size() && !same(k)) ++k;
        changes.push_back({static_cast<uint8_t>(i), static_cast<uint32_t>(start), static_cast<uint32_t>(k - start)});
        changedBytes.insert(changedBytes.end(), now.begin() + static_cast<long>(start), now.begin() + static_cast<long>(k));
      }
      std::vector<uint8_t>().swap(areas[i]);
    }
    changes.shrink_to_fit();
    changedBytes.shrink_to_fit();
    packed = true;
  }
  void Unpack() const {
    if (!packed) return;
    AreaSet restored = FactoryAreas(description);
    for (size_t i = 0; i < kAreaCount; ++i) restored[i].resize(packedSizes[i], 0);
    size_t at = 0;
    for (const Change& c : changes) {
      std::copy_n(changedBytes.begin() + static_cast<long>(at), c.length,
                  restored[c.area].begin() + static_cast<long>(c.offset));
      at += c.length;
    }
    areas = std::move(restored);
    std::vector<Change>().swap(changes);
    std::vector<uint8_t>().swap(changedBytes);
    packed = false;
  }
  // The bytes [offset, offset + length) of an area, clipped to it.
  std::vector<uint8_t> Slice(Area a, size_t offset, size_t length) const {
    const auto& bytes = At(a);
    if (offset >= bytes.size()) return {};
    length = std::min(length, bytes.size() - offset);
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(offset),
                                bytes.begin() + static_cast<long>(offset + length));
  }
  bool Write(Area a, size_t offset, const std::vector<uint8_t>& bytes) {
    auto& area = At(a);
    if (offset > area.size() || bytes.size() > area.size() - offset) return false;
    std::copy(bytes.begin(), bytes.end(), area.begin() + static_cast<long>(offset));
    return true;
  }
};

DeviceState::DeviceState(const DeviceSpec& description) : state_(std::make_shared<State>(description)) { FactoryReset(); }

DeviceState::~DeviceState() = default;

void DeviceState::FactoryReset() {
  std::lock_guard<std::mutex> g(state_->mutex);
  auto& s = *state_;
  s.areas = FactoryAreas(s.description);
  s.packed = false;
  std::vector<State::Change>().swap(s.changes);
  std::vector<uint8_t>().swap(s.changedBytes);
  s.session = false;
  s.hostLight = false;
}

void DeviceState::Pack() {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->Pack();
}

bool DeviceState::IsPacked() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->packed;
}

std::vector<uint8_t> DeviceState::AreaBytes(Area area) const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->At(area);
}

bool DeviceState::SetAreaBytes(Area area, size_t offset, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->Write(area, offset, bytes);
}

uint8_t DeviceState::CurrentProfile() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->At(Area::Config)[0];
}

void DeviceState::SetCurrentProfile(uint8_t profile) { SetAreaBytes(Area::Config, 0, {profile}); }

std::vector<uint8_t> DeviceState::SettingsBlock(int profile) const {
  std::lock_guard<std::mutex> g(state_->mutex);
  const SettingsLayout& l = state_->description.settings;
  return state_->Slice(Area::Config, static_cast<size_t>(profile & 0x0F) * l.readStride, l.readLength);
}

std::vector<uint8_t> DeviceState::WrittenBlock(int profile) const {
  std::lock_guard<std::mutex> g(state_->mutex);
  const SettingsLayout& l = state_->description.settings;
  return state_->Slice(Area::Config, static_cast<size_t>(profile & 0x0F) * l.writeStride, l.writeLength);
}

bool DeviceState::SetSettingsBlock(int profile, const std::vector<uint8_t>& block) {
  std::lock_guard<std::mutex> g(state_->mutex);
  const SettingsLayout& l = state_->description.settings;
  if (block.size() > l.readLength) return false;
  return state_->Write(Area::Config, static_cast<size_t>(profile & 0x0F) * l.readStride, block);
}

bool DeviceState::SetKeyTable(const std::vector<uint8_t>& table) { return SetAreaBytes(Area::KeyTable, 0, table); }

void DeviceState::SetBattery(uint8_t percent, uint8_t chargeState) {
  std::lock_guard<std::mutex> g(state_->mutex);
  auto& p = state_->At(Area::Power);
  p[0] = percent;
  p[1] = chargeState;
}

void DeviceState::SetKeyCount(uint8_t keys) {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->At(Area::DeviceInfo)[5] = keys;
}

void DeviceState::SetMacroSpace(uint8_t units) {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->At(Area::DeviceInfo)[6] = units;
  state_->At(Area::Macro).resize(static_cast<size_t>(units) * 128, 0);
}

bool DeviceState::SessionOpen() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->session;
}

bool DeviceState::HostLightMode() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->hostLight;
}

void DeviceState::SwitchProfile(uint8_t profile) { SetCurrentProfile(profile & 0x0F); }

bool DeviceState::SwitchStage(uint8_t stage) {
  std::lock_guard<std::mutex> g(state_->mutex);
  const SettingsLayout& l = state_->description.settings;
  if (l.stageByte < 0) return false;
  const size_t profile = state_->At(Area::Config)[0] & 0x0F;
  return state_->Write(Area::Config, profile * l.readStride + static_cast<size_t>(l.stageByte),
                       {static_cast<uint8_t>(stage & 0x0F)});
}

std::vector<uint8_t> DeviceState::Execute(const std::vector<uint8_t>& request, bool viaReceiver) {
  if (request.size() != kCommandReportLength) return {};
  const uint8_t cmd = request[3];
  const uint8_t len = request[4];
  const uint16_t offset = static_cast<uint16_t>(request[5] | (request[6] << 8));

  std::vector<uint8_t> reply(kCommandReportLength, 0);
  reply[0] = kCommandReportId;
  reply[3] = cmd;
  reply[4] = len;
  reply[5] = request[5];
  reply[6] = request[6];

  uint8_t status = 0;
  if (!IsSealed(request, viaReceiver)) {
    status = 0xFF;
  } else {
    std::lock_guard<std::mutex> g(state_->mutex);
    auto& s = *state_;
    const CommandArea* target = nullptr;
    for (const auto& ca : kCommandAreas)
      if (ca.command == cmd) target = &ca;
    if (target) {
      auto& area = s.At(target->area);
      if (len > kMaxPayload || static_cast<size_t>(offset) + len > area.size()) {
        status = 0xFF;
      } else if (target->write) {
        std::memcpy(area.data() + offset, request.data() + 8, len);
        std::memcpy(reply.data() + 8, request.data() + 8, kMaxPayload);
      } else {
        std::memcpy(reply.data() + 8, area.data() + offset, len);
      }
    } else if (cmd == 0x01) {
      s.session = true;
    } else if (cmd == 0x02) {
      s.session = false;
    } else if (cmd == 0x1C) {
      s.hostLight = true;
    } else if (cmd == 0xAA) {
      reply[8] = 0xFF;  // asked on the cable: the device itself is always reachable
    }
  }
  reply[7] = status;
  return Sealed(std::move(reply), viaReceiver);
}

std::vector<uint8_t> CommandCollectionDescriptor() {
  return {0x06, 0x1C, 0xFF,  // usage page 0xFF1C
          0x09, 0x92,        // usage 0x92
          0xA1, 0x01,        // collection (application)
          0x85, 0x04,        // report id 4
          0x15, 0x00,        // logical minimum 0
          0x26, 0xFF, 0x00,  // logical maximum 255
          0x75, 0x08,        // report size 8
          0x95, 0x3F,        // report count 63
          0x09, 0x01,        // usage 1
          0x81, 0x02,        // input (data, variable, absolute)
          0x09, 0x02,        // usage 2
          0x91, 0x02,        // output (data, variable, absolute)
          0xC0};
}

std::vector<uint8_t> HeadsetCommandCollectionDescriptor() {
  std::vector<uint8_t> d = CommandCollectionDescriptor();
  d.pop_back();  // the end of the collection: the LED report joins it
  const uint8_t ledReport[] = {0x85, kLedReportId,                                    // report id 0xFF
                               0x95, static_cast<uint8_t>(kLedReportLength - 1),      // report count 16
                               0x09, 0x03,                                            // usage 3
                               0x91, 0x02,                                            // output (data, variable)
                               0xC0};
  d.insert(d.end(), std::begin(ledReport), std::end(ledReport));
  return d;
}

std::vector<uint8_t> EventCollectionDescriptor() {
  return {0x05, 0x0C,        // usage page consumer
          0x09, 0x01,        // usage consumer control
          0xA1, 0x01,        // collection (application)
          0x85, 0x03,        // report id 3
          0x15, 0x01,        // logical minimum 1
          0x26, 0xFF, 0x1F,  // logical maximum 0x1FFF
          0x19, 0x01,        // usage minimum 1
          0x2A, 0xFF, 0x1F,  // usage maximum 0x1FFF
          0x75, 0x10,        // report size 16
          0x95, 0x01,        // report count 1
          0x81, 0x00,        // input (data, array, absolute): the event code
          0xC0};
}

}  // namespace devsim
