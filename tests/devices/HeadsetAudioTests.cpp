// The headset's audio through our osConfLib: the start-up with its defaults, the read of the headset's
// audio state, and every user operation (presets, bands, custom equalisers, microphone and monitor,
// magic voice) with what it sends, shows and stores, and with the library failing.
#include <gtest/gtest.h>
#include <plat/windows_version.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "HeadsetPageTestSupport.h"

using namespace headsettest;

namespace {

// The library's failure codes as the tests make them.
constexpr int kFailed = 9;

class HeadsetAudio : public HeadsetPageTest {
 protected:
  // The page built and connected, the library's record cleared.
  void Open() {
    Build();
    Plug();
    Connect();
    page_->StopLightThread();
    TakeCalls();
  }
  // Only the sets, without their results.
  std::vector<std::string> Sets() {
    std::vector<std::string> sets;
    for (const std::string& call : TakeCalls())
      if (call.find(" set ") != std::string::npos) sets.push_back(call.substr(0, call.find(" -> ")));
    return sets;
  }
  std::vector<int> SliderValues() {
    std::vector<int> values;
    for (int i = 0; i < 10; ++i) values.push_back(Voice().GetEqBandValue(i));
    return values;
  }
  void SetSliders(const std::vector<int>& values) {
    for (int i = 0; i < 10; ++i) Voice().SetEqBandValue(i, values[static_cast<size_t>(i)]);
  }
  std::vector<int> StoredBands(const char* key, int index) {
    std::vector<int> bands;
    const Json::Value file = ProfileFile();
    for (const Json::Value& band : file["Device"][0][key][index]) bands.push_back(band["value"].asInt());
    return bands;
  }
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    const Json::Value file = ProfileFile();
    for (const Json::Value& entry : file["Device"][0]["CustomEQNameInfo"]) names.push_back(entry["Name"].asString());
    return names;
  }
  // Saves a custom equaliser under a name, with the sliders at these values.
  int SaveAs(const wchar_t* name, const std::vector<int>& bands) {
    SetSliders(bands);
    Voice().SetCustomEqNameText(name);
    return page_->SaveCustomEq();
  }
  static std::vector<int> Bands(int base) {
    std::vector<int> b;
    for (int i = 0; i < 10; ++i) b.push_back(base + i);
    return b;
  }
  static std::string SliderSets(const std::vector<int>& bands, const char* prefix = "PropertyControl #1 set EQ_Slider") {
    std::string all;
    for (size_t i = 0; i < bands.size(); ++i) all += prefix + std::to_string(i + 1) + " int=" + std::to_string(bands[i]) + ";";
    return all;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + ";";
    return all;
  }
};

// ---- Start-up and the headset's state --------------------------------------------------------------

TEST_F(HeadsetAudio, StartUpGivesTheMissingPropertiesTheirDefaultsAndLeavesTheOthers) {
  AudioLibrary().SetValue(kPlaybackSerial, L"EQ_Slider3", 5);
  const std::pair<int, const wchar_t*> missing[] = {{kPlaybackSerial, L"VirtualSurroundEffectControl"},
                                                    {kPlaybackSerial, L"EQ_Slider7"},
                                                    {kCaptureSerial, L"AAVolumeControl"},
                                                    {kCaptureSerial, L"MagicVoice_Selection"},
                                                    {kCaptureSerial, L"Enable_ENC_LFX"}};
  for (const auto& [serial, name] : missing) AudioLibrary().ClearValue(serial, name);
  Build();
  std::vector<std::string> sets;
  for (const std::string& call : AudioLibrary().Calls())
    if (call.find(" set ") != std::string::npos) sets.push_back(call);
  EXPECT_EQ(sets, (std::vector<std::string>{
                      "PropertyControl #1 set VirtualSurroundEffectControl int=0 second=4,-1,0 -> 0",
                      "PropertyControl #2 set Enable_ENC_LFX int=0 -> 0",
                      "PropertyControl #1 set EQ_Slider7 int=0 -> 0",
                      "PropertyControl #2 set AAVolumeControl float=0 second=0 -> 0",
                      "PropertyControl #2 set MagicVoice_Selection int=0 -> 0",
                  }));
  EXPECT_EQ(Value(kPlaybackSerial, L"EQ_Slider3"), 5);
  EXPECT_EQ(PlaybackEndpoint.KindCode(), 1);
  EXPECT_EQ(CaptureEndpoint.featureFlags & kMagicVoiceFeature, kMagicVoiceFeature);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(page_->GetAudioNotification(), nullptr);  // Vista and later register no notification
}

