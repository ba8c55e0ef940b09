#include "MousePadSettingsBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "LightLevel.h"

namespace {

constexpr const wchar_t* kBlockName = L"mouse pad settings block";

}  // namespace

void MousePadSettingsBlock::SetLight(const LightParams& params) {
  bytes[kLightMode] = params.LightMode;
  bytes[kBrightness] = params.Brightness;
  bytes[kSpeed] = params.Speed;
  bytes[kColorful] = params.MultiColor;
  bytes[kRed] = params.Red;
  bytes[kGreen] = params.Green;
  bytes[kBlue] = params.Blue;
}

MousePadSettingsBlock MousePadSettingsBlock::FromDevice(const BYTE* deviceBytes, BYTE profile,
                                                        const std::vector<int>& modeValues) {
  MousePadSettingsBlock block;
  std::memcpy(block.bytes.data(), deviceBytes, kSize);
  block.bytes[kProfile] = profile;
  const int number = block.bytes[kLightMode];
  const auto found = std::find(modeValues.begin(), modeValues.end(), number);
  if (found != modeValues.end() && found - modeValues.begin() <= 0xFF)
    block.bytes[kLightMode] = static_cast<BYTE>(found - modeValues.begin());
  block.bytes[kSpeed] =
      CheckedLightLevel(kBlockName, L"device speed", kMaxLightLevel - static_cast<int>(block.bytes[kSpeed]));
  return block;
}

std::array<BYTE, MousePadSettingsBlock::kSize> MousePadSettingsBlock::ToDevice(
    const std::vector<int>& modeValues) const {
  std::array<BYTE, kSize> device = bytes;
  const size_t index = bytes[kLightMode];
  if (index < modeValues.size() && modeValues[index] >= 0 && modeValues[index] <= 0xFF)
    device[kLightMode] = static_cast<BYTE>(modeValues[index]);
  device[kSpeed] = static_cast<BYTE>(kMaxLightLevel - CheckedLightLevel(kBlockName, L"speed", bytes[kSpeed]));
  return device;
}

HidCommandResult MousePadSettingsBlock::Read(CHidCommandChannel& channel, const std::vector<int>& modeValues) {
  BYTE profile = 0;
  BYTE buffer[kReadLength] = {};
  const HidCommandResult result = ReadCurrentProfileBlock(channel, false, profile, buffer, sizeof(buffer), kReadStride);
  // The profile and the block change together, and only after both reads passed.
  if (result == HID_CMD_OK) *this = FromDevice(buffer, profile, modeValues);
  return result;
}

HidCommandResult MousePadSettingsBlock::ReadKeptBytes(CHidCommandChannel& channel, int profile) {
  if (profile < 0 || profile > kMaxWriteProfile) return HID_CMD_NO_REPLY;
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  BYTE buffer[kReadLength] = {};
  const HidCommandResult result = channel.ReadConfig(buffer, kReadLength, profile * kReadStride);
  if (result != HID_CMD_OK) return result;
  bytes[kKeptByte] = buffer[kKeptByte];
  std::copy(buffer + kKeptTail, buffer + kSize, bytes.begin() + kKeptTail);
  return HID_CMD_OK;
}

HidCommandResult MousePadSettingsBlock::Write(CHidCommandChannel& channel, int profile,
                                              const std::vector<int>& modeValues) const {
  if (profile < 0 || profile > kMaxWriteProfile) {
    DebugLog(L"mouse pad settings block: no on-board profile " + std::to_wstring(profile));
    return HID_CMD_NO_REPLY;
  }
  const std::array<BYTE, kSize> device = ToDevice(modeValues);
  return RunUploadSession(channel, false, [&] {
    return channel.WriteConfig(device.data(), static_cast<int>(device.size()), profile << kWriteShift);
  });
}
