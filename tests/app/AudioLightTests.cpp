// Audio-reactive lighting: the band levels fed to the pages, the audio style record as AudioFile.json keeps
// it, and the main window in this process talking to a stand-in helper window (style block, commands) and
// taking the helper's copy-data blocks into the first keyboard page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <plat/clock.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_dir.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <fstream>
#include <memory>
#include <thread>

#include "AppGlobals.h"
#include "AppTestSupport.h"
#include "AudioBandLevels.h"
#include "AudioLightGroups.h"
#include "JsonFile.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "Periconf.h"
#include "WindowMessages.h"
#include "devsim/devsim.h"

extern char** environ;

namespace {

using namespace DuiLib;

TEST(AudioBandLevels, DeltasBandsAndTheEveryThirdBlockFeed) {
  AudioBandLevels bands;
  AudioBandLevels::Spectrum block{};
  // Bins 0..3 make band 0, bin 4 is never used, bins 5..8 make band 1.
  block[0] = -40, block[1] = 40, block[2] = 0, block[3] = 0, block[4] = 1000, block[5] = 8;
  bands.TakeSpectrum(block.data());
  EXPECT_FALSE(bands.UpdateKeyboard());
  EXPECT_EQ(bands.KeyboardInput()[0], 20);  // (0 + 80) / 4: the first block's deltas are its magnitudes
  EXPECT_EQ(bands.KeyboardInput()[1], 2);

  // A constant spectrum: the deltas are 0 and each level keeps a quarter; a page is due on the third block.
  const std::vector<std::pair<bool, int32_t>> expected = {{false, 5}, {true, 1}, {false, 0}, {false, 0}, {true, 0}};
  for (size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    bands.TakeSpectrum(block.data());
    EXPECT_EQ(bands.UpdateKeyboard(), expected[n].first);
    EXPECT_EQ(bands.KeyboardInput()[0], expected[n].second);
  }
  // Only 25 keyboard bands reach the page; the rest is zero.
  for (size_t i = AudioBandLevels::kKeyboardBands; i < AudioBandLevels::kSpectrumValues; ++i)
    ASSERT_EQ(bands.KeyboardInput()[i], 0) << i;

  // Extreme values neither overflow the delta nor the sum.
  block.fill(0);
  block[0] = INT32_MIN, block[1] = INT32_MAX, block[2] = INT32_MIN, block[3] = INT32_MAX;
  AudioBandLevels extreme;
  extreme.TakeSpectrum(block.data());
  extreme.UpdateMouse();
  EXPECT_EQ(extreme.MouseInput()[0], INT32_MAX);
}

TEST(AudioLightGroups, TheFileRecordIsReadSafelyAndWrittenWhole) {
  struct Case {
    const char* name;
    const char* info;  // the "AudioLightInfo" object
    int selected, red0, green0;
    const wchar_t* name1;
  };
  const Case cases[] = {
      {"as written", R"({"nAudioStyle":2,"nStyleR0":3,"nStyleG0":9,"nStyleName1":"\u7ea2"})", 2, 3, 9, L"\u7ea2"},
      {"wrong types read as defaults", R"({"nAudioStyle":"2","nStyleR0":[3],"nStyleG0":true,"nStyleName1":5})", 0, 0, 0, L""},
      {"out of range is clamped", R"({"nAudioStyle":7,"nStyleR0":-4,"nStyleG0":4294967305})", 3, 0, 9, L""},
      {"missing object", "null", 0, 0, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value device(Json::objectValue);
    device["AudioLightInfo"] = CJsonFile::ParseJsonText(c.info);
    const AudioLightGroups groups = AudioLightGroups::FromDevice(device);
    EXPECT_EQ(groups.selected, c.selected);
    EXPECT_EQ(groups.colour[0][0], c.red0);
    EXPECT_EQ(groups.colour[0][1], c.green0);
    EXPECT_STREQ(groups.name[0].GetData(), c.name1);
  }

  AudioLightGroups groups;
  groups.selected = 1;
  groups.name[3] = L"\u7b2c\u56db\u7ec4";
  groups.colour[1] = {3, 0, 7};
  const Json::Value info = groups.ToAudioLightInfo();
  EXPECT_EQ(info.size(), 17u);
  Json::Value device(Json::objectValue);
  device["AudioLightInfo"] = info;
  const AudioLightGroups back = AudioLightGroups::FromDevice(device);
  EXPECT_EQ(back.selected, 1);
  EXPECT_STREQ(back.name[3].GetData(), L"\u7b2c\u56db\u7ec4");
  EXPECT_EQ(back.colour[1], groups.colour[1]);

  // Levels (3, 0, 7) go out as 3, 1, 7 and 28 zero bytes.
  AudioStyleBlock expected{};
  expected[0] = 3, expected[4] = 1, expected[8] = 7;
  EXPECT_EQ(BuildAudioStyleBlock(groups), expected);
}

// The helper's window as the main window looks it up, writing down what it receives.
struct HelperStandIn {
  std::vector<std::vector<uint8_t>> styleBlocks;
  std::vector<WPARAM> commands;
  apptest::Handler handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
    if (msg == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
      if (data->dwData == COPYDATA_AUDIO_STYLE) {
        const auto* bytes = static_cast<const uint8_t*>(data->lpData);
        styleBlocks.emplace_back(bytes, bytes + data->cbData);
      }
      *result = 1;
      return true;
    }
    if (msg == WM_AUDIO_HELPER_COMMAND_MSG) {
      commands.push_back(w);
      *result = 0;
      return true;
    }
    return false;
  };
  HWND hwnd = apptest::MakeWindow(&handler, L"KORVA-R512ZedarAUDIORECORD", L"KORVA-R512ZedarAudioRecord");
  ~HelperStandIn() { DestroyWindow(hwnd); }
};

// A helper window on a thread of its own that takes none of its messages until it is told to answer: what
// the main window sends it waits meanwhile. It writes down what it received, in order.
class SilentHelper {
 public:
  SilentHelper() : thread_([this] { Run(); }) { created_.get_future().wait(); }
  ~SilentHelper() {
    Answer();
    quit_ = true;
    thread_.join();
  }
  void Answer() {
    if (!answering_.exchange(true)) answer_.set_value();
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

 private:
  void Run() {
    apptest::Handler handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
      std::string what;
      if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        const auto* bytes = static_cast<const uint8_t*>(data->lpData);
        if (data->dwData == COPYDATA_AUDIO_STYLE && data->cbData == 40)
          what = "style " + std::to_string(bytes[0]) + "," + std::to_string(bytes[4]) + "," + std::to_string(bytes[8]);
      } else if (msg == WM_AUDIO_HELPER_COMMAND_MSG) {
        what = std::to_string(w) + ":" + std::to_string(l);
      } else {
        return false;
      }
      std::lock_guard<std::mutex> hold(lock_);
      received_.push_back(what);
      *result = 1;
      return true;
    };
    HWND hwnd = apptest::MakeWindow(&handler, L"KORVA-R512ZedarAUDIORECORD", L"KORVA-R512ZedarAudioRecord");
    created_.set_value();
    answer_.get_future().wait();
    apptest::PumpUntil([this] { return quit_.load(); });
    DestroyWindow(hwnd);
  }

