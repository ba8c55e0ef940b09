// One rule for what a page takes from outside into its light settings, whatever the source: a brightness
// level or speed index (from a device's settings block, a profile file, an imported profile) is clamped
// to 0..4, and a light-mode number that the page's mode values do not hold reads as the first mode.
#include <gtest/gtest.h>
#include <json/json.h>
#include <plat/debug.h>

#include <vector>

#include "KeyboardSettingsBlock.h"
#include "LightEngineState.h"
#include "LightModeValues.h"
#include "MousePadSettingsBlock.h"
#include "MouseSettingsBlock.h"
#include "ProfileImport.h"

namespace {

struct LevelCase {
  int in;      // the byte (or number) as it comes in
  BYTE level;  // the level it reads as
};
const LevelCase kLevels[] = {{0, 0}, {3, 3}, {4, 4}, {5, 4}, {9, 4}, {0xFF, 4}};

const std::vector<int> kValues = {1, 5, 9};

bool LoggedOutOfRange(const plat::DebugCapture& capture) { return capture.Contains("is outside 0..4"); }

TEST(LightLevelTest, ALevelFromADeviceReadsTheSameOnEveryPage) {
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.in);
    plat::DebugCapture capture;
    const auto b = static_cast<BYTE>(c.in);
    // Byte 2 brightness, byte 3 the stored speed (the page's speed is 4 - the level it reads as).
    MouseSettingsBlock mouse;
    mouse.bytes[2] = b;
    mouse.bytes[3] = b;
    EXPECT_EQ(mouse.BrightnessLevel(), c.level);
    EXPECT_EQ(mouse.SpeedLevel(), 4 - c.level);

    BYTE raw[KeyboardSettingsBlock::kSize] = {1, 1, b, b};
    const KeyboardSettingsBlock keyboard = KeyboardSettingsBlock::FromDevice(raw, 0, kValues);
    EXPECT_EQ(keyboard.BrightnessLevel(), c.level);
    EXPECT_EQ(keyboard.SpeedLevel(), 4 - c.level);

    // The mouse pad's block is the headset's as well.
    const MousePadSettingsBlock pad = MousePadSettingsBlock::FromDevice(raw, 0, kValues);
    EXPECT_EQ(pad.bytes[MousePadSettingsBlock::kBrightness], c.level);
    EXPECT_EQ(pad.Speed(), 4 - c.level);
    EXPECT_EQ(LoggedOutOfRange(capture), c.in > 4);
  }
}

TEST(LightLevelTest, ALevelFromAProfileGoesToEveryDeviceAndEngineClamped) {
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.in);
    plat::DebugCapture capture;
    LightParams light{};
    light.LightMode = 1;
    light.Brightness = static_cast<BYTE>(c.in);
    light.Speed = static_cast<BYTE>(c.in);
    const BYTE storedSpeed = static_cast<BYTE>(4 - c.level);

    MouseSettingsBlock mouse;
    mouse.PutLight(light, kValues);
    EXPECT_EQ(mouse.bytes[MouseSettingsBlock::kBrightness], c.level);
    EXPECT_EQ(mouse.bytes[MouseSettingsBlock::kSpeed], storedSpeed);

    KeyboardSettingsBlock keyboard;
    keyboard.PutLight(light, kValues);
    EXPECT_EQ(keyboard.bytes[KeyboardSettingsBlock::kBrightness], c.level);
    EXPECT_EQ(keyboard.bytes[KeyboardSettingsBlock::kSpeed], storedSpeed);

    MousePadSettingsBlock pad;
    pad.SetLight(light);
    const auto padDevice = pad.ToDevice(kValues);
    EXPECT_EQ(padDevice[MousePadSettingsBlock::kBrightness], c.level);
    EXPECT_EQ(padDevice[MousePadSettingsBlock::kSpeed], storedSpeed);
    EXPECT_EQ(LoggedOutOfRange(capture), c.in > 4);

    // The light thread's copy and its speed index.
    AtomicLightParams engine;
    engine.Store(light);
    EXPECT_EQ(engine.Load().Brightness, c.level);
    EXPECT_EQ(engine.Load().Speed, c.level);
    LightEngineState state;
    state.SetSpeed(static_cast<BYTE>(c.in));
    EXPECT_EQ(state.speed.Load(), c.level);
  }
}

