// How each kind of device leaves the factory: its areas, its settings layout and their first contents.
#include <cstring>

#include "DeviceSpec.h"
#include "FactoryKeyTables.h"

namespace devsim {

namespace {

constexpr uint8_t kProfiles = 8;
constexpr uint8_t kFactoryMacroUnits = 32;

// Area sizes in the order of Area: Config, KeyTable, KeyTableAlt, KeyCodes, Macro, Recoil, Colors,
// LightFrame, DeviceInfo, Power. The macro area follows information byte 6.
using Sizes = std::array<size_t, kAreaCount>;

void PutKeyRow(std::vector<uint8_t>& table, size_t slot, const FactoryKeyRow& row) {
  table[3 * slot] = static_cast<uint8_t>(row.Type);
  table[3 * slot + 1] = static_cast<uint8_t>(row.Param1);
  table[3 * slot + 2] = static_cast<uint8_t>(row.Param2);
}

void PutInfo(AreaSet& areas, uint8_t leds, uint8_t keys, uint8_t macroUnits) {
  auto& info = AreaOf(areas, Area::DeviceInfo);
  info[0] = 1;  // block version
  info[1] = kProfiles;
  info[3] = leds;
  info[5] = keys;
  info[6] = macroUnits;
}

// The light bytes 1-8 that every block starts with: the device's light mode 1, brightness 3, speed 2
// (stored inverted), multi-colour, red.
void PutFactoryLight(uint8_t* block) {
  block[1] = 1;
  block[2] = 3;
  block[3] = 2;
  block[5] = 1;
  block[6] = 255;
}

// ---- the first mouse

void MouseBlock(uint8_t* b, int profile) {
  static const uint16_t dpi[6] = {400, 800, 1600, 3200, 6400, 12800};
  static const uint8_t colour[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  std::memset(b, 0, 96);
  b[0] = static_cast<uint8_t>(profile);
  PutFactoryLight(b);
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

void MouseFactory(AreaSet& areas) {
  auto& config = AreaOf(areas, Area::Config);
  for (int p = 0; p < kProfiles; ++p) MouseBlock(config.data() + p * 128, p);
  config[0] = 0;  // current profile
  auto& keys = AreaOf(areas, Area::KeyTable);
  for (int k = 0; k < MouseDefaultKeyCount; ++k) PutKeyRow(keys, static_cast<size_t>(k), MouseDefaultKeyTable[k]);
  auto& codes = AreaOf(areas, Area::KeyCodes);
  for (size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<uint8_t>(k);
  PutInfo(areas, 15, 11, kFactoryMacroUnits);
  AreaOf(areas, Area::DeviceInfo)[2] = 6;  // DPI stages
  AreaOf(areas, Area::Power)[0] = 100;
}

const DeviceSpec kMouseSpec = {Sizes{2048, 512, 512, 170, 0, 8192, 4096, 512, 34, 6}, {128, 96, 128, 96, 12},
                               &MouseFactory};

// ---- blocks 33 bytes apart: the keyboard, the pad and the headset

// Writes the blocks of every profile in order; the last byte of a block is the first of the next, so
// block p + 1 starts with p + 1 and offset 0 (block 0's first byte) is the current profile.
void PutOverlappingBlocks(std::vector<uint8_t>& config, void (*fill)(uint8_t*, int)) {
  for (int p = 0; p < kProfiles; ++p) {
    uint8_t* b = config.data() + p * 33;
    fill(b, p);
    b[0] = static_cast<uint8_t>(p);
  }
}

void KeyboardBlock(uint8_t* b, int) {
  PutFactoryLight(b);
  b[22] = 3;  // polling rate
}

void KeyboardFactory(AreaSet& areas) {
  PutOverlappingBlocks(AreaOf(areas, Area::Config), &KeyboardBlock);
  auto& keys = AreaOf(areas, Area::KeyTable);
  for (int k = 0; k < KeyboardPositionCount; ++k) PutKeyRow(keys, static_cast<size_t>(k), KeyboardPositionTable[k]);
  auto& positions = AreaOf(areas, Area::KeyCodes);
  for (size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<uint8_t>(k);
  PutInfo(areas, 170, 170, kFactoryMacroUnits);
  AreaOf(areas, Area::Power)[0] = 100;
}

const DeviceSpec kKeyboardSpec = {Sizes{1024, 512, 512, 170, 0, 0, 4096, 512, 34, 6}, {33, 34, 33, 34, 17},
                                  &KeyboardFactory};

void PadBlock(uint8_t* b, int) { PutFactoryLight(b); }

void PadFactory(AreaSet& areas) {
  PutOverlappingBlocks(AreaOf(areas, Area::Config), &PadBlock);
  PutInfo(areas, 15, 0, 0);
}

const DeviceSpec kPadSpec = {Sizes{1024, 0, 0, 0, 0, 0, 0, 0, 34, 6}, {33, 34, 64, 21, -1}, &PadFactory};

void HeadsetFactory(AreaSet& areas) {
  PutOverlappingBlocks(AreaOf(areas, Area::Config), &PadBlock);
  PutInfo(areas, 13, 0, 0);
}

const DeviceSpec kHeadsetSpec = {Sizes{1024, 0, 0, 0, 0, 0, 0, 0, 34, 6}, {33, 34, 64, 21, -1}, &HeadsetFactory};

}  // namespace

const DeviceSpec& HeadsetSpec() { return kHeadsetSpec; }

Mouse::Mouse() : DeviceState(kMouseSpec) {}

Keyboard::Keyboard() : DeviceState(kKeyboardSpec) {}

MousePad::MousePad() : DeviceState(kPadSpec) {}

void MousePad::SetPhone(uint8_t kind) { SetAreaBytes(Area::Power, 5, {kind}); }

}  // namespace devsim