  std::promise<void> created_, answer_;
  std::atomic<bool> answering_{false}, quit_{false};
  std::mutex lock_;
  std::vector<std::string> received_;
  std::thread thread_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AudioMainWndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    RegisterWindowMessages();
    SetupSkinResources();
  }
  void SetUp() override {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    if (withStandIn_) helper_ = std::make_unique<HelperStandIn>();
    window_ = new CMainWnd;
    ASSERT_NE(window_->Create(nullptr, L"KORVA-R512Zedar", 0x96CA0000, 0, 0, 0, 800, 572), nullptr);
    hwnd_ = window_->GetHWND();
    // The window's start-up runs from its first messages.
    ASSERT_TRUE(apptest::PumpUntil([&] { return window_->WorkerThread(CMainWnd::kDiscoverySlot) != nullptr; }));
    ASSERT_FALSE(window_->KeyboardPages().empty());
  }
  void TearDown() override {
    if (keyboardModel_ != nullptr) window_->KeyboardPages()[0]->GetCommandChannel().CloseDevices();
    apptest::EndMainWindow(window_, hwnd_);
    helper_.reset();
    clock_.reset();
  }
  void SendBlock(ULONG_PTR code, const void* data, DWORD bytes) {
    COPYDATASTRUCT block{code, bytes, const_cast<void*>(data)};
    SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
  }
  // The keyboard's command channel open on a simulated keyboard, as its attach leaves it.
  void OpenKeyboard() {
    keyboardModel_ = devsim::AttachWiredKeyboard();
    ASSERT_TRUE(window_->KeyboardPages()[0]->GetCommandChannel().OpenDevice(keyboardModel_->CommandPath().c_str(), 1));
  }
  KeyboardLightEngine& KeyboardEngine() {
    return dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages()[0])->GetKeyboardLightEngine();
  }

  // A light mode picked on the keyboard's page, as its light panel has it taken.
  void PickKeyboardMode(BYTE mode) {
    auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages()[0]);
    LightParams p = keyboard->GetLightParams();
    p.LightMode = mode;
    keyboard->Profile().SetLightInfo(p);
    keyboard->ApplyLightSettings();
  }

  void AttachKeyboardRow() {
    HidInterfaceRecord row;
    row.interfaceType = 1;
    row.attached = 1;
    window_->AddInterfaceRow(row);
  }

  bool withStandIn_ = true;
  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  std::unique_ptr<HelperStandIn> helper_;
  std::unique_ptr<devsim::KeyboardModel> keyboardModel_;
  CMainWnd* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(AudioMainWndTest, StartUpCopiesTheDefaultsAndSendsTheStyleAndTheWayOutStopsTheHelper) {
  ASSERT_TRUE(apptest::PumpUntil([&] { return !helper_->styleBlocks.empty(); }));
  // The shipped style: group 1 blue (0, 0, 9), its green sent as 1.
  ASSERT_EQ(helper_->styleBlocks.size(), 1u);
  std::vector<uint8_t> expected(40, 0);
  expected[4] = 1, expected[8] = 9;
  EXPECT_EQ(helper_->styleBlocks[0], expected);
  const CDuiString userFile = window_->GetUserDataDir() + L"AudioFile.json";
  EXPECT_TRUE(CJsonFile::ReadJsonFile(userFile)["Device"]["AudioLightInfo"].isObject());

  // A saved choice goes into the user file; other root members stay.
  Json::Value doc = CJsonFile::ReadJsonFile(userFile);
  doc["Other"] = 5;
  ASSERT_EQ(CJsonFile::WriteJsonFile(userFile, doc), 0);
  AudioLightGroups groups = window_->LoadAudioLightInfo();
  groups.selected = 3;
  groups.colour[3] = {1, 2, 3};
  window_->SaveAudioLightInfo(groups);
  window_->SaveAudioFile();
  doc = CJsonFile::ReadJsonFile(userFile);
  EXPECT_EQ(doc["Other"].asInt(), 5);
  EXPECT_EQ(doc["Device"]["AudioLightInfo"]["nAudioStyle"].asInt(), 3);
  EXPECT_EQ(doc["Device"]["AudioLightInfo"]["nStyleB3"].asInt(), 3);

  // The reset takes the defaults back without telling the helper.
  window_->ResetAudioFile();
  EXPECT_EQ(window_->LoadAudioLightInfo().selected, 0);
  EXPECT_EQ(helper_->styleBlocks.size(), 1u);

  window_->StopAudioHelper();
  EXPECT_TRUE(apptest::PumpUntil([&] { return helper_->commands.size() >= 3; }));
  EXPECT_EQ(helper_->commands, (std::vector<WPARAM>{2, 4, 5}));
}

