// The keyboard page's lighting against the simulated keyboard: the custom per-key colours of mode 20 in the
// device's colour banks byte for byte (raw, scaled by alpha, read back), painted colours surviving the
// mode's light step and its set-up again, the group check, nothing sent outside mode 20, and key presses
// through the listener lighting their keys.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KeyboardPageTestSupport.h"
#include "LightTables.h"

using namespace keyboardtest;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

constexpr int kGroup = 2;

class KeyboardLightTest : public KeyboardPageTest {
 protected:
  // Connected on the cable; LED 6 has no position in the per-key data.
  void ConnectKeyboard() {
    Build();
    Plug(Attach(Link::Cable));
    const int slot = 6;
    model_->State().SetAreaBytes(Area::KeyCodes, slot, {255});
    Connect();
    ASSERT_EQ(page_->GetKeySlotMap().at(6), slot);
    ASSERT_EQ(page_->GetLedPosition(6), 255);
  }
  // The profile's light settings in `mode` with the light colour (10, 20, 30), applied with group kGroup.
  void ApplyMode(BYTE mode) {
    LightParams p = page_->GetLightParams();
    p.LightMode = mode;
    p.Brightness = 4;
    p.Red = 10, p.Green = 20, p.Blue = 30;
    p.CustomGroup = kGroup;
    page_->Profile().SetLightInfo(p);
    Run([&] {
      page_->SetCustomLightGroup(kGroup);
      return page_->ApplyLightSettings();
    });
    model_->ClearCapture();
  }
  void SetParams(const LightParams& p) {
    DWORD w[4];
    p.ToWords(w);
    page_->SetLightParams(w[0], w[1], w[2], w[3]);
  }
  Bytes Bank(int bank) const {
    Bytes all = model_->State().AreaBytes(Area::Colors);
    return Bytes(all.begin() + 512 * bank, all.begin() + 512 * (bank + 1));
  }
  Bytes BankColor(int bank, int led) const {
    const Bytes b = Bank(bank);
    const size_t at = 3u * page_->GetLedPosition(led);
    return {b[at], b[at + 1], b[at + 2]};
  }
  int BankWrites() const {
    int n = 0;
    for (const Bytes& c : Sent()) n += c[3] == 0x0B;
    return n;
  }
  Bytes FrameColor(int led) {
    const uint32_t e = page_->GetLedFrame().Get(static_cast<size_t>(led));
    return {LedFrame::Red(e), LedFrame::Green(e), LedFrame::Blue(e)};
  }
  void SetProfileColor(int led, KeyColor color) {
    std::vector<KeyColor> colors = page_->Profile().GetLightColorInfo(kGroup, 170);
    colors[static_cast<size_t>(led)] = color;
    page_->Profile().SetLightColorInfo(colors, kGroup);
  }
};

TEST_F(KeyboardLightTest, APaintedKeyGoesToTheBankAndTheProfileAndSurvivesTheModesStep) {
  ConnectKeyboard();
  ApplyMode(20);
  const Bytes bankBefore = Bank(kGroup);
  Run([&] {
    page_->PaintCustomLightKey(5);
    page_->PaintCustomLightKey(6);    // shown, but it has no position on the device
    page_->PaintCustomLightKey(170);  // past the LEDs: nothing
    return 0;
  });
  EXPECT_EQ(BankColor(kGroup, 5), (Bytes{10, 20, 30}));
  Bytes expected = bankBefore;
  const size_t at = 3u * page_->GetLedPosition(5);
  expected[at] = 10, expected[at + 1] = 20, expected[at + 2] = 30;
  EXPECT_EQ(Bank(kGroup), expected);  // LED 6 changed no device byte
  EXPECT_EQ(FrameColor(6), (Bytes{10, 20, 30}));
  const KeyColor stored = page_->Profile().GetLightColorInfo(kGroup, 170)[5];
  EXPECT_EQ((Bytes{stored.Red, stored.Green, stored.Blue}), (Bytes{10, 20, 30}));

  // The light step only sets the alphas; applying mode 20 again loads the painted colours.
  page_->GetKeyboardLightEngine().StepCustomColors();
  EXPECT_EQ(FrameColor(5), (Bytes{10, 20, 30}));
  EXPECT_EQ(LedFrame::Alpha(page_->GetLedFrame().Get(5)), BrightnessLevels[4]);
  page_->SaveProfile();
  Run([&] { return page_->ReloadProfile(); });
  EXPECT_EQ(FrameColor(5), (Bytes{10, 20, 30}));
  EXPECT_EQ(BankColor(kGroup, 5), (Bytes{10, 20, 30}));
}

