// The headset's binding to osConfLib: where the library is loaded from, which endpoints are chosen, how
// the feature answer is read, and how a get's answer is read from its buffer.
#include <gtest/gtest.h>
#include <plat/dialogs.h>
#include <plat/windows_version.h>

#include <cstring>
#include <string>
#include <vector>

#include "HeadsetAudioBinding.h"
#include "HeadsetPageTestSupport.h"

namespace {

using headsettest::AudioLibrary;

class AudioBindingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AudioLibrary().ok());
    AudioLibrary().Reset();
    ClearAudioEndpoints();
    plat::ResetWindowsVersion();
    ASSERT_EQ(LoadConfLib(), 1);
  }
  void TearDown() override { plat::ResetWindowsVersion(); }
  // The library with these endpoints (flow, kind, state), initialised and listed.
  void Endpoints(const std::vector<std::array<int, 3>>& endpoints) {
    AudioLibrary().ClearEndpoints();
    for (const auto& e : endpoints) AudioLibrary().AddEndpoint(e[0], e[1], e[2]);
    ASSERT_EQ(CallConfLibInit(), 0);
    ASSERT_EQ(CallCreateDeviceList(), 0);
  }

  std::vector<std::wstring> boxes_;
  plat::ScopedDialogResponder responder_{[this](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    boxes_.push_back(request.text);
    return plat::DialogAnswer{};
  }};
};

TEST_F(AudioBindingTest, TheLibraryComesFromTheVistaFolderFromWindows6AndTheXpFolderBefore) {
  struct Case {
    DWORD major, minor;
    int vista;
  } cases[] = {{6, 1, 1}, {6, 0, 1}, {10, 0, 1}, {5, 2, 0}, {5, 1, 0}, {4, 9, 0}};
  for (const Case& c : cases) {
    plat::SetWindowsVersion(c.major, c.minor);
    EXPECT_EQ(IsVistaOrLater(), c.vista) << c.major << "." << c.minor;
  }
  const std::wstring vista = ConfLibPath(true), xp = ConfLibPath(false);
  EXPECT_EQ(vista.substr(vista.size() - 27), L"SDK/x86/vista/osConfLib.dll");
  EXPECT_EQ(xp.substr(xp.size() - 24), L"SDK/x86/xp/osConfLib.dll");
  EXPECT_EQ(vista.substr(0, vista.size() - 27), xp.substr(0, xp.size() - 24));
  EXPECT_EQ(vista[vista.size() - 28], L'\\');  // the program's folder, cut after its last backslash
}

TEST_F(AudioBindingTest, EveryExportIsResolvedByName) {
  const ConfLibEntryPoints& lib = ConfLib();
  for (const void* entry : {reinterpret_cast<const void*>(lib.ConfLibInit), reinterpret_cast<const void*>(lib.GetDeviceById),
                            reinterpret_cast<const void*>(lib.PropertyControl),
                            reinterpret_cast<const void*>(lib.RegisterCallbackFunction),
                            reinterpret_cast<const void*>(lib.GetDeviceCount), reinterpret_cast<const void*>(lib.CreateDeviceList),
                            reinterpret_cast<const void*>(lib.ConfLibUnInit), reinterpret_cast<const void*>(lib.ShowAsioPanel),
                            reinterpret_cast<const void*>(lib.PlayTestSound), reinterpret_cast<const void*>(lib.StopTestSound),
                            reinterpret_cast<const void*>(lib.CloseTestSound)})
    EXPECT_NE(entry, nullptr);
}