TEST_F(AudioMainWndTest, ADamagedStyleFileIsKeptAsideAndTheDefaultsTakeItsPlace) {
  const CDuiString userFile = window_->GetUserDataDir() + L"AudioFile.json";
  const std::string path = plat::ToNativePath(userFile.GetData());
  const std::string damaged[] = {"{\"Device\": {\"AudioLight", "", "[1, 2]", "{\"Device\": 3}", "a folder"};
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(damaged[i]);
    std::filesystem::remove(path + ".bad");
    std::filesystem::remove(path);
    if (damaged[i] == "a folder") std::filesystem::create_directory(path);
    else std::ofstream(path, std::ios::binary) << damaged[i];
    window_->LoadAudioStyle();
    if (damaged[i] == "a folder") EXPECT_TRUE(std::filesystem::is_directory(path + ".bad"));
    else EXPECT_EQ(ReadBytes(path + ".bad"), damaged[i]);
    EXPECT_TRUE(CJsonFile::ReadJsonFile(userFile)["Device"]["AudioLightInfo"].isObject());
    EXPECT_EQ(window_->LoadAudioLightInfo().selected, 0);
  }
  std::filesystem::remove_all(path + ".bad");
}

// Permissions do not stop root, so the save is made to fail by a folder where its temporary file goes.
TEST_F(AudioMainWndTest, AFailedSaveKeepsTheOldFileAndTellsTheUserOnce) {
  const CDuiString userFile = window_->GetUserDataDir() + L"AudioFile.json";
  const std::string path = plat::ToNativePath(userFile.GetData());
  const std::string before = ReadBytes(path);
  const std::string blocker =
      path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetCurrentThreadId()) + ".tmp";
  std::filesystem::create_directory(blocker);
  AudioLightGroups groups = window_->LoadAudioLightInfo();
  groups.selected = 2;
  window_->SaveAudioLightInfo(groups);
  {
    apptest::BoxAnswers user({L"confirm_btn"});
    window_->SaveAudioFile();
    window_->SaveAudioFile();
    apptest::Pump();  // the one notice the two failures posted
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{window_->ResolveLanguageText(L"message_text_save_failed").GetData()});
  }
  EXPECT_EQ(ReadBytes(path), before);
  std::filesystem::remove(blocker);
  window_->SaveAudioFile();
  EXPECT_EQ(CJsonFile::ReadJsonFile(userFile)["Device"]["AudioLightInfo"]["nAudioStyle"].asInt(), 2);
}