TEST_F(HeadsetAudio, StartUpStopsWithoutAPlaybackEndpointAndSaysWhenTheLibraryFailsToStart) {
  AudioLibrary().FailCall("ConfLibInit", nullptr, -1, kFailed, 1);
  Build();
  EXPECT_EQ(boxes_, std::vector<std::wstring>{L"ConfLibInit called failed!"});
  // Without a started library nothing is counted: no endpoint, no defaults, no reads.
  for (const std::string& call : AudioLibrary().Calls()) EXPECT_EQ(call.find("PropertyControl"), std::string::npos) << call;
  EXPECT_FALSE(PlaybackEndpoint.IsPresent());

  AudioLibrary().Reset();
  AudioLibrary().ClearEndpoints();
  AudioLibrary().AddEndpoint(1, 2, 1);
  boxes_.clear();
  Build();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(CaptureEndpoint.IsPresent());
  const std::vector<std::string> calls = AudioLibrary().Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "GetDeviceCount flow=0 count=0 -> 0");
}

TEST_F(HeadsetAudio, BeforeVistaTheAudioDeviceNotificationIsRegistered) {
  plat::SetWindowsVersion(5, 1);
  Build();
  EXPECT_NE(page_->GetAudioNotification(), nullptr);
  EXPECT_NE(RegisterWindowMessageW(L"winmm_devicechange"), 0u);
}

TEST_F(HeadsetAudio, TheHeadsetsAudioStateReachesThePage) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, double>> values;  // on the capture endpoint
    std::vector<const wchar_t*> failing;                     // gets that fail
    const char* features;                                    // capture feature reply, or null
    std::vector<std::pair<const wchar_t*, const char16_t*>> raw;  // answers as the library writes them
    HeadsetSystemSetStages expected;                         // starting from the template's settings
    int micInMute, monitorMute;
  } cases[] = {
      {"muted microphone at 0.755", {{L"MuteControl", 1}, {L"VolumeScalarControl", 0.755}}, {}, nullptr, {},
       {0, 1, 5, 0, 0, 75, 0, 50}, 1, 1},
      {"monitor on at 0.3, voice 4 on", {{L"AAMuteControl", 0}, {L"AAVolumeScalarControl", 0.3}, {L"Enable_MAGICVOICE", 1},
                                        {L"MagicVoice_Selection", 3}}, {}, nullptr, {}, {1, 4, 5, 0, 1, 75, 1, 30}, 0, 0},
      {"no monitor: its values stay, magic voice is still read", {{L"AAVolumeScalarControl", 0.3}, {L"MagicVoice_Selection", 2}},
       {L"GetAAMaxVol"}, nullptr, {}, {0, 3, 5, 0, 1, 75, 0, 50}, 0, 1},
      {"magic voice not supported: the switch stays", {{L"Enable_MAGICVOICE", 1}}, {}, "63,0,0,0,2,0,1", {},
       {0, 1, 5, 0, 1, 75, 0, 50}, 0, 1},
      {"a selection out of range leaves the voice", {}, {}, nullptr, {{L"MagicVoice_Selection", u"7"}},
       {0, 1, 5, 0, 1, 75, 0, 50}, 0, 1},
      {"failed gets leave the values", {}, {L"MuteControl", L"VolumeScalarControl"}, nullptr, {}, {0, 1, 5, 0, 1, 75, 0, 50}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioLibrary().Reset();
    ClearAudioEndpoints();
    if (c.features) AudioLibrary().SetFeatureReply(kCaptureSerial, c.features);
    Build();
    Plug();
    for (const auto& [name, value] : c.values) AudioLibrary().SetValue(kCaptureSerial, name, value);
    for (const wchar_t* name : c.failing) AudioLibrary().FailCall("PropertyControl", name, 0, kFailed, -1);
    for (const auto& [name, text] : c.raw)
      AudioLibrary().SetRawReply(name, text, static_cast<int>((std::char_traits<char16_t>::length(text) + 1) * 2));
    page_->ReloadProfile();
    page_->ReadAudioState();
    const HeadsetSystemSetStages s = page_->GetSystemSetStages();
    EXPECT_EQ((std::vector<int>{s.MagicEnable, s.MagicType, s.EqType, s.CustomEqSeletIndex, s.MicInSelect, s.MicInValue,
                                s.MicMoniterSelect, s.MicMoniterValue}),
              (std::vector<int>{c.expected.MagicEnable, c.expected.MagicType, c.expected.EqType, c.expected.CustomEqSeletIndex,
                                c.expected.MicInSelect, c.expected.MicInValue, c.expected.MicMoniterSelect,
                                c.expected.MicMoniterValue}));
    EXPECT_EQ(page_->IsMicInMuted(), c.micInMute);
    EXPECT_EQ(page_->IsMicMonitorMuted(), c.monitorMute);
  }
}

