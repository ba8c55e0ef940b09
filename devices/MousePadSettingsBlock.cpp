#include "MousePadSettingsBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "LightLevel.h"
#include "LightModeValues.h"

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
  block.bytes[kLightMode] = DeviceLightModeIndex(kBlockName, modeValues, block.bytes[kLightMode]);
  block.bytes[kBrightness] = LightLevelFrom(kBlockName, L"device brightness", block.bytes[kBrightness]);
  block.bytes[kSpeed] = kMaxLightLevel - LightLevelFrom(kBlockName, L"device speed", block.bytes[kSpeed]);
  return block;
}

std::array<BYTE, MousePadSettingsBlock::kSize> MousePadSettingsBlock::ToDevice(
    const std::vector<int>& modeValues) const {
  std::array<BYTE, kSize> device = bytes;
  const size_t index = bytes[kLightMode];
  if (index < modeValues.size() && modeValues[index] >= 0 && modeValues[index] <= 0xFF)
    device[kLightMode] = static_cast<BYTE>(modeValues[index]);
  device[kBrightness] = LightLevelFrom(kBlockName, L"brightness", bytes[kBrightness]);
  device[kSpeed] = static_cast<BYTE>(kMaxLightLevel - LightLevelFrom(kBlockName, L"speed", bytes[kSpeed]));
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

std::function<HidCommandResult()> MousePadSettingsBlock::Upload(CHidCommandChannel& channel, int profile,
                                                                std::vector<int> modeValues, bool readKeptFirst) const {
  return [&channel, block = *this, profile, modeValues = std::move(modeValues), readKeptFirst]() mutable {
    if (readKeptFirst) {
      const HidCommandResult kept = block.ReadKeptBytes(channel, profile);
      if (kept != HID_CMD_OK) return kept;
    }
    return block.Write(channel, profile, modeValues);
  };
}