TEST_F(AudioMainWndTest, SpectraReachTheFirstKeyboardPageEveryThirdBlockAndBadBlocksAreIgnored) {
  std::vector<int32_t> spectrum(500, 0);
  spectrum[0] = 400;  // band 0: (0 + 400) / 4 on the first block
  // No keyboard row attached: nothing reaches the page.
  for (int n = 0; n < 3; ++n) SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);
  EXPECT_EQ(KeyboardEngine().Music().TakeSpectrum()[0], 0);

  AttachKeyboardRow();
  // The counter ran on while no row was attached: the next block feeds the page.
  spectrum[0] = 0;
  SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);
  const auto fed = KeyboardEngine().Music().TakeSpectrum();
  EXPECT_EQ(fed[0], 100);  // the delta 400 averaged over four bins

  // An oversized or empty block is dropped; a short one replaces its own length only.
  std::vector<int32_t> big(501, 7);
  SendBlock(COPYDATA_AUDIO_SPECTRUM, big.data(), 2004);
  SendBlock(COPYDATA_AUDIO_KEYBOARD, big.data(), 28);
  SendBlock(COPYDATA_AUDIO_KEYBOARD, big.data(), 0);
  EXPECT_EQ(KeyboardEngine().Music().ExternalValue(0), 0);
  const int32_t colour[6] = {10, 20, 30, 40, 50, 60};
  SendBlock(COPYDATA_AUDIO_KEYBOARD, colour, 24);
  const int32_t shorter[1] = {99};
  SendBlock(COPYDATA_AUDIO_KEYBOARD, shorter, 4);
  EXPECT_EQ(KeyboardEngine().Music().ExternalValue(0), 99);
  EXPECT_EQ(KeyboardEngine().Music().ExternalValue(2), 30);
}