TEST_F(HeadsetAudio, AReplyWithoutATerminatorIsReadOnlyWithinItsBuffer) {
  Build();
  Plug();
  page_->ReloadProfile();
  // "0.5" followed by digits up to the buffer's end and beyond what the page may read.
  std::vector<uint8_t> raw;
  for (char c : std::string("0.5")) raw.insert(raw.end(), {static_cast<uint8_t>(c), 0});
  while (raw.size() < 1024) raw.insert(raw.end(), {'1', 0});
  AudioLibrary().SetRawReply(L"VolumeScalarControl", raw.data(), static_cast<int>(raw.size()));
  page_->ReadAudioState();
  EXPECT_EQ(page_->GetSystemSetStages().MicInValue, 51);
  // Bytes that are no number leave the value.
  const uint8_t junk[] = {'x', 0, 0xFF, 0xFF};
  AudioLibrary().SetRawReply(L"VolumeScalarControl", junk, sizeof(junk));
  page_->ReadAudioState();
  EXPECT_EQ(page_->GetSystemSetStages().MicInValue, 51);
}

// ---- Equaliser --------------------------------------------------------------------------------------------

TEST_F(HeadsetAudio, APresetSendsItsBandsAndIsStored) {
  Open();
  page_->SelectEqPreset(2);
  const std::vector<int> preset2{7, 11, 6, -3, -11, -1, 6, 13, 6, 13};
  EXPECT_EQ(Joined(Sets()), "PropertyControl #1 set Enable_EQ_GFX int=1;" + SliderSets(preset2));
  EXPECT_EQ(SliderValues(), preset2);
  EXPECT_EQ(page_->GetBandList(), preset2);
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 2);
  EXPECT_EQ(StoredBands("EQHzValueInfo", 2), preset2);
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_2")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(L"7241_eq_option_5")->IsSelected());

  page_->SelectEqPreset(5);
  EXPECT_EQ(Joined(Sets()), "PropertyControl #1 set Enable_EQ_GFX int=1;" + SliderSets(std::vector<int>(10, 0)));
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 5);

  // 0 and numbers above 13 change nothing.
  for (int n : {0, 14, -1}) {
    page_->SelectEqPreset(n);
    EXPECT_TRUE(Sets().empty()) << n;
    EXPECT_EQ(page_->GetSystemSetStages().EqType, 5) << n;
  }
}

TEST_F(HeadsetAudio, TheCustomOptionWithoutACustomEqualiserKeepsTheStoredType) {
  Open();
  page_->SelectEqPreset(13);
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_13")->IsSelected());
  EXPECT_TRUE(Find<CControlUI>(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(page_->GetSystemSetStages().EqType, 13);
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 5);
  EXPECT_TRUE(Sets().empty());
}

TEST_F(HeadsetAudio, MovingABandSwitchesToTheCustomEqualiserAndSendsOnlyThatBand) {
  Open();
  page_->SelectEqPreset(3);
  TakeCalls();
  Voice().SetEqBandValue(3, -7);
  page_->SetEqBand(3);
  EXPECT_EQ(Sets(), std::vector<std::string>{"PropertyControl #1 set EQ_Slider4 int=-7"});
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_13")->IsSelected());
  EXPECT_EQ(Voice().GetCustomEqIndex(), -1);
  EXPECT_EQ(Value(kPlaybackSerial, L"EQ_Slider4"), -7);
  // Nothing is stored: the profile still holds the preset.
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 3);
  page_->ReloadProfile();
  page_->RefreshControls();
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_3")->IsSelected());
  EXPECT_EQ(Voice().GetEqBandValue(3), -3);
  // Bands outside the ten are ignored.
  page_->SetEqBand(10);
  page_->SetEqBand(-1);
  EXPECT_TRUE(Sets().empty());
}