TEST_F(AudioBindingTest, EndpointsArePickedByKindAndState) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> endpoints;  // flow, kind, state in list order
    int playbackKind, captureKind, captureState;
  } cases[] = {
      {"kinds 4 and 7 active: 7 wins", {{0, 4, 1}, {0, 7, 1}, {1, 2, 1}}, 7, 2, 1},
      {"an inactive kind 1 is skipped", {{0, 1, 0}, {0, 12, 1}, {1, 2, 1}}, 12, 2, 1},
      {"kind 1 before all others", {{0, 4, 1}, {0, 12, 1}, {0, 1, 1}, {1, 2, 1}}, 1, 2, 1},
      {"the first capture of kind 2, whatever its state", {{0, 1, 1}, {1, 3, 1}, {1, 2, 4}, {1, 2, 1}}, 1, 2, 4},
      {"nothing usable: both records stay empty", {{0, 1, 2}, {0, 5, 1}, {1, 3, 1}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAudioEndpoints();
    Endpoints(c.endpoints);
    ChooseAudioEndpoints();
    EXPECT_EQ(PlaybackEndpoint.KindCode(), c.playbackKind);
    EXPECT_EQ(CaptureEndpoint.KindCode(), c.captureKind);
    EXPECT_EQ(CaptureEndpoint.StateCode(), c.captureState);
  }
}

TEST_F(AudioBindingTest, ARecordKeepsItsEndpointWhenALaterChoiceFindsNone) {
  Endpoints({{0, 7, 1}, {1, 2, 1}});
  ChooseAudioEndpoints();
  const AudioEndpoint playback = PlaybackEndpoint;
  ASSERT_EQ(playback.KindCode(), 7);
  Endpoints({{0, 7, 2}, {1, 2, 1}});  // the playback endpoint went inactive
  ChooseAudioEndpoints();
  EXPECT_EQ(std::memcmp(&PlaybackEndpoint.identity, &playback.identity, sizeof(OsConfIdentity)), 0);
}

TEST_F(AudioBindingTest, FeatureItemsZeroFourAndSixAreKept) {
  struct Case {
    const char* reply;
    int flags, item4, item6;
    bool box;
  } cases[] = {
      {"131135,0,0,0,2,0,1", 131135, 2, 1, false},
      {"9,,2,3,4,5,6,7", 9, 5, 7, false},  // an empty item between two commas is no item
      {",,1,2,3,4,5,6,7,8", 1, 5, 7, false},
      {"1,2,3,4,5,6", 0, 0, 0, true},  // fewer than seven items: the record is left as it was
      {"", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ClearAudioEndpoints();
    Endpoints({{0, 1, 1}, {1, 2, 1}});
    AudioLibrary().SetFeatureReply(2, c.reply);
    boxes_.clear();
    ChooseAudioEndpoints();
    EXPECT_EQ(CaptureEndpoint.featureFlags, c.flags);
    EXPECT_EQ(CaptureEndpoint.featureItem4, c.item4);
    EXPECT_EQ(CaptureEndpoint.featureItem6, c.item6);
    EXPECT_EQ(boxes_, c.box ? std::vector<std::wstring>{L"UpdateAPOAvailable failed!"} : std::vector<std::wstring>{});
  }
}

TEST_F(AudioBindingTest, SplitTextDropsEveryRunOfDelimiters) {
  EXPECT_EQ(SplitText(L"9,,2;3", L",;"), (std::vector<std::wstring>{L"9", L"2", L"3"}));
  EXPECT_EQ(SplitText(L",,,", L","), std::vector<std::wstring>{});
  EXPECT_EQ(SplitText(L"abc", L","), std::vector<std::wstring>{L"abc"});
  EXPECT_EQ(SplitText(L"", L","), std::vector<std::wstring>{});
}

TEST_F(AudioBindingTest, AReplyIsReadWithinItsBufferAndEndsAtItsLastUnitAtTheLatest) {
  // A reply that fills the whole buffer without a terminator.
  AudioValueBuffer buffer;
  for (size_t i = 0; i < buffer.size(); i += 2) {
    buffer[i] = '7';
    buffer[i + 1] = 0;
  }
  const std::wstring text = AudioReplyText(buffer.data(), buffer.size());
  EXPECT_EQ(text.size(), buffer.size() / 2 - 1);
  // Stray bytes after the terminator are not read; an odd trailing byte is no unit.
  const uint8_t stray[] = {'4', 0, '2', 0, 0, 0, 'x', 0, 'y'};
  uint8_t copy[sizeof(stray)];
  std::memcpy(copy, stray, sizeof(stray));
  EXPECT_EQ(AudioReplyText(copy, sizeof(copy)), L"42");
  EXPECT_EQ(AudioReplyText(nullptr, 8), L"");
}

TEST_F(AudioBindingTest, NumbersAndLevelsOfReplies) {
  int32_t i = 0;
  double f = 0;
  EXPECT_TRUE(ParseAudioInt(L"-12", i));
  EXPECT_EQ(i, -12);
  for (const wchar_t* bad : {L"", L"1x", L"x", L"99999999999"}) EXPECT_FALSE(ParseAudioInt(bad, i)) << bad;
  EXPECT_TRUE(ParseAudioFloat(L"0.755", f));
  for (const wchar_t* bad : {L"", L"nan", L"inf", L"0.5 kg"}) EXPECT_FALSE(ParseAudioFloat(bad, f)) << bad;
  struct Level {
    double scalar;
    int level;
  } levels[] = {{0.755, 75}, {0.29, 29}, {0.999999, 99}, {1.0, 100}, {0.0, 0}, {0.004, 0}};
  for (const Level& l : levels) EXPECT_EQ(ScalarToLevel(l.scalar), l.level) << l.scalar;
}

TEST_F(AudioBindingTest, CallsOfAMissingLibraryFailWithoutBeingMade) {
  const ConfLibEntryPoints saved = ConfLib();
  ConfLib() = ConfLibEntryPoints{};
  AudioLibrary().ClearCalls();
  void* first = nullptr;
  EXPECT_EQ(CallConfLibInit(), kConfLibMissing);
  EXPECT_EQ(CallCreateDeviceList(), kConfLibMissing);
  EXPECT_EQ(AudioEndpointCount(0), 0);
  OsConfIdentity identity;
  EXPECT_FALSE(AudioEndpointAt(0, 0, identity));
  EXPECT_EQ(AudioPropertyControl(PlaybackEndpoint, L"EQ_Slider1", &first, nullptr, 0), kConfLibMissing);
  EXPECT_EQ(AudioLibrary().CallCount(), 0);
  ConfLib() = saved;
}

}  // namespace