// The helper feeds the window only while the first keyboard page shows its blocks: a block that no page
// takes has it let the window go (command 4, once), and the style block names the window again as soon as
// the keyboard's light takes them.
TEST_F(AudioMainWndTest, TheHelperFeedsTheWindowOnlyWhileAPageShowsItsBlocks) {
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages()[0]);
  auto pickMode = [&](BYTE mode) { PickKeyboardMode(mode); };
  std::vector<int32_t> spectrum(500, 3);
  const int32_t colour[6] = {10, 20, 30, 0, 0, 0};
  struct Step {
    const char* name;
    std::function<void()> act;
    size_t commands4, styles;  // what the helper has received after the step, in all
  };
  const Step steps[] = {
      {"the music mode without a keyboard", [&] { pickMode(29); SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000); }, 1, 1},
      {"the keyboard connected in its static mode", [&] { OpenKeyboard(); pickMode(6); }, 1, 1},
      {"a block in the static mode", [&] { SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000); }, 1, 1},
      {"another one that still came", [&] { SendBlock(COPYDATA_AUDIO_KEYBOARD, colour, 24); }, 1, 1},
      {"the music mode picked", [&] { pickMode(29); }, 1, 2},
      {"its blocks", [&] {
         SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);
         SendBlock(COPYDATA_AUDIO_KEYBOARD, colour, 24);
       }, 1, 2},
      {"the external colour mode", [&] { pickMode(30); SendBlock(COPYDATA_AUDIO_KEYBOARD, colour, 24); }, 1, 2},
      {"synchronised lighting", [&] { keyboard->SetLightSync(true); SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000); }, 2, 2},
      {"its own light again", [&] { keyboard->SetLightSync(false); pickMode(29); }, 2, 3},
      {"a static colour", [&] { pickMode(6); SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000); }, 3, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const auto count4 = [&] { return std::count(helper_->commands.begin(), helper_->commands.end(), WPARAM{4}); };
    apptest::PumpUntil([&] { return count4() == static_cast<long>(step.commands4) && helper_->styleBlocks.size() == step.styles; });
    EXPECT_EQ(std::count(helper_->commands.begin(), helper_->commands.end(), WPARAM{4}), static_cast<long>(step.commands4));
    EXPECT_EQ(helper_->styleBlocks.size(), step.styles);
  }
  EXPECT_EQ(KeyboardEngine().Music().ExternalValue(0), 10);  // the blocks that came were taken all the same
}

// The helper started again while the program runs feeds no window until a style block names one: the
// keyboard's light taking its blocks names it, as it names a helper that was let go; once named, the
// next mode picked sends nothing more.
TEST_F(AudioMainWndTest, AHelperStartedAgainIsNamedAsSoonAsTheKeyboardsLightTakesItsBlocks) {
  ASSERT_TRUE(apptest::PumpUntil([&] { return helper_->styleBlocks.size() == 1; }));  // the start-up's
  OpenKeyboard();
  PickKeyboardMode(29);
  apptest::Pump();
  EXPECT_EQ(helper_->styleBlocks.size(), 1u);  // named already

  struct Case {
    const char* when;
    std::function<void()> pick;
  };
  const Case cases[] = {
      {"the music mode picked again", [&] { PickKeyboardMode(29); }},
      {"another mode, then the music mode", [&] { PickKeyboardMode(6); PickKeyboardMode(29); }},
      {"the external-colour mode", [&] { PickKeyboardMode(30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    helper_.reset();
    helper_ = std::make_unique<HelperStandIn>();
    c.pick();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !helper_->styleBlocks.empty(); }));
    PickKeyboardMode(29);
    apptest::Pump();
    EXPECT_EQ(helper_->styleBlocks.size(), 1u);
  }
  // A helper started again while no page takes its blocks is left alone until one does.
  PickKeyboardMode(6);
  helper_.reset();
  helper_ = std::make_unique<HelperStandIn>();
  PickKeyboardMode(7);
  apptest::Pump();
  EXPECT_TRUE(helper_->styleBlocks.empty());
  PickKeyboardMode(29);
  EXPECT_TRUE(apptest::PumpUntil([&] { return helper_->styleBlocks.size() == 1; }));
}