TEST_F(HeadsetAudio, CustomEqualisersAreSavedUnderNewNamesOrOverTheSelectedOne) {
  Open();
  ASSERT_EQ(SaveAs(L"Bass", Bands(0)), 1);
  ASSERT_EQ(SaveAs(L"Voice", Bands(10)), 1);
  ASSERT_EQ(SaveAs(L"Späť", Bands(-5)), 1);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Bass", "Voice", "Späť"}));
  EXPECT_EQ(Voice().GetCustomEqIndex(), 2);
  EXPECT_EQ(Voice().GetCustomEqNameText(), CDuiString(L""));
  EXPECT_EQ(StoredSettings()["CustomEqSeletIndex"].asInt(), 2);
  EXPECT_EQ(StoredBands("CustomEQHzValueInfo", 1), Bands(10));
  EXPECT_TRUE(Sets().empty());  // the sliders reached the headset already

  // A name that differs only in case exists already.
  EXPECT_EQ(SaveAs(L"VOICE", Bands(3)), 0);
  EXPECT_EQ(Voice().GetCustomEqCount(), 3);
  // An empty name overwrites the selected one.
  Voice().SelectCustomEq(2);
  EXPECT_EQ(SaveAs(L"", Bands(-20)), 1);
  EXPECT_EQ(StoredBands("CustomEQHzValueInfo", 2), Bands(-20));
  EXPECT_EQ(StoredNames().size(), 3u);
  // ... and without a selection nothing is saved.
  Voice().SelectCustomEq(-1);
  EXPECT_EQ(SaveAs(L"", Bands(-24)), -1);
  EXPECT_EQ(StoredBands("CustomEQHzValueInfo", 2), Bands(-20));

  // The reopened profile shows the names, the selection and its bands.
  page_->ReloadProfile();
  page_->RefreshControls();
  EXPECT_EQ(Voice().GetCustomEqCount(), 3);
  EXPECT_EQ(Voice().GetCustomEqName(2), CDuiString(L"Späť"));
}

TEST_F(HeadsetAudio, TheTwentyFirstCustomEqualiserIsRefused) {
  Open();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(SaveAs((L"eq " + std::to_wstring(i)).c_str(), Bands(i - 10)), 1) << i;
  EXPECT_EQ(SaveAs(L"one more", Bands(0)), -1);
  EXPECT_EQ(Voice().GetCustomEqCount(), 20);
  EXPECT_EQ(StoredNames().size(), 20u);
}

