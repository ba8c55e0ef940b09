// The mouse's state and the command engine that every model shares.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "FactoryKeyTables.h"
#include "ReportFraming.h"
#include "devsim/devsim.h"

namespace devsim {

namespace {

constexpr size_t kAreaCount = 10;
constexpr size_t kMaxPayload = 56;
constexpr int kProfiles = 8;
constexpr uint8_t kFactoryMacroUnits = 32;

size_t AreaSize(Area a) {
  switch (a) {
    case Area::Config: return 2048;
    case Area::KeyTable: return 512;
    case Area::KeyTableAlt: return 512;
    case Area::KeyCodes: return 170;
    case Area::Macro: return kFactoryMacroUnits * 128;
    case Area::Recoil: return 8192;
    case Area::Colors: return 4096;
    case Area::LightFrame: return 512;
    case Area::DeviceInfo: return 34;
    case Area::Power: return 6;
  }
  return 0;
}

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

// The factory block of one profile, as the device leaves the factory.
void FactoryBlock(uint8_t* b, int profile) {
  static const uint16_t dpi[6] = {400, 800, 1600, 3200, 6400, 12800};
  static const uint8_t colour[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  std::memset(b, 0, 96);
  b[0] = static_cast<uint8_t>(profile);
  b[1] = 1;     // light mode (device value)
  b[2] = 3;     // brightness
  b[3] = 2;     // speed, inverted
  b[5] = 1;     // colourful
  b[6] = 255;   // red
  b[11] = 3;    // polling-rate item
  b[12] = 1;    // active DPI stage
  for (int i = 0; i < 6; ++i) {
    uint8_t* s = b + 14 + 9 * i;
    s[0] = 1;
    s[1] = 0;
    s[2] = dpi[i] & 0xFF;
    s[3] = dpi[i] >> 8;
    s[4] = dpi[i] & 0xFF;
    s[5] = dpi[i] >> 8;
    s[6] = colour[i][0];
    s[7] = colour[i][1];
    s[8] = colour[i][2];
  }
  b[68] = 10;    // sleeptime
  b[70] = 0x2C;  // dormancy 300
  b[71] = 0x01;
  b[72] = 3;     // key delay
  b[94] = 3;     // polling rate through the receiver
  b[95] = 3;     // polling rate on the cable
}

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

struct Mouse::State {
  mutable std::mutex mutex;
  std::array<std::vector<uint8_t>, kAreaCount> areas;
  bool session = false;
  bool hostLight = false;
  std::vector<uint8_t>& At(Area a) { return areas[static_cast<size_t>(a)]; }
};

Mouse::Mouse() : state_(std::make_shared<State>()) { FactoryReset(); }

void Mouse::FactoryReset() {
  std::lock_guard<std::mutex> g(state_->mutex);
  auto& s = *state_;
  for (size_t i = 0; i < kAreaCount; ++i) s.areas[i].assign(AreaSize(static_cast<Area>(i)), 0);
  auto& config = s.At(Area::Config);
  for (int p = 0; p < kProfiles; ++p) FactoryBlock(config.data() + p * 128, p);
  config[0] = 0;  // current profile
  auto& keys = s.At(Area::KeyTable);
  for (int k = 0; k < MouseDefaultKeyCount; ++k) {
    keys[3 * k] = static_cast<uint8_t>(MouseDefaultKeyTable[k].Type);
    keys[3 * k + 1] = static_cast<uint8_t>(MouseDefaultKeyTable[k].Param1);
    keys[3 * k + 2] = static_cast<uint8_t>(MouseDefaultKeyTable[k].Param2);
  }
  auto& codes = s.At(Area::KeyCodes);
  for (size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<uint8_t>(k);
  auto& info = s.At(Area::DeviceInfo);
  info[0] = 1;   // block version
  info[1] = kProfiles;
  info[2] = 6;   // DPI stages
  info[3] = 15;  // LEDs
  info[5] = 11;  // keys
  info[6] = kFactoryMacroUnits;
  auto& power = s.At(Area::Power);
  power[0] = 100;
  s.session = false;
  s.hostLight = false;
}

std::vector<uint8_t> Mouse::AreaBytes(Area area) const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->At(area);
}

bool Mouse::SetAreaBytes(Area area, size_t offset, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(state_->mutex);
  auto& a = state_->At(area);
  if (offset > a.size() || bytes.size() > a.size() - offset) return false;
  std::copy(bytes.begin(), bytes.end(), a.begin() + static_cast<long>(offset));
  return true;
}

uint8_t Mouse::CurrentProfile() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->At(Area::Config)[0];
}

void Mouse::SetCurrentProfile(uint8_t profile) { SetAreaBytes(Area::Config, 0, {profile}); }

bool Mouse::SetSettingsBlock(int profile, const std::vector<uint8_t>& block) {
  if (block.size() > 96) return false;
  return SetAreaBytes(Area::Config, static_cast<size_t>(profile & 0x0F) * 128, block);
}

bool Mouse::SetKeyTable(const std::vector<uint8_t>& table) { return SetAreaBytes(Area::KeyTable, 0, table); }

std::vector<uint8_t> Mouse::SettingsBlock(int profile) const {
  std::lock_guard<std::mutex> g(state_->mutex);
  const auto& c = state_->At(Area::Config);
  size_t at = static_cast<size_t>(profile & 0x0F) * 128;
  return std::vector<uint8_t>(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + 96));
}

void Mouse::SetBattery(uint8_t percent, uint8_t chargeState) {
  std::lock_guard<std::mutex> g(state_->mutex);
  auto& p = state_->At(Area::Power);
  p[0] = percent;
  p[1] = chargeState;
}

void Mouse::SetKeyCount(uint8_t keys) {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->At(Area::DeviceInfo)[5] = keys;
}

void Mouse::SetMacroSpace(uint8_t units) {
  std::lock_guard<std::mutex> g(state_->mutex);
  state_->At(Area::DeviceInfo)[6] = units;
  state_->At(Area::Macro).resize(static_cast<size_t>(units) * 128, 0);
}

bool Mouse::SessionOpen() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->session;
}

bool Mouse::HostLightMode() const {
  std::lock_guard<std::mutex> g(state_->mutex);
  return state_->hostLight;
}

std::vector<uint8_t> Mouse::Execute(const std::vector<uint8_t>& request, bool viaReceiver) {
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
      reply[8] = 0xFF;  // the mouse itself is always reachable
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
