// The frame output's bytes as the simulated devices take them: the keyboard's light stream on its cable
// and through its receiver (with the CRC), a colour bank, and the headset's LED reports.
#include <gtest/gtest.h>
#include <plat/clock.h>

#include <memory>

#include "FrameOutput.h"
#include "HidCommandChannel.h"
#include "KeyboardCustomColors.h"
#include "KeyboardLightEngine.h"
#include "PadLightEngine.h"
#include "devsim/devsim.h"

namespace {

// A frame of different colours per LED, as the keyboard's music and external-colour modes would give.
void FillKeyboard(KeyboardLightEngine& engine) {
  for (int led = 0; led < kKeyboardLedCount; ++led)
    engine.SetLedColor(led, LedFrame::Pack(static_cast<uint8_t>(led), static_cast<uint8_t>(255 - led),
                                           static_cast<uint8_t>(3 * led), static_cast<uint8_t>(128 + led / 2)));
}

// LED i at stream position 169 - i; LED 10 has none.
LedPositionMap ReversedPositions() {
  LedPositionMap positions;
  for (int led = 0; led < kKeyboardLedCount; ++led) positions[led] = static_cast<uint8_t>(169 - led);
  positions[10] = 255;
  return positions;
}

TEST(FrameWire, KeyboardStreamOnTheCableAndThroughTheReceiver) {
  for (bool receiver : {false, true}) {
    plat::ScopedVirtualClock clock;
    auto keyboard = receiver ? devsim::AttachReceiverKeyboard() : devsim::AttachWiredKeyboard();
    CHidCommandChannel channel;
    ASSERT_TRUE(channel.OpenDevice(keyboard->CommandPath().c_str(), receiver ? 9 : 1));
    KeyboardLightEngine engine;
    FillKeyboard(engine);
    const LightStreamBuffer stream = BuildKeyboardLightStream(engine.Frame(), ReversedPositions());
    ASSERT_EQ(channel.StreamLightFrame(stream.data(), ColorBankLength(170)), HID_CMD_OK) << receiver;
    const std::vector<uint8_t> taken = keyboard->State().AreaBytes(devsim::Area::LightFrame);
    ASSERT_GE(taken.size(), 510u);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 510, taken.begin())) << receiver;
    const uint32_t led0 = engine.GetLedColor(0);
    EXPECT_EQ(taken[3 * 169], (LedFrame::Red(led0) * LedFrame::Alpha(led0)) >> 8);
    EXPECT_EQ(taken[3 * 159 + 1], 0) << "LED 10 has no position";
    channel.CloseDevices();
  }
}

TEST(FrameWire, CustomColourBankLandsInItsGroup) {
  plat::ScopedVirtualClock clock;
  auto keyboard = devsim::AttachWiredKeyboard();
  CHidCommandChannel channel;
  ASSERT_TRUE(channel.OpenDevice(keyboard->CommandPath().c_str(), 1));
  KeyboardLightEngine engine;
  FillKeyboard(engine);
  const ColorBankImage image = BuildColorBankImage(engine.Frame(), ReversedPositions(), ColorBankForm::Raw);
  const int group = 2;
  ASSERT_TRUE(IsCustomLightGroupValid(group));
  ASSERT_EQ(channel.WriteProfileColors(image.data(), ColorBankLength(170), group, kColorBankSize), HID_CMD_OK);
  const std::vector<uint8_t> banks = keyboard->State().AreaBytes(devsim::Area::Colors);
  ASSERT_GE(banks.size(), size_t{3 * kColorBankSize});
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 510, banks.begin() + group * kColorBankSize));
  EXPECT_EQ(banks[group * kColorBankSize + 3 * 169], 0) << "raw red of LED 0";

  // Read back into a frame whose alphas stay.
  BYTE read[kColorBankSize] = {};
  ASSERT_EQ(channel.ReadProfileColors(read, ColorBankLength(170), group, kColorBankSize), HID_CMD_OK);
  ColorBankImage readImage{};
  std::copy(std::begin(read), std::end(read), readImage.begin());
  LedFrame frame(170);
  for (size_t led = 0; led < 170; ++led) frame.Set(led, LedFrame::Pack(0, 0, 0, 9));
  ApplyColorBankImage(frame, ReversedPositions(), readImage);
  EXPECT_EQ(frame.Get(5), (engine.GetLedColor(5) & LedFrame::kColorMask) | LedFrame::Pack(0, 0, 0, 9));
  EXPECT_EQ(frame.Get(10), LedFrame::Pack(0, 0, 0, 9));
  channel.CloseDevices();
}

TEST(FrameWire, HeadsetTakesItsTwelveReportsAsOneFrame) {
  auto headset = devsim::AttachHeadset();
  HANDLE handle = CreateFileW(headset->CommandPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  PadLightEngine engine(LightDeviceKind::Headset);
  for (int led = 0; led < 13; ++led)
    engine.SetLedColor(led, LedFrame::Pack(static_cast<uint8_t>(20 * led), 250, static_cast<uint8_t>(7 * led), 200));
  engine.SetLedColor(12, LedFrame::Pack(255, 255, 255, 255));
  for (HeadsetLedReport report : BuildHeadsetLedReports(engine.Frame()))
    EXPECT_TRUE(HidD_SetOutputReport(handle, report.data(), static_cast<ULONG>(report.size())));
  EXPECT_EQ(headset->State().CompleteFrames(), 1);
  EXPECT_EQ(headset->State().RefusedLedReports(), 0);
  for (uint8_t target : {0x22, 0x44}) {
    const devsim::LedValues leds = headset->State().Leds(target);
    ASSERT_EQ(leds.size(), 13u);
    for (int led = 0; led < 13; ++led) {
      const uint32_t e = engine.GetLedColor(led);
      EXPECT_EQ(leds[led][0], HeadsetLedValue(LedFrame::Red(e), LedFrame::Alpha(e))) << led;
      EXPECT_EQ(leds[led][1], HeadsetLedValue(LedFrame::Green(e), LedFrame::Alpha(e))) << led;
      EXPECT_EQ(leds[led][2], HeadsetLedValue(LedFrame::Blue(e), LedFrame::Alpha(e))) << led;
    }
  }
  CloseHandle(handle);
}

}  // namespace