TEST(LightLevelTest, AnImportedProfileHasItsLevelsClamped) {
  Json::Value pattern;
  pattern["Device"][0u]["LightInfo"]["Light"] = 2;
  pattern["Device"][0u]["LightInfo"]["Speed"] = 2;
  pattern["Device"][0u]["LightList"][0u]["LEDBrightness"] = 2;
  pattern["Device"][0u]["LightList"][0u]["LEDSpeed"] = 2;
  std::vector<LevelCase> cases(std::begin(kLevels), std::end(kLevels));
  cases.push_back({-3, 0});
  cases.push_back({300, 4});
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.in);
    Json::Value imported;
    imported["profilename"] = "p";
    imported["profileUUID"] = "u";
    Json::Value& entry = imported["Device"][0u];
    entry["LightInfo"]["Light"] = c.in;
    entry["LightInfo"]["Speed"] = c.in;
    entry["LightList"][0u]["LEDBrightness"] = c.in;
    entry["LightList"][0u]["LEDSpeed"] = c.in;
    ASSERT_TRUE(FitImportedProfile(imported, pattern));
    EXPECT_EQ(entry["LightInfo"]["Light"].asInt(), c.level);
    EXPECT_EQ(entry["LightInfo"]["Speed"].asInt(), c.level);
    EXPECT_EQ(entry["LightList"][0u]["LEDBrightness"].asInt(), c.level);
    EXPECT_EQ(entry["LightList"][0u]["LEDSpeed"].asInt(), c.level);
  }
}

TEST(LightModeTest, AModeNumberNoValueHoldsShowsTheFirstModeOnEveryPage) {
  struct Case {
    BYTE number;
    BYTE index;
    bool logged;
  };
  const Case cases[] = {{5, 1, false}, {9, 2, false}, {7, 0, true}, {0, 0, true}, {0xFE, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    plat::DebugCapture capture;
    MouseSettingsBlock mouse;
    mouse.bytes[MouseSettingsBlock::kLightMode] = c.number;
    EXPECT_EQ(mouse.LightModeIndex(kValues), c.index);

    const BYTE raw[KeyboardSettingsBlock::kSize] = {0, c.number};
    // The keyboard's 0xFE says that the device runs a mode the host drives: it stays for the page to keep
    // its own mode.
    const BYTE keyboardIndex = c.number == KeyboardSettingsBlock::kHostDrivenMode ? c.number : c.index;
    EXPECT_EQ(KeyboardSettingsBlock::FromDevice(raw, 0, kValues).bytes[KeyboardSettingsBlock::kLightMode],
              keyboardIndex);
    // The mouse pad's block is the headset's as well; the next upload sends the first mode's number.
    const MousePadSettingsBlock pad = MousePadSettingsBlock::FromDevice(raw, 0, kValues);
    EXPECT_EQ(pad.LightMode(), c.index);
    EXPECT_EQ(pad.ToDevice(kValues)[MousePadSettingsBlock::kLightMode], kValues[c.index]);

    const size_t said = capture.Lines().size();
    const bool keyboardSaid = c.number != KeyboardSettingsBlock::kHostDrivenMode;
    EXPECT_EQ(said, c.logged ? (keyboardSaid ? 3u : 2u) : 0u);
    EXPECT_EQ(capture.Contains("light mode " + std::to_string(c.number)), c.logged);
  }
  // A position is one byte: a value at 256 or beyond is not found.
  std::vector<int> longList(300, 0);
  longList[299] = 7;
  EXPECT_EQ(FindLightModeIndex(longList, 7), -1);
  longList[255] = 7;
  EXPECT_EQ(FindLightModeIndex(longList, 7), 255);
}

}  // namespace