TEST_F(HeadsetAudio, DeletingACustomEqualiserKeepsTheOthersWithTheirValues) {
  Open();
  SaveAs(L"A", Bands(0));
  SaveAs(L"B", Bands(10));
  SaveAs(L"C", Bands(-20));
  Voice().SelectCustomEq(0);
  page_->DeleteCustomEq();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(StoredBands("CustomEQHzValueInfo", 0), Bands(10));
  EXPECT_EQ(StoredBands("CustomEQHzValueInfo", 1), Bands(-20));
  EXPECT_EQ(Voice().GetCustomEqIndex(), 0);
  EXPECT_EQ(SliderValues(), Bands(10));
  EXPECT_TRUE(Sets().empty());

  // Nothing selected: nothing happens.
  Voice().SelectCustomEq(-1);
  page_->DeleteCustomEq();
  EXPECT_EQ(StoredNames().size(), 2u);

  // The last one gone: no names, and the panel back at preset 1.
  for (int i = 0; i < 2; ++i) {
    Voice().SelectCustomEq(0);
    page_->DeleteCustomEq();
  }
  EXPECT_TRUE(ProfileFile()["Device"][0]["CustomEQNameInfo"].isNull());
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 1);
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_1")->IsSelected());
  EXPECT_FALSE(Find<CControlUI>(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(SliderValues(), (std::vector<int>{7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));
}

TEST_F(HeadsetAudio, ChoosingACustomEqualiserSendsItsBands) {
  Open();
  SaveAs(L"A", Bands(0));
  SaveAs(L"B", Bands(-9));
  TakeCalls();
  Voice().SelectCustomEq(0);
  page_->ApplyCustomEq();
  EXPECT_EQ(Joined(Sets()), "PropertyControl #1 set Enable_EQ_GFX int=1;" + SliderSets(Bands(0)));
  EXPECT_EQ(SliderValues(), Bands(0));
  EXPECT_EQ(StoredSettings()["CustomEqSeletIndex"].asInt(), 0);
  // Choosing the custom option now applies the selected one.
  page_->SelectEqPreset(13);
  EXPECT_EQ(Joined(Sets()), "PropertyControl #1 set Enable_EQ_GFX int=1;" + SliderSets(Bands(0)));
  EXPECT_EQ(StoredSettings()["EqType"].asInt(), 13);
  page_->ReloadProfile();
  EXPECT_EQ(page_->GetBandList(), Bands(0));
}

TEST_F(HeadsetAudio, AStoredCustomIndexThatNamesNoEqualiserSelectsNone) {
  Open();
  SaveAs(L"A", Bands(4));
  page_->SelectEqPreset(13);
  HeadsetSystemSetStages s = page_->GetSystemSetStages();
  s.CustomEqSeletIndex = 7;
  page_->Profile().SetSystemSetStages(s);
  page_->SaveProfile();
  page_->ReloadProfile();
  page_->RefreshControls();
  EXPECT_EQ(Voice().GetCustomEqIndex(), -1);
  EXPECT_EQ(page_->GetBandList(), std::vector<int>(10, 0));
  // A negative one as well.
  s.CustomEqSeletIndex = -3;
  page_->Profile().SetSystemSetStages(s);
  page_->SaveProfile();
  page_->ReloadProfile();
  page_->RefreshControls();
  EXPECT_EQ(Voice().GetCustomEqIndex(), -1);
}

// ---- Microphone and monitor ----------------------------------------------------------------------------

TEST_F(HeadsetAudio, LevelsReachTheHeadsetAsScalarsAndAFailedSetPutsTheSliderBack) {
  struct Case {
    const wchar_t* slider;
    void (*set)(CMoraventHS7241Device&);
    const char* expectedSet;
    const wchar_t* property;
    const char* key;
    int (*field)(const HeadsetSystemSetStages&);
  } cases[] = {
      {L"7241_MicIn_slider", [](CMoraventHS7241Device& p) { p.SetMicInVolume(); },
       "PropertyControl #2 set VolumeScalarControl float=0.6 second=-1", L"VolumeScalarControl", "MicInValue",
       [](const HeadsetSystemSetStages& s) { return s.MicInValue; }},
      {L"7241_MicMoniter_slider", [](CMoraventHS7241Device& p) { p.SetMicMonitorVolume(); },
       "PropertyControl #2 set AAVolumeScalarControl float=0.6 second=0", L"AAVolumeScalarControl", "MicMoniterValue",
       [](const HeadsetSystemSetStages& s) { return s.MicMoniterValue; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    Open();
    Find<CProgressUI>(c.slider)->SetValue(60);
    c.set(*page_);
    EXPECT_EQ(Sets(), std::vector<std::string>{c.expectedSet});
    EXPECT_EQ(StoredSettings()[c.key].asInt(), 60);
    EXPECT_NEAR(Value(kCaptureSerial, c.property), 0.6, 1e-6);

    // The set fails: the level the headset has stays, in the page, the profile and the slider.
    page_->ReadAudioState();
    ASSERT_EQ(c.field(page_->GetSystemSetStages()), 60);
    AudioLibrary().FailCall("PropertyControl", c.property, 1, kFailed, 1);
    Find<CProgressUI>(c.slider)->SetValue(20);
    c.set(*page_);
    EXPECT_EQ(c.field(page_->GetSystemSetStages()), 60);
    EXPECT_EQ(StoredSettings()[c.key].asInt(), 60);
    EXPECT_EQ(Find<CProgressUI>(c.slider)->GetValue(), 60);
    EXPECT_NEAR(Value(kCaptureSerial, c.property), 0.6, 1e-6);
  }
}

TEST_F(HeadsetAudio, MuteSwitchesFollowTheHeadsetAndAFailedSetPutsTheSwitchBack) {
  struct Case {
    const wchar_t* option;
    void (*toggle)(CMoraventHS7241Device&);
    const wchar_t* property;
    const char* key;
    int (*muted)(const CMoraventHS7241Device&);
  } cases[] = {
      {L"7241_MicIn_option", [](CMoraventHS7241Device& p) { p.ToggleMicInMute(); }, L"MuteControl", "MicInSelect",
       [](const CMoraventHS7241Device& p) { return p.IsMicInMuted(); }},
      {L"7241_MicMoniter_option", [](CMoraventHS7241Device& p) { p.ToggleMicMonitorMute(); }, L"AAMuteControl", "MicMoniterSelect",
       [](const CMoraventHS7241Device& p) { return p.IsMicMonitorMuted(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    Open();
    const int startMuted = c.muted(*page_);
    c.toggle(*page_);
    EXPECT_EQ(c.muted(*page_), 1 - startMuted);
    EXPECT_EQ(Value(kCaptureSerial, c.property), 1 - startMuted);
    EXPECT_EQ(StoredSettings()[c.key].asInt(), startMuted);
    EXPECT_EQ(Find<COptionUI>(c.option)->IsSelected(), startMuted == 1);

    AudioLibrary().FailCall("PropertyControl", c.property, 1, kFailed, 1);
    c.toggle(*page_);
    EXPECT_EQ(c.muted(*page_), 1 - startMuted);
    EXPECT_EQ(Find<COptionUI>(c.option)->IsSelected(), startMuted == 1);
    EXPECT_EQ(StoredSettings()[c.key].asInt(), startMuted);
  }
}

// ---- Magic voice -----------------------------------------------------------------------------------------

TEST_F(HeadsetAudio, MagicVoiceOnSwitchesTheEchoOffAndAVoiceIsSentAsItsIndex) {
  Open();
  Find<COptionUI>(L"magic_enable_option")->Selected(true, false);
  page_->ToggleMagicVoice();
  EXPECT_EQ(Sets(), (std::vector<std::string>{"PropertyControl #2 set Enable_MAGICVOICE int=1",
                                              "PropertyControl #2 set Enable_MICECHO int=0"}));
  EXPECT_TRUE(Find<CControlUI>(L"magic_option_layout")->IsEnabled());
  EXPECT_EQ(StoredSettings()["MagicEnable"].asInt(), 1);
  Find<COptionUI>(L"magic_enable_option")->Selected(false, false);
  page_->ToggleMagicVoice();
  EXPECT_EQ(Sets(), std::vector<std::string>{"PropertyControl #2 set Enable_MAGICVOICE int=0"});
  EXPECT_FALSE(Find<CControlUI>(L"magic_option_layout")->IsEnabled());

  page_->SelectMagicVoice(4);
  EXPECT_EQ(Sets(), std::vector<std::string>{"PropertyControl #2 set MagicVoice_Selection int=3"});
  EXPECT_EQ(StoredSettings()["MagicType"].asInt(), 4);
  EXPECT_TRUE(Find<COptionUI>(L"magic_option_4")->IsSelected());
  // Numbers that name no voice change nothing.
  for (int n : {0, 5, -2}) {
    page_->SelectMagicVoice(n);
    EXPECT_TRUE(Sets().empty()) << n;
    EXPECT_EQ(StoredSettings()["MagicType"].asInt(), 4) << n;
  }
  // The library's answers to these sets are not needed to store them.
  AudioLibrary().FailCall("PropertyControl", L"MagicVoice_Selection", 1, kFailed, 1);
  page_->SelectMagicVoice(2);
  EXPECT_EQ(StoredSettings()["MagicType"].asInt(), 2);
}

TEST_F(HeadsetAudio, WithoutTheLibraryTheVolumesStoreNothingAndTheOthersStillStore) {
  Open();
  const ConfLibEntryPoints saved = ConfLib();
  ConfLib() = ConfLibEntryPoints{};
  Find<CProgressUI>(L"7241_MicIn_slider")->SetValue(10);
  page_->SetMicInVolume();
  page_->ToggleMicInMute();
  page_->SelectEqPreset(4);
  page_->SelectMagicVoice(3);
  ConfLib() = saved;
  const Json::Value s = StoredSettings();
  EXPECT_EQ(s["MicInValue"].asInt(), 75);
  EXPECT_EQ(s["MicInSelect"].asInt(), 1);
  EXPECT_EQ(s["EqType"].asInt(), 4);
  EXPECT_EQ(s["MagicType"].asInt(), 3);
  EXPECT_EQ(AudioLibrary().CallCount(), 0);
}

}  // namespace