// A key remapped before a reconnect keeps its light position: the colour painted on it reaches the bank.
TEST_F(KeyboardLightTest, ARemappedKeysPaintedColourReachesTheDeviceAfterAReconnect) {
  for (Reconnect how : {Reconnect::PageRestart, Reconnect::Replug, Reconnect::CableToReceiver}) {
    SCOPED_TRACE(ReconnectName(how));
    const auto keyboard = std::make_shared<devsim::Keyboard>();
    RemapThenComeBack(
        how, [&](bool receiver) { return AttachKeyboard(keyboard, receiver); }, [&] { Build(); },
        [](std::vector<KeyAssignment>& keys) { keys[64].Current = KeyFunction{64, 0x20, 0, 0x05, 0}; }, 170);
    ASSERT_EQ(page_->GetLedPosition(64), 64);
    ApplyMode(20);
    Run([&] {
      page_->PaintCustomLightKey(64);
      return 0;
    });
    EXPECT_EQ(BankColor(kGroup, 64), (Bytes{10, 20, 30}));
  }
}

TEST_F(KeyboardLightTest, FillingInModeTwentyReachesFrameBankAndProfileAndOtherModesSendNothing) {
  ConnectKeyboard();
  ApplyMode(20);
  Run([&] {
    page_->FillCustomLightColor(true);
    return 0;
  });
  EXPECT_EQ(BankColor(kGroup, 100), (Bytes{10, 20, 30}));
  Run([&] {
    page_->FillCustomLightColor(false);
    return 0;
  });
  for (int led : {0, 6, 169}) EXPECT_EQ(FrameColor(led), (Bytes{0, 0, 0})) << led;
  EXPECT_EQ(BankColor(kGroup, 100), (Bytes{0, 0, 0}));
  EXPECT_EQ(page_->Profile().GetLightColorInfo(kGroup, 170)[100].Red, 0);

  ApplyMode(1);
  Run([&] {
    page_->FillCustomLightColor(true);
    page_->PaintCustomLightKey(5);
    page_->LoadCustomLightColors();
    return 0;
  });
  EXPECT_EQ(BankWrites(), 0);
}

TEST_F(KeyboardLightTest, TheUploadScalesByAlphaAndTheReadBackTakesTheBank) {
  ConnectKeyboard();
  ApplyMode(1);
  SetProfileColor(0, {200, 100, 50, 128});
  EXPECT_EQ(Run([&] { return page_->UploadCustomLightColors(); }), HID_CMD_OK);
  EXPECT_EQ(BankColor(kGroup, 0), (Bytes{100, 50, 25}));

  // Read back: the device's colours with the frame's alphas, in the profile too.
  ApplyMode(20);
  const size_t at = 3u * page_->GetLedPosition(3);
  model_->State().SetAreaBytes(Area::Colors, 512 * kGroup + at, {1, 2, 3});
  Run([&] {
    page_->ReadCustomLightColors();
    return 0;
  });
  EXPECT_EQ(FrameColor(3), (Bytes{1, 2, 3}));
  EXPECT_EQ(page_->Profile().GetLightColorInfo(kGroup, 170)[3].Blue, 3);

  // A failed read changes nothing.
  model_->State().SetAreaBytes(Area::Colors, 512 * kGroup + at, {7, 8, 9});
  model_->InjectFault({FaultKind::StatusFF, 0x0A});
  Run([&] {
    page_->ReadCustomLightColors();
    return 0;
  });
  EXPECT_EQ(FrameColor(3), (Bytes{1, 2, 3}));
}

TEST_F(KeyboardLightTest, AGroupPastTheBanksIsRefusedAndAFailedWriteReported) {
  ConnectKeyboard();
  ApplyMode(20);
  LightParams p = page_->GetLightParams();
  p.CustomGroup = 128;  // its offset would wrap into bank 0
  SetParams(p);
  EXPECT_NE(Run([&] { return page_->UploadCustomLightColors(); }), HID_CMD_OK);
  EXPECT_EQ(BankWrites(), 0);

  p.CustomGroup = kGroup;
  SetParams(p);
  model_->InjectFault({FaultKind::StatusFE, 0x0B});
  EXPECT_EQ(Run([&] { return page_->UploadCustomLightColors(); }), HID_CMD_STATUS_FE);
}

TEST_F(KeyboardLightTest, AKeyPressThroughTheListenerLightsItsKey) {
  ConnectKeyboard();
  ApplyMode(7);
  ASSERT_TRUE(page_->OpenListenerInterface(model_->EventPath().c_str(), 1));
  const int slot = page_->GetKeySlotMap().at(64);
  model_->SendEvent(static_cast<USHORT>(0x500 + slot));
  clocktest::WaitUntil([&] { return page_->GetKeyboardLightEngine().Reactive().Fade(64) == 255; });
  EXPECT_EQ(page_->GetKeyboardLightEngine().Reactive().Fade(64), 255);
  page_->CloseListenerInterface(1);
}

}  // namespace