// "Same mode" leaves the keyboard page on synchronised lighting; the light panel's handlers end that, but a
// profile picked (its settings taken as PickKeyboardMode takes them) does not. A music mode taken that way is
// no synchronised mode: the page leaves synchronised lighting, so that its light thread steps again and the
// helper is named and kept, whatever the dialog's OK did meanwhile. A synchronised mode taken keeps it.
TEST_F(AudioMainWndTest, AKeyboardThatTakesAMusicModeOnSynchronisedLightingLeavesIt) {
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages()[0]);
  OpenKeyboard();
  std::vector<int32_t> spectrum(500, 3);
  const auto count4 = [&] { return std::count(helper_->commands.begin(), helper_->commands.end(), WPARAM{4}); };
  // What the window sent before reaches the helper before a slider's value sent after it.
  const auto settle = [&] {
    window_->SendAudioHelperCommand(8, 1);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !helper_->commands.empty() && helper_->commands.back() == 8; }));
    helper_->commands.pop_back();
  };
  struct Case {
    const char* name;
    BYTE mode;     // the light mode the page's settings give it
    bool okFirst;  // the dialog's style block sent while it is still synchronised
    bool leaves;   // it leaves synchronised lighting and takes the helper's blocks
  };
  const Case cases[] = {
      {"the music mode", 29, false, true},
      {"the music mode after the dialog's OK", 29, true, true},
      {"the external-colour mode", 30, false, true},
      {"a synchronised mode", 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keyboard's own music light, the helper named; then "same mode" with a static colour.
    keyboard->SetLightSync(false);
    PickKeyboardMode(29);
    keyboard->SetLightSync(true);
    PickKeyboardMode(6);
    SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);  // no page takes it: the helper is let go
    if (c.okFirst) {
      window_->SendAudioStyleToHelper(window_->LoadAudioLightInfo());
      SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);  // still none: let go again
    }
    settle();
    ASSERT_EQ(count4(), c.okFirst ? 2 : 1);
    helper_->commands.clear();
    helper_->styleBlocks.clear();

    PickKeyboardMode(c.mode);
    SendBlock(COPYDATA_AUDIO_SPECTRUM, spectrum.data(), 2000);
    settle();
    EXPECT_EQ(keyboard->IsLightSync(), !c.leaves);
    EXPECT_EQ(helper_->styleBlocks.size(), c.leaves ? 1u : 0u);  // named again only when it takes the blocks
    EXPECT_TRUE(helper_->commands.empty());                      // let go once already
  }
}

TEST_F(AudioMainWndTest, TheDialogsOkSendsTheChosenStyleAndSavesIt) {
  std::string error;
  std::thread user([&] {
    HWND wnd = apptest::WaitForWindow(L"MusicWnd");
    ASSERT_NE(wnd, nullptr);
    plat::AutomationPerform(wnd, L"audio_select_tab4", "select", L"", &error);
    plat::AutomationPerform(wnd, L"audio_r_slider", "value", L"3", &error);
    plat::AutomationPerform(wnd, L"audio_g_slider", "value", L"0", &error);
    plat::AutomationPerform(wnd, L"audio_b_slider", "value", L"7", &error);
    plat::AutomationPerform(wnd, L"okbtn", "click", L"", &error);
  });
  window_->OpenAudioStyleWindow();
  user.join();
  apptest::PumpUntil([&] { return helper_->styleBlocks.size() >= 2; });
  EXPECT_EQ(error, "");
  ASSERT_EQ(helper_->styleBlocks.size(), 2u);  // the start-up's and the dialog's
  std::vector<uint8_t> expected(40, 0);
  expected[0] = 3, expected[4] = 1, expected[8] = 7;
  EXPECT_EQ(helper_->styleBlocks[1], expected);
  const Json::Value info = CJsonFile::ReadJsonFile(window_->GetUserDataDir() + L"AudioFile.json")["Device"]["AudioLightInfo"];
  EXPECT_EQ(info["nAudioStyle"].asInt(), 3);
  EXPECT_EQ(info["nStyleB3"].asInt(), 7);
}

// The helper's window does not answer: nothing the main window sends it holds the window's thread (the
// clock stands, so a send on it would never end); once the helper answers it gets every message kept, in
// the order given, a slider's values that waited together as the last one, and the way out's commands last.
class SilentAudioHelperTest : public AudioMainWndTest {
 protected:
  SilentAudioHelperTest() { withStandIn_ = false; }
  void SetUp() override {
    apptest::ClearUserFolders();  // the shipped style
    silent_ = std::make_unique<SilentHelper>();
    AudioMainWndTest::SetUp();  // its start-up style block goes to the helper, which holds it
  }
  void TearDown() override {
    AudioMainWndTest::TearDown();
    silent_.reset();
  }
  std::unique_ptr<SilentHelper> silent_;
};

