#include "LightStateBlock.h"

#include <algorithm>

namespace {

bool ValidProfile(int profile) { return profile >= 0 && profile <= LightStateBlock::kMaxProfile; }

BYTE TurnSpeed(BYTE speed) {
  return static_cast<BYTE>(LightStateBlock::kMaxSpeed - std::min(speed, LightStateBlock::kMaxSpeed));
}

}  // namespace

void LightStateBlock::PutLight(const LightParams& params) {
  bytes[kModeByte] = params.LightMode;
  bytes[kBrightnessByte] = params.Brightness;
  bytes[kSpeedByte] = params.Speed;
  bytes[kColorfulByte] = params.MultiColor;
  bytes[kRedByte] = params.Red;
  bytes[kGreenByte] = params.Green;
  bytes[kBlueByte] = params.Blue;
}

void LightStateBlock::TakeKeptBytes(const std::array<BYTE, kReadSize>& read) {
  bytes[kKeptByte] = read[kKeptByte];
  std::copy(read.begin() + kFirstKeptTail, read.begin() + kSize, bytes.begin() + kFirstKeptTail);
}

LightStateBlock LightStateBlock::FromDevice(const std::array<BYTE, kReadSize>& read, BYTE currentProfile,
                                            const std::vector<int>& modeValues) {
  LightStateBlock block;
  std::copy_n(read.begin(), kSize, block.bytes.begin());
  block.bytes[kProfileByte] = currentProfile;
  const auto found = std::find(modeValues.begin(), modeValues.end(), static_cast<int>(block.bytes[kModeByte]));
  if (found != modeValues.end()) block.bytes[kModeByte] = static_cast<BYTE>(found - modeValues.begin());
  block.bytes[kSpeedByte] = TurnSpeed(block.bytes[kSpeedByte]);
  return block;
}

std::array<BYTE, LightStateBlock::kSize> LightStateBlock::ToDevice(const std::vector<int>& modeValues) const {
  std::array<BYTE, kSize> out = bytes;
  const size_t index = bytes[kModeByte];
  if (index < modeValues.size()) out[kModeByte] = static_cast<BYTE>(modeValues[index]);
  out[kSpeedByte] = TurnSpeed(bytes[kSpeedByte]);
  return out;
}

HidCommandResult ReadCurrentProfile(CHidCommandChannel& channel, BYTE& profile) {
  BYTE value = 0;
  const HidCommandResult result = channel.ReadConfig(&value, 1, 0);
  if (result == HID_CMD_OK) profile = value;
  return result;
}

HidCommandResult ReadLightStateBlock(CHidCommandChannel& channel, int profile,
                                     std::array<BYTE, LightStateBlock::kReadSize>& read) {
  if (!ValidProfile(profile)) return HID_CMD_NO_REPLY;
  std::array<BYTE, LightStateBlock::kReadSize> buffer{};
  const HidCommandResult result = channel.ReadConfig(buffer.data(), static_cast<int>(buffer.size()),
                                                     profile * LightStateBlock::kReadStride);
  if (result == HID_CMD_OK) read = buffer;
  return result;
}

HidCommandResult WriteLightStateBlock(CHidCommandChannel& channel, int profile,
                                      const std::array<BYTE, LightStateBlock::kSize>& block) {
  if (!ValidProfile(profile) || !channel.IsOpen()) return HID_CMD_NO_REPLY;
  HidCommandResult result = channel.BeginSession();
  if (result == HID_CMD_OK)
    result = channel.WriteConfig(block.data(), static_cast<int>(block.size()), profile << 6);
  const HidCommandResult end = channel.EndSession();
  return result == HID_CMD_OK ? end : result;
}