TEST_F(SilentAudioHelperTest, TheWindowGoesOnAndTheHelperGetsTheMessagesInOrderOnceItAnswers) {
  // The start-up style block is in the helper's hands, held there: none of the queue's places is its.
  ASSERT_TRUE(apptest::PumpUntil([&] { return window_->AudioHelperMessagesWaiting() == 0; }));
  for (LPARAM value = 1; value <= 5; ++value) window_->SendAudioHelperCommand(6, value);
  window_->SendAudioHelperCommand(7, 9);
  // More than the queue holds: the later ones are dropped, but for a value of the slider that waits last.
  for (LPARAM value = 0; value < 30; ++value) {
    window_->SendAudioHelperCommand(8, value);
    window_->SendAudioHelperCommand(7, value);
  }
  // Posted work goes on all the while.
  bool handled = false;
  apptest::Handler handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) { return handled = handled || msg == WM_APP; };
  HWND other = apptest::MakeWindow(&handler, L"posted work");
  PostMessageW(other, WM_APP, 0, 0);
  EXPECT_TRUE(apptest::PumpUntil([&] { return handled; }));
  DestroyWindow(other);
  EXPECT_TRUE(silent_->Received().empty());

  std::vector<std::string> expected = {"style 0,1,9", "6:5", "7:9"};
  for (int value = 0; expected.size() < 1 + CAudioHelperSender::kMaxWaiting; ++value) {
    expected.push_back("8:" + std::to_string(value));
    expected.push_back("7:" + std::to_string(value));
  }
  expected.back() = "7:29";  // the last one waiting was that slider's: it took the latest value
  silent_->Answer();
  ASSERT_TRUE(apptest::PumpUntil([&] { return silent_->Received().size() >= expected.size(); }));
  window_->StopAudioHelper();
  window_->SendAudioHelperCommand(6, 1);  // after the way out's commands: not sent
  for (const char* last : {"2:0", "4:0", "5:0"}) expected.push_back(last);
  ASSERT_TRUE(apptest::PumpUntil([&] { return silent_->Received().size() >= expected.size(); }));
  EXPECT_EQ(silent_->Received(), expected);
}

// The way out with a helper that never answers: its last commands wait on the sender's thread, each for its
// time-out, while the window's thread pumps; the thread ends and is joined within the join's bound.
TEST_F(SilentAudioHelperTest, TheWayOutEndsInBoundedTime) {
  std::atomic<bool> ended{false};
  std::thread clock([&] {
    while (!ended) {
      clocktest::Settle();
      clock_->Advance(100);
    }
  });
  const uint64_t start = plat::ClockNowMs();
  window_->ExitProgram();
  const uint64_t took = plat::ClockNowMs() - start;
  ended = true;
  clock.join();
  EXPECT_EQ(window_->WorkerThread(CMainWnd::kAudioHelperSlot), nullptr);  // ended and joined
  // The start-up block in flight and the three commands, each within its 1.5 s.
  EXPECT_LE(took, 4 * 1500u + 500u);
  EXPECT_LT(took, CMainWnd::kWorkerStopLimitMs);
}

// The audio-capture helper of our own as a process: started before the program, it takes the start-up style
// block as the window to send to, and its spectra and colour blocks drive the keyboard's external-colour light.
class AudioHelperProcessTest : public AudioMainWndTest {
 protected:
  AudioHelperProcessTest() { withStandIn_ = false; }
  void SetUp() override {
    std::vector<std::string> args = {AUDIOHELPER_EXE, "--signal", "music", "--interval", "10"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, AUDIOHELPER_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(apptest::PumpUntil(
        [] { return FindWindowW(L"KORVA-R512ZedarAudioRecord", L"KORVA-R512ZedarAUDIORECORD") != nullptr; }, 20000));
    AudioMainWndTest::SetUp();
  }
  void TearDown() override {
    AudioMainWndTest::TearDown();  // the way out tells the helper to quit
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else usleep(5000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
};

TEST_F(AudioHelperProcessTest, TheHelpersBlocksChangeTheKeyboardsFrame) {
  AttachKeyboardRow();
  OpenKeyboard();
  KeyboardLightEngine& engine = KeyboardEngine();
  // The external-colour mode picked on the keyboard's page: the helper feeds the window again.
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages()[0]);
  LightParams p = keyboard->GetLightParams();
  p.LightMode = 30;
  p.Brightness = 4;
  keyboard->Profile().SetLightInfo(p);
  keyboard->ApplyLightSettings();
  // The sixth keyboard value counts the spectra sent.
  ASSERT_TRUE(apptest::PumpUntil([&] { return engine.Music().ExternalValue(5) >= 3; }, 20000));
  engine.StepExternalColor();
  bool lit = false;
  for (size_t led = 0; led < engine.Frame().Size(); ++led) lit = lit || engine.Frame().Get(led) != 0;
  EXPECT_TRUE(lit);
}

}  // namespace
