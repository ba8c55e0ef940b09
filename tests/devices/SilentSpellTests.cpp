// A device that falls silent, refuses or is not yet read, and answers again: what the user changed
// meanwhile (before or during its connect too), and a profile switch the silence cut short, reach it once
// it can take them, over the device's own values; the user hears once per cause; a catch-up the device
// does not take whole is tried again after growing pauses. The pages of each kind against the simulated
// devices, on the virtual clock; the page's thread is the window's.
#include <plat/debug.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "../common/ClockTestMessages.h"
#include "DevicePageTestSupport.h"
#include "PageKinds.h"
#include "DeviceProfileUI.h"
#include "KeyboardSettingsBlock.h"
#include "MouseSettingsBlock.h"
#include "DeviceProfileRecord.h"
#include "JsonFile.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

namespace {

using devicetest::Bytes;
using devsim::Area;

using Kind = devicetest::PageKind;

const Kind kKinds[] = {devicetest::kCableMouse, devicetest::kReceiverMouse, devicetest::kCableKeyboard,
                       devicetest::kMousePad};

// What a profile puts into the device.
constexpr Area kProfileAreas[] = {Area::Config, Area::KeyTable, Area::KeyTableAlt, Area::Macro, Area::Colors,
                                  Area::Recoil};

class SilentSpellTest : public devicetest::DevicePageTest<CMoraventUSBDevice, devsim::DeviceModel>,
                        public testing::WithParamInterface<Kind> {
 protected:
  SilentSpellTest() : DevicePageTest(GetParam().folder, GetParam().cableType, GetParam().receiverType) {}

  void SetUp() override {
    DevicePageTest::SetUp();
    devicetest::LoadSkinOnce();
    if (!ConnectsInSetUp()) return;
    BuildKindPage();
    Plug(GetParam().attach({}));
    Connect();
    // The light thread's steps would keep the clock moving; nothing here needs them.
    page_->StopLightThread();
    model_->ClearCapture();
  }
  virtual bool ConnectsInSetUp() const { return true; }
  // Whether the folder's record marks the page's device behind any of its profiles.
  bool Marked() const {
    const Json::Value device =
        CJsonFile::ReadJsonFile(page_->GetDeviceDataFolder() + DeviceProfileRecord::kFileName)["devices"][WideToUtf8(page_->DeviceKey().c_str())];
    for (const Json::Value& profile : device["profiles"])
      if (profile["unsent"].asBool()) return true;
    return false;
  }

  // The kind's page built as the main window builds it (a page built before goes, with its model).
  void BuildKindPage() {
    const Kind& kind = GetParam();
    ASSERT_NE(BuildPage(kind.layout, [&](CMoraventUSBDevice& page) { kind.Configure(page); }), nullptr);
  }
  // A row of a table of cases starts afresh: a new page over an empty folder, connected to a new device.
  void StartAfresh() {
    Discard();
    std::filesystem::remove_all(FolderPath());
    BuildKindPage();
    Plug(GetParam().attach({}));
    Connect();
    page_->StopLightThread();
  }

  // Runs `fn` on this thread, the page's and so the window's, while another thread moves the clock on
  // whenever a thread waits on it: the window's exchanges wait out their time-outs as in the program.
  template <class Fn>
  void OnWindowThread(Fn fn) {
    const clocktest::ClockDriver clock;
    fn();
  }
  // As the list entry connects a device plugged again: the page shows its profile (and paints the group
  // shown) first, then connects on the window's thread.
  void ConnectAsTheEntryDoes() {
    OnWindowThread([&] {
      page_->TakeProfileBeforeConnect();
      page_->OnDeviceConnected();
    });
    page_->StopLightThread();
  }
  // Runs `step` on the window's thread with the clock standing still (a watchdog ends the test process
  // when it waits on a late device).
  void WithTheClockStill(const std::function<void()>& step) { clocktest::WithTheClockStill(step); }
  // What the page's thread has been handed (the answer after a silence among it), run there, until what
  // its catch-up handed to the exchange thread is back.
  void HandleMessages() {
    OnWindowThread([&] {
      const auto end = std::chrono::steady_clock::now() + clocktest::kPatience;
      do {
        ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the catch-up never came back";
      } while (page_->IsCatchingUp());
    });
  }

  // The keyboard's per-key colour mode with custom group `group` picked in the light panel.
  void PickCustomMode(int group) {
    auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(page_);
    LightParams params = keyboard->GetLightParams();
    params.LightMode = CMoraventKeyboardDevice::kCustomColorMode;
    params.CustomGroup = static_cast<BYTE>(group);
    keyboard->Profile().SetLightInfo(params);
    keyboard->SetCustomLightGroup(group);
    keyboard->ApplyLightSettings();
  }
  // A light colour picked in the window, as the main window's light actions make it.
  void PickColour(BYTE red) {
    LightParams params = page_->GetLightParams();
    params.Red = red;
    params.Green = static_cast<BYTE>(red ^ 0x5A);
    DWORD words[4];
    params.ToWords(words);
    page_->SetLightParams(words[0], words[1], words[2], words[3]);
    page_->SaveProfile();
    page_->ApplyLightSettings();
    page_->WriteChange(CMoraventUSBDevice::ShareBlock);
  }
  // A new profile of the page's list (made from the template) picked, as the main window applies it.
  void SwitchProfile() {
    auto* profiles = dynamic_cast<CDeviceProfileUI*>(page_->GetManager()->FindSubControlByName(page_, L"DeviceProfileItem"));
    ASSERT_NE(profiles, nullptr);
    profiles->NewProfile();
    profiles->SelectProfile(profiles->ReloadProfileList() - 1, false);
    page_->SetProfileName(profiles->GetCurrentProfileUUID());
    page_->ReloadProfile();
    page_->OnMacroListChanged();
    page_->RefreshControls();
    page_->WriteChange(CMoraventUSBDevice::ShareBlock | CMoraventUSBDevice::ShareKeys);
  }
  // An exchange off the window's thread, as the page's polls make them: the first answer ends the spell.
  void AskOffTheWindowsThread() {
    OnWindowThread([&] {
      std::thread([&] {
        BYTE current = 0;
        page_->GetCommandChannel().ReadConfig(&current, 1, 0);
      }).join();
    });
  }

  std::vector<Bytes> Areas() const {
    std::vector<Bytes> areas;
    for (Area area : kProfileAreas) areas.push_back(model_->Engine().AreaBytes(area));
    return areas;
  }
  // Whether the device holds what the screen shows: the page's whole profile (and the mouse's recoil
  // data, when the test saved them) written again changes nothing in it.
  void ExpectDeviceHoldsTheScreen(bool withRecoil = false) {
    const std::vector<Bytes> held = Areas();
    OnWindowThread([&] {
      page_->UploadWholeProfile([](int outcome) { return outcome == 0; });
      page_->UploadCustomLightColors();
      if (withRecoil && Mouse() != nullptr) Mouse()->UploadShootData();
    });
    EXPECT_FALSE(page_->GetCommandChannel().IsSilent());
    for (size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(Areas()[i], held[i]) << devsim::AreaName(kProfileAreas[i]);
  }
  CMoraventMouseDevice* Mouse() { return dynamic_cast<CMoraventMouseDevice*>(page_); }
  // A recoil pattern saved in the mouse's editor: the first shipped gun file in the user's folder, handed
  // to the page to be written, as the main window does.
  void SaveRecoilPattern() {
    std::ifstream in(std::string(PERICONF_DEFAULT_DATA_DIR) + "/ShootData_0.Shoot", std::ios::binary);
    WriteUserFile("ShootData_0.Shoot", std::string(std::istreambuf_iterator<char>(in), {}));
    Mouse()->WriteChange(CMoraventUSBDevice::ShareShootData);
  }
  // The notices the main window got; what else its thread was handed runs meanwhile, as in the program.
  size_t SilenceNotices() {
    std::vector<std::vector<UINT_PTR>> seen;
    OnWindowThread([&] { seen = main_.Take(); });
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const std::vector<UINT_PTR>& m) {
      return m[0] == WM_DEVICE_SILENT;
    }));
  }
  static std::string LogOf(const plat::DebugCapture& log) {
    std::string text;
    for (const std::string& line : log.Lines())
      if (line.find("  ") == std::string::npos && line.find("readjson") == std::string::npos) text += line + "\n";
    return text;
  }
};

TEST_P(SilentSpellTest, ChangesMadeWhileSilentReachTheDeviceWhenItAnswersAndTheUserIsToldOncePerSpell) {
  const std::vector<Bytes> before = Areas();
  plat::DebugCapture log;
  for (int spell = 0; spell < 2; ++spell) {
    SCOPED_TRACE(spell);
    const std::vector<Bytes> atStart = Areas();
    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    // The page's first write finds the silence, the rest is not sent at all: each change is saved all the
    // same.
    const BYTE last = static_cast<BYTE>(0x80 + spell);
    OnWindowThread([&] {
      PickColour(static_cast<BYTE>(0x40 + spell));
      PickColour(last);
      if (Mouse() != nullptr && spell == 0) SaveRecoilPattern();
    });
    HandleMessages();
    EXPECT_TRUE(page_->GetCommandChannel().IsSilent());
    EXPECT_EQ(Areas(), atStart);
    EXPECT_EQ(SilenceNotices(), 1u);
    page_->ReloadProfile();  // from the file
    EXPECT_EQ(page_->GetLightParams().Red, last);

    model_->ClearFaults();
    AskOffTheWindowsThread();
    HandleMessages();
    EXPECT_EQ(Count(log, "is brought to the profile on screen"), static_cast<size_t>(spell + 1));
    EXPECT_NE(Areas()[0], before[0]);  // the colour reached the settings block
    if (Mouse() != nullptr) {
      EXPECT_NE(Areas().back(), before.back());  // and the recoil pattern its area
    }
    EXPECT_EQ(SilenceNotices(), 0u);
    ExpectDeviceHoldsTheScreen(true);
  }
  // A spell in which the window asked nothing of the device leaves it as it is.
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
  AskOffTheWindowsThread();
  EXPECT_TRUE(page_->GetCommandChannel().IsSilent());
  model_->ClearFaults();
  const std::vector<Bytes> held = Areas();
  AskOffTheWindowsThread();
  HandleMessages();
  // It is read as it comes back, and nothing is written into it: it lacks nothing.
  EXPECT_EQ(Areas(), held);
  EXPECT_EQ(SilenceNotices(), 0u);
  EXPECT_EQ(Count(log, "is brought to the profile on screen"), 2u);
}

TEST_P(SilentSpellTest, AProfileSwitchCutByTheSilenceIsWrittenWholeWhenTheDeviceAnswers) {
  OnWindowThread([&] { PickColour(0x61); });
  HandleMessages();
  const std::vector<Bytes> first = Areas();
  // The switch's settings chunks are never answered: the write falls silent there, and so does every try
  // of the whole profile after it, which then waits out its pause.
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x06, .count = -1});
  OnWindowThread([&] { SwitchProfile(); });
  ASSERT_TRUE(clocktest::AdvanceUntil(
      [&] { return page_->IsBehindScreen() && !page_->IsCatchingUp() && page_->CatchUpPauseLeft() > 0; }, 10,
      clocktest::kNoLimit, clocktest::HandleMessages));
  const std::vector<Bytes> sent = model_->Commands();
  EXPECT_NE(std::find_if(sent.begin(), sent.end(), [](const Bytes& c) { return c[3] == 0x06; }), sent.end());
  EXPECT_EQ(SilenceNotices(), 1u);

  model_->ClearFaults();
  AskOffTheWindowsThread();
  ASSERT_TRUE(clocktest::AdvanceUntil([&] { return !page_->IsBehindScreen() && !page_->IsCatchingUp(); }, 10,
                                      clocktest::kNoLimit, clocktest::HandleMessages));
  EXPECT_FALSE(model_->Engine().SessionOpen());
  EXPECT_NE(Areas()[0], first[0]);  // the second profile's light, not the first's
  ExpectDeviceHoldsTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SilentSpellTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });


// The keyboard's custom colours: keys painted in several groups during a spell reach each group's bank when
// the device answers, whichever group the screen shows then, also when the program was started again
// meanwhile; a group the user never painted keeps the device's bank.
class KeyboardColorSpellTest : public SilentSpellTest {
 protected:
  CMoraventKeyboardDevice* Keyboard() const { return dynamic_cast<CMoraventKeyboardDevice*>(page_); }
  // Another custom group picked in the light panel, as the main window's group pick makes it.
  void ShowGroup(int group) {
    LightParams params = Keyboard()->GetLightParams();
    params.CustomGroup = static_cast<BYTE>(group);
    DWORD words[4];
    params.ToWords(words);
    Keyboard()->SetLightParams(words[0], words[1], words[2], words[3]);
    Keyboard()->SetCustomLightGroup(group);
    Keyboard()->LoadCustomLightColors();
    Keyboard()->SaveLightSettings();
    Keyboard()->UploadProfileBlock(0, 0, 1, 0, 0);
  }
  void Paint(int led) {
    Keyboard()->GetLedFrame().SetAlphaKeepColor(static_cast<size_t>(led), 255);
    Keyboard()->PaintCustomLightKey(led);
  }
  Bytes Bank(int bank) const {
    const Bytes all = model_->Engine().AreaBytes(Area::Colors);
    return Bytes(all.begin() + 512 * bank, all.begin() + 512 * (bank + 1));
  }
  // The bank's bytes of an LED, and what the upload makes of a painted colour at full alpha.
  Bytes BankColor(int bank, int led) const {
    const Bytes b = Bank(bank);
    const size_t at = 3u * Keyboard()->GetLedPosition(led);
    return {b[at], b[at + 1], b[at + 2]};
  }
  static Bytes Scaled(BYTE red, BYTE green, BYTE blue) {
    auto scaled = [](BYTE c) { return static_cast<uint8_t>(c * 255 >> 8); };
    return {scaled(red), scaled(green), scaled(blue)};
  }
};

TEST_P(KeyboardColorSpellTest, EveryGroupPaintedDuringTheSpellReachesItsBank) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> paints;  // (group, LED) in order; the screen moves to each group first
    int shownAtTheEnd;
    // The program started again during the silence, the keyboard found answering: only the record's mark
    // is left of the spell.
    bool restart = false;
  };
  const Case cases[] = {
      {"group 1 painted, group 2 shown", {{1, 5}}, 2},
      {"both painted, group 1 shown again", {{1, 5}, {2, 7}}, 1},
      {"both painted, group 2 shown", {{1, 5}, {2, 7}}, 2},
      {"group 2 painted, group 0 shown", {{2, 7}}, 0},
      {"both painted, group 2 shown, restart", {{1, 5}, {2, 7}}, 2, true},
      {"group 1 painted, group 0 shown, restart", {{1, 5}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // From group 0 in the per-key mode, with a light colour of its own per case; the device's bank 1 holds
    // colours the profile never read.
    OnWindowThread([&] {
      PickCustomMode(0);
      PickColour(static_cast<BYTE>(0x30 + 0x10 * (&c - cases)));
    });
    ASSERT_TRUE(model_->Engine().SetAreaBytes(Area::Colors, 512, Bytes(512, 0x11)));
    const Bytes deviceBank1 = Bank(1);
    const LightParams colour = Keyboard()->GetLightParams();
    ASSERT_TRUE(Keyboard()->GetUnwrittenColorBanks().empty());

    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    OnWindowThread([&] {
      for (const auto& [group, led] : c.paints) {
        ShowGroup(group);
        Paint(led);
      }
      ShowGroup(c.shownAtTheEnd);
    });
    EXPECT_TRUE(page_->GetCommandChannel().IsSilent());
    if (c.restart) {
      page_->GetCommandChannel().CloseDevices();
      devsim::AttachOptions options;
      options.keyboard = dynamic_cast<devsim::KeyboardModel&>(*model_).SharedState();
      std::unique_ptr<devsim::DeviceModel> again = GetParam().attach(options);
      again->ClearFaults();
      model_.reset();
      BuildKindPage();
      Plug(std::move(again));
      ConnectAsTheEntryDoes();
    } else {
      model_->ClearFaults();
      AskOffTheWindowsThread();
    }
    HandleMessages();
    EXPECT_FALSE(page_->IsBehindScreen());
    EXPECT_TRUE(Keyboard()->GetUnwrittenColorBanks().empty());
    bool group1Painted = false;
    for (const auto& [group, led] : c.paints) {
      group1Painted = group1Painted || group == 1;
      EXPECT_EQ(BankColor(group, led), Scaled(colour.Red, colour.Green, colour.Blue)) << "group " << group;
    }
    // The groups the user did not paint keep the device's banks, also after a restart: the record keeps
    // which groups were painted.
    if (!group1Painted) {
      EXPECT_EQ(Bank(1), deviceBank1);
    }
    ExpectDeviceHoldsTheScreen();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyboardColorSpellTest, testing::Values(devicetest::kCableKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });


// The moments at which a device misses the window's work: silent when it connects, or silent while the
// user changes something and then replugged or found again by a restarted program.
enum class Moment {
  SilentAtConnect,              // nothing changed: nothing is written, no notice
  SilentAtConnectThenChange,    // the user's change meanwhile
  SilentChangeReplug,
  SilentChangeRestart,
  SilentProfileSwitchReplug,
  // The same restart where an earlier version left its files instead of the record: the mark in its list
  // form, or in its single-name form beside the file of the profiles taken.
  SilentChangeRestartOldMarkList,
  SilentChangeRestartOldMarkName,
};

class DeviceBehindTheScreenTest : public SilentSpellTest {
 protected:
  bool ConnectsInSetUp() const override { return false; }

  // The device attached again over the same state (a replug), or a new one when there is none yet.
  std::unique_ptr<devsim::DeviceModel> Attach() {
    devsim::AttachOptions options;
    if (auto* mouse = dynamic_cast<devsim::MouseModel*>(model_.get())) options.mouse = mouse->SharedState();
    if (auto* keyboard = dynamic_cast<devsim::KeyboardModel*>(model_.get())) options.keyboard = keyboard->SharedState();
    return GetParam().attach(options);
  }
  // The page connects its device, as the device list entry has it do, on the window's thread. The connect's
  // reads run on the page's exchange thread; unless `awaitReads` is false the test goes on once they are
  // back, as automation waits for the connect's log line.
  void ConnectOnWindowThread(bool awaitReads = true) {
    OnWindowThread([&] { page_->OnDeviceConnected(); });
    page_->StopLightThread();
    if (awaitReads) HandleMessages();
  }
  CMoraventKeyboardDevice* Keyboard() { return dynamic_cast<CMoraventKeyboardDevice*>(page_); }
  // The user's change: a light colour (the keyboard's in its per-key mode, with a key painted) and a key
  // that takes the function of another, each saved and sent as the main window does.
  void ChangeOnScreen(BYTE red) {
    if (Keyboard() != nullptr) PickCustomMode(1);
    PickColour(red);
    if (CMoraventKeyboardDevice* keyboard = Keyboard()) {
      // The brightness the light thread gives the key in this mode (the thread is stopped here).
      keyboard->GetLedFrame().SetAlphaKeepColor(5, 255);
      keyboard->PaintCustomLightKey(5);
    }
    // A key made Volume+ on the media page: a function no other key has, so the key slots are tied alike
    // whatever the device holds.
    ChangeKeys([](std::vector<KeyAssignment>& keys) {
      keys[2].Current.Type = KeyTypeConsumer;
      keys[2].Current.P1 = 0xE9;
      keys[2].Current.P2 = 0x00;
    });
    page_->UploadCurrentKeyTable(0);
    page_->SaveProfile();
  }
  // The device goes and comes back: replugged, or found by the program started again.
  void ComeBackAnswering(bool restart) {
    page_->GetCommandChannel().CloseDevices();
    std::unique_ptr<devsim::DeviceModel> again = Attach();
    again->ClearFaults();
    if (restart) {
      model_.reset();
      BuildKindPage();
    }
    Plug(std::move(again));
    ConnectOnWindowThread();
  }
  // The record turned into the files an earlier version kept: the device's mark (with a mark of another
  // device, which stays), and, with the single-name form, the file of the profile the model last took; the
  // previous release named the device by its model in both, a later one by the device's own name.
  void LeaveOldFiles(bool listForm) {
    std::filesystem::remove(FolderPath("device_record.json"));
    const std::string key = WideToUtf8(page_->DeviceKey().c_str());
    const std::string device = listForm ? key : key.substr(0, key.find('@'));
    const std::string profile = WideToUtf8(page_->GetProfileBaseName().GetData());
    const std::string listed = listForm ? "[\"" + profile + "\"]" : "\"" + profile + "\"";
    const std::string other = listForm ? ", \"otherdevice\": [\"x\"]" : "";
    WriteUserFile("unsent_changes.json", "{\"unsent\": {\"" + device + "\": " + listed + other + "}}");
    if (!listForm)
      WriteUserFile("device_profiles.json", "{\"devices\": {\"" + device.substr(0, device.find('@')) +
                                                  "\": {\"profile\": \"" + profile + "\", \"size\": 1, \"time\": \"1\"}}}");
  }
  // Whether anything was written into the device since the capture was cleared.
  bool WroteAnything() const {
    for (const Bytes& command : model_->Commands())
      if (command[3] == 0x06 || command[3] == 0x09 || command[3] == 0x0B || command[3] == 0x15 ||
          command[3] == 0x17 || command[3] == 0x27)
        return true;
    return false;
  }
};

TEST_P(DeviceBehindTheScreenTest, WhenTheDeviceAnswersItHoldsTheScreenAndOnlyTheUsersChangesAreWritten) {
  const Moment moments[] = {Moment::SilentAtConnect,          Moment::SilentAtConnectThenChange,
                            Moment::SilentChangeReplug,       Moment::SilentChangeRestart,
                            Moment::SilentProfileSwitchReplug, Moment::SilentChangeRestartOldMarkList,
                            Moment::SilentChangeRestartOldMarkName};
  for (Moment moment : moments) {
    SCOPED_TRACE(static_cast<int>(moment));
    Discard();
    std::filesystem::remove_all(FolderPath());
    BuildKindPage();
    model_ = GetParam().attach({});
    const std::vector<Bytes> factory = Areas();
    plat::DebugCapture log;
    const bool silentAtConnect = moment == Moment::SilentAtConnect || moment == Moment::SilentAtConnectThenChange;
    const bool changes = moment != Moment::SilentAtConnect;
    const BYTE red = 0x44;
    DuiLib::CDuiString switchedTo;
    if (silentAtConnect) {
      Plug(Attach());
      model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
      ConnectOnWindowThread();
      EXPECT_FALSE(page_->IsConnectFinished());
      // The connect's own reads are no change of the user's.
      EXPECT_EQ(SilenceNotices(), 0u);
      EXPECT_FALSE(page_->IsBehindScreen());
      if (changes) OnWindowThread([&] { ChangeOnScreen(red); });
      model_->ClearFaults();
      model_->ClearCapture();
      AskOffTheWindowsThread();
      HandleMessages();
    } else {
      Plug(Attach());
      ConnectOnWindowThread();
      model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
      OnWindowThread([&] {
        if (moment == Moment::SilentProfileSwitchReplug) {
          ChangeOnScreen(red);  // saved in the first profile, then the second one picked
          SwitchProfile();
          switchedTo = page_->GetProfileBaseName();
        } else {
          ChangeOnScreen(red);
        }
      });
      EXPECT_TRUE(Marked());
      EXPECT_EQ(SilenceNotices(), 1u) << LogOf(log);
      const bool oldFiles = moment == Moment::SilentChangeRestartOldMarkList || moment == Moment::SilentChangeRestartOldMarkName;
      if (oldFiles) LeaveOldFiles(moment == Moment::SilentChangeRestartOldMarkList);
      ComeBackAnswering(moment == Moment::SilentChangeRestart || oldFiles);
      if (oldFiles) {
        // Read once and folded: the earlier files keep only what another device left in them.
        const Json::Value mark = CJsonFile::ReadJsonFile(page_->GetDeviceDataFolder() + L"unsent_changes.json");
        if (moment == Moment::SilentChangeRestartOldMarkList)
          EXPECT_EQ(mark["unsent"].getMemberNames(), std::vector<std::string>{"otherdevice"});
        else
          EXPECT_TRUE(mark.isNull());
        EXPECT_FALSE(std::filesystem::exists(FolderPath("device_profiles.json")));
      }
      HandleMessages();
    }
    EXPECT_TRUE(page_->IsConnectFinished());
    EXPECT_FALSE(page_->IsBehindScreen());
    EXPECT_FALSE(Marked());
    if (Keyboard() != nullptr) {
      EXPECT_TRUE(Keyboard()->ArePositionsRead());
    }
    if (!changes) {
      EXPECT_FALSE(WroteAnything());
      EXPECT_EQ(SilenceNotices(), 0u);
      EXPECT_EQ(Count(log, "brought to the profile on screen"), 0u);
      EXPECT_EQ(Areas(), factory);
    } else {
      EXPECT_EQ(SilenceNotices(), silentAtConnect ? 1u : 0u);  // a replug's notice was taken before it
      EXPECT_EQ(Count(log, "brought to the profile on screen"), 1u);
      if (moment != Moment::SilentProfileSwitchReplug) {
        EXPECT_EQ(page_->GetLightParams().Red, red);  // the screen's value, not the device's
        EXPECT_NE(Areas()[0], factory[0]);
        EXPECT_NE(Areas()[1], factory[1]);  // the key taken
        if (Keyboard() != nullptr) {
          EXPECT_NE(Areas()[4], factory[4]);  // the painted key
          const Bytes colours = Areas()[4];
          EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](uint8_t b) { return b != 0; }));
        }
      } else {
        EXPECT_EQ(page_->GetProfileBaseName(), switchedTo);
      }
    }
    ExpectDeviceHoldsTheScreen();
  }
}

// The keyboard in its per-key colour mode comes back (a replug, a restart): what was set on the keyboard
// itself meanwhile (its Windows lock, its brightness) stays on it and reaches the profile; the page's
// refresh before the connect, which paints the group shown before the LED positions are read, is no miss of
// the keyboard's, and nothing is written over its settings.
// A recoil pattern saved while the mouse was away (on the other page of its folder, which marks it for
// its next connect) reaches it at that connect, also when Periconf was started again before it came back.
class MouseComeBackTest : public DeviceBehindTheScreenTest {};

TEST_P(MouseComeBackTest, ARecoilPatternSavedWhileItWasAwayReachesItAfterARestart) {
  BuildKindPage();
  model_ = GetParam().attach({});
  Plug(Attach());
  ConnectOnWindowThread();
  const Bytes before = model_->Engine().AreaBytes(Area::Recoil);
  page_->GetCommandChannel().CloseDevices();
  std::ifstream in(std::string(PERICONF_DEFAULT_DATA_DIR) + "/ShootData_0.Shoot", std::ios::binary);
  WriteUserFile("ShootData_0.Shoot", std::string(std::istreambuf_iterator<char>(in), {}));
  Mouse()->KeepProfileForNextConnect(CMoraventUSBDevice::ShareShootData);
  std::unique_ptr<devsim::DeviceModel> again = Attach();
  model_.reset();
  BuildKindPage();
  Plug(std::move(again));
  ConnectOnWindowThread();
  HandleMessages();
  EXPECT_NE(model_->Engine().AreaBytes(Area::Recoil), before);
  EXPECT_FALSE(Mouse()->IsShootDataMissed());
  EXPECT_FALSE(page_->IsBehindScreen());
  EXPECT_FALSE(Marked());
  EXPECT_FALSE(DeviceProfileRecord(page_->GetDeviceDataFolder()).LacksRecoil(page_->DeviceKey()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MouseComeBackTest, testing::Values(devicetest::kCableMouse, devicetest::kReceiverMouse),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

class KeyboardComeBackTest : public DeviceBehindTheScreenTest {};

TEST_P(KeyboardComeBackTest, InItsCustomColourModeItKeepsWhatItSetItselfOverAReplugAndARestart) {
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "replug");
    Discard();
    std::filesystem::remove_all(FolderPath());
    BuildKindPage();
    model_ = GetParam().attach({});
    Plug(Attach());
    ConnectOnWindowThread();
    OnWindowThread([&] {
      PickCustomMode(1);
      PickColour(0x55);
    });
    HandleMessages();
    ASSERT_FALSE(page_->IsBehindScreen());
    page_->PersistDeviceRecord();
    page_->GetCommandChannel().CloseDevices();
    ASSERT_TRUE(model_->Engine().SetAreaBytes(Area::Config, KeyboardSettingsBlock::kWinFlag, {1}));
    ASSERT_TRUE(model_->Engine().SetAreaBytes(Area::Config, KeyboardSettingsBlock::kBrightness, {1}));
    std::unique_ptr<devsim::DeviceModel> again = Attach();
    if (restart) {
      model_.reset();
      BuildKindPage();
    }
    plat::DebugCapture log;
    Plug(std::move(again));
    OnWindowThread([&] {
      page_->TakeProfileBeforeConnect();
      EXPECT_FALSE(page_->IsBehindScreen()) << "a paint that waits for the connect is no miss";
      page_->OnDeviceConnected();
    });
    page_->StopLightThread();
    HandleMessages();
    EXPECT_FALSE(page_->IsBehindScreen());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Count(log, "brought to the profile on screen"), 0u);
    for (const Bytes& command : model_->Commands()) EXPECT_NE(command[3], 0x06) << "the block is not written";
    const Bytes block = model_->Engine().SettingsBlock(0);
    EXPECT_EQ(block[KeyboardSettingsBlock::kWinFlag], 1);
    EXPECT_EQ(block[KeyboardSettingsBlock::kBrightness], 1);
    const Json::Value entry = CJsonFile::ReadJsonFile(page_->GetProfileName())["Device"][0u];
    EXPECT_EQ(entry["SystemStages"]["WinFlag"].asInt(), 1);
    EXPECT_EQ(entry["LightInfo"]["Light"].asInt(), 1);
    EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), CMoraventKeyboardDevice::kCustomColorMode);
    EXPECT_TRUE(Keyboard()->IsWinLockChecked());
  }
}

// In its custom-colour mode the keyboard's colours of the group shown are merged as its block is, key by
// key, at a replug, a restart and the end of a silence: a colour only the keyboard changed is taken into
// the profile, also when the screen changed another key or another light setting meanwhile; one painted
// on screen that the keyboard never took is written, over the keyboard's own where both changed.
TEST_P(KeyboardComeBackTest, InItsCustomColourModeTheGroupsColoursAreMergedAtEveryComeBack) {
  enum class Way { Replug, Restart, SilenceEnded };
  // ScreenLight: the screen changes the light colour, not a key's; ScreenElsewhere: it paints another key.
  enum class Who { Device, Screen, Both, DeviceAndScreenLight, DeviceAndScreenElsewhere };
  constexpr int kGroup = 1, kLed = 5, kOtherLed = 6;
  const Bytes kDevicesOwn = {0x12, 0x34, 0x56};
  for (Way way : {Way::Replug, Way::Restart, Way::SilenceEnded}) {
    for (Who who : {Who::Device, Who::Screen, Who::Both, Who::DeviceAndScreenLight, Who::DeviceAndScreenElsewhere}) {
      // After a restart only the record's marks are left of what the two agreed on.
      if (way == Way::Restart && (who == Who::DeviceAndScreenLight || who == Who::DeviceAndScreenElsewhere)) continue;
      SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way) << ", who " << static_cast<int>(who));
      Discard();
      std::filesystem::remove_all(FolderPath());
      BuildKindPage();
      model_ = GetParam().attach({});
      Plug(Attach());
      ConnectOnWindowThread();
      OnWindowThread([&] {
        PickCustomMode(kGroup);
        PickColour(0x55);
      });
      HandleMessages();
      page_->PersistDeviceRecord();
      ASSERT_FALSE(page_->IsBehindScreen());
      const size_t at = static_cast<size_t>(kGroup * kColorBankSize + 3 * Keyboard()->GetLedPosition(kLed));
      auto deviceColour = [&] {
        const Bytes bank = model_->Engine().AreaBytes(Area::Colors);
        return Bytes(bank.begin() + static_cast<std::ptrdiff_t>(at), bank.begin() + static_cast<std::ptrdiff_t>(at + 3));
      };
      auto profileColourOf = [&](int led) {
        const KeyColor c = Keyboard()->Profile().GetLightColorInfo(kGroup, Keyboard()->GetLedCount())[static_cast<size_t>(led)];
        return Bytes{c.Red, c.Green, c.Blue};
      };
      auto profileColour = [&] { return profileColourOf(kLed); };
      const bool devices = who == Who::Device || who == Who::DeviceAndScreenLight || who == Who::DeviceAndScreenElsewhere;
      const Bytes first = deviceColour();
      ASSERT_NE(first, kDevicesOwn);
      auto deviceColourOf = [&](int led) {
        const size_t where = static_cast<size_t>(kGroup * kColorBankSize + 3 * Keyboard()->GetLedPosition(led));
        const Bytes bank = model_->Engine().AreaBytes(Area::Colors);
        return Bytes(bank.begin() + static_cast<std::ptrdiff_t>(where), bank.begin() + static_cast<std::ptrdiff_t>(where + 3));
      };
      const Bytes firstOther = deviceColourOf(kOtherLed);
      // The screen's paint, which the keyboard does not take (silent).
      model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
      Bytes painted = first;
      Bytes otherPainted;
      if (who == Who::Screen || who == Who::Both) {
        OnWindowThread([&] {
          PickColour(0x77);
          // The brightness the light thread gives the key in this mode (the thread is stopped here).
          Keyboard()->GetLedFrame().SetAlphaKeepColor(kLed, 255);
          Keyboard()->PaintCustomLightKey(kLed);
        });
        painted = profileColour();
        ASSERT_NE(painted, first);
      } else if (who == Who::DeviceAndScreenLight || who == Who::DeviceAndScreenElsewhere) {
        OnWindowThread([&] {
          PickColour(who == Who::DeviceAndScreenLight ? 0x66 : 0x77);
          if (who == Who::DeviceAndScreenElsewhere) {
            Keyboard()->GetLedFrame().SetAlphaKeepColor(kOtherLed, 255);
            Keyboard()->PaintCustomLightKey(kOtherLed);
          }
        });
        otherPainted = profileColourOf(kOtherLed);
      }
      // The page's write of the light meets the silence.
      HandleMessages();
      if (who != Who::Screen) {
        ASSERT_TRUE(model_->Engine().SetAreaBytes(Area::Colors, at, kDevicesOwn));
      }
      plat::DebugCapture log;
      if (way == Way::SilenceEnded) {
        if (who == Who::Device) {
          // Silent without a change of the screen's: the page learns of it by an exchange off its thread.
          AskOffTheWindowsThread();
        }
        ASSERT_TRUE(page_->GetCommandChannel().IsSilent());
        model_->ClearFaults();
        AskOffTheWindowsThread();
      } else {
        page_->PersistDeviceRecord();
        page_->GetCommandChannel().CloseDevices();
        model_->ClearFaults();
        std::unique_ptr<devsim::DeviceModel> again = Attach();
        if (way == Way::Restart) {
          model_.reset();
          BuildKindPage();
        }
        Plug(std::move(again));
        ConnectAsTheEntryDoes();
      }
      HandleMessages();
      EXPECT_FALSE(page_->IsBehindScreen());
      const Bytes expected = devices ? kDevicesOwn : painted;
      if (who == Who::DeviceAndScreenLight || who == Who::DeviceAndScreenElsewhere) {
        // The screen is written, its group shown too: the keyboard's own colour goes back at the key's brightness.
        Bytes dimmed;
        for (uint8_t c : kDevicesOwn) dimmed.push_back(static_cast<uint8_t>((c * 255) >> 8));
        EXPECT_EQ(deviceColour(), dimmed) << "the keyboard";
      } else if (devices) {
        EXPECT_EQ(deviceColour(), kDevicesOwn) << "the keyboard";
      } else {
        // Written scaled by the key's brightness: neither its own colour nor the first one.
        EXPECT_NE(deviceColour(), kDevicesOwn) << "the keyboard";
        EXPECT_NE(deviceColour(), first) << "the keyboard";
      }
      page_->ReloadProfile();  // from the file
      EXPECT_EQ(profileColour(), expected) << "the profile";
      if (devices) {
        EXPECT_TRUE(log.Contains("the colours of custom group 1"));
      }
      if (who == Who::DeviceAndScreenElsewhere) {
        // The key painted on screen reached the keyboard beside the keyboard's own.
        EXPECT_EQ(profileColourOf(kOtherLed), otherPainted) << "the profile";
        EXPECT_NE(deviceColourOf(kOtherLed), firstOther) << "the keyboard's other key";
      }
    }
  }
}

// The keyboard's light stream on a new connection goes only once that connection's LED positions are read:
// the last connection's would light other keys.
TEST_P(KeyboardComeBackTest, ItsLightStreamWaitsForTheLedPositionsOfItsConnection) {
  BuildKindPage();
  model_ = GetParam().attach({});
  Plug(Attach());
  ConnectOnWindowThread();
  LightParams params = page_->GetLightParams();
  params.LightMode = 29;  // the music mode: the page streams the frame
  DWORD words[4];
  params.ToWords(words);
  page_->SetLightParams(words[0], words[1], words[2], words[3]);
  page_->SaveProfile();
  auto streams = [&] {
    for (const Bytes& command : model_->Commands())
      if (command[3] == 0x12) return true;
    return false;
  };
  uint64_t now = GetTickCount64();
  OnWindowThread([&] { page_->SendFrameToDevice(now += 1000); });
  ASSERT_TRUE(streams()) << "streamed on the connection whose positions it read";

  page_->GetCommandChannel().CloseDevices();
  Plug(Attach());
  OnWindowThread([&] { page_->SendFrameToDevice(now += 1000); });
  EXPECT_FALSE(streams()) << "the new connection's positions are not read yet";
  OnWindowThread([&] {
    page_->TakeProfileBeforeConnect();
    page_->SendFrameToDevice(now += 1000);
  });
  EXPECT_FALSE(streams());
  ConnectOnWindowThread();
  OnWindowThread([&] { page_->SendFrameToDevice(now += 1000); });
  EXPECT_TRUE(streams());
  const std::vector<Bytes> sent = model_->Commands();
  const auto positions = std::find_if(sent.begin(), sent.end(), [](const Bytes& c) { return c[3] == 0x1B; });
  const auto stream = std::find_if(sent.begin(), sent.end(), [](const Bytes& c) { return c[3] == 0x12; });
  EXPECT_LT(positions - sent.begin(), stream - sent.begin()) << "its positions are read before it streams";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyboardComeBackTest, testing::Values(devicetest::kCableKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// An upload that fails while the device still answers (or comes back): the user is told once, however
// often the change is made, and the device gets the screen's profile once it answers in time.
TEST_P(DeviceBehindTheScreenTest, AnUploadThatFailsIsToldOnceAndBroughtToTheDeviceWhenItAnswersInTime) {
  enum class Recovery { Answer, Poll, Replug };
  struct Failure {
    const char* name;
    devsim::Fault fault;
    bool receiverOnly;
    size_t notices;
    LPARAM cause;
    Recovery recovery;
    int picks = 3;  // a device gone from the bus is detached after the first
  };
  const Failure failures[] = {
      // Past the time-out of either link: the device counts as silent.
      {"late", {.kind = devsim::FaultKind::LateReply, .command = 0x06, .count = -1}, false, 1, 0, Recovery::Answer},
      {"not reachable", {.kind = devsim::FaultKind::LinkDown, .command = -1}, true, 1, 1, Recovery::Poll},
      {"refused", {.kind = devsim::FaultKind::StatusFF, .command = 0x06, .count = -1}, false, 1, 2, Recovery::Poll},
      // The channel takes a command reply by its command byte: the change is made, nothing to tell.
      {"bad crc", {.kind = devsim::FaultKind::BadCrc, .command = 0x06, .count = -1}, false, 0, 0, Recovery::Poll},
      // Pulled out while the change goes to it: nothing to tell; its next connect brings it.
      {"pulled out", {.kind = devsim::FaultKind::Unplug, .command = 0x06}, false, 0, 0, Recovery::Replug, 1},
  };
  for (const Failure& failure : failures) {
    if (failure.receiverOnly && std::string(GetParam().name).find("Receiver") == std::string::npos) continue;
    SCOPED_TRACE(failure.name);
    Discard();
    std::filesystem::remove_all(FolderPath());
    BuildKindPage();
    Plug(GetParam().attach({}));
    ConnectOnWindowThread();
    SilenceNotices();  // what an earlier row's page posted
    plat::DebugCapture log;
    model_->InjectFault(failure.fault);
    BYTE last = 0;
    OnWindowThread([&] {
      for (int pick = 0; pick < failure.picks; ++pick) {
        last = static_cast<BYTE>(0x21 + pick);
        PickColour(last);
      }
    });
    HandleMessages();
    std::vector<std::vector<UINT_PTR>> seen;
    OnWindowThread([&] { seen = main_.Take(); });
    std::vector<LPARAM> causes;
    for (const auto& message : seen)
      if (message[0] == WM_DEVICE_SILENT) causes.push_back(static_cast<LPARAM>(message[2]));
    EXPECT_EQ(causes.size(), failure.notices);
    if (!causes.empty()) {
      EXPECT_EQ(causes[0], failure.cause);
    }
    const bool behind = failure.notices != 0 || failure.fault.kind == devsim::FaultKind::Unplug;
    EXPECT_EQ(page_->IsBehindScreen(), behind);
    EXPECT_EQ(Marked(), behind);

    model_->ClearFaults();
    model_->SetLinkUp(true);
    switch (failure.recovery) {
      case Recovery::Answer: AskOffTheWindowsThread(); break;
      case Recovery::Poll: OnWindowThread([&] { page_->PollPowerStatus(); }); break;
      case Recovery::Replug: ComeBackAnswering(false); break;
    }
    HandleMessages();
    EXPECT_FALSE(page_->IsBehindScreen());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Count(log, "brought to the profile on screen"), behind ? 1u : 0u);
    EXPECT_EQ(page_->GetLightParams().Red, last);
    ExpectDeviceHoldsTheScreen();
  }
}

// A change refused because the connect has not read the device yet is told with the cause the connect
// met (a refused read, a mouse out of the receiver's reach), not always as a silence; and the mark that
// keeps it over a restart, when it cannot be written at first, is written at a later try.
TEST_P(DeviceBehindTheScreenTest, AChangeBeforeTheConnectFinishedIsToldWithTheConnectsCauseAndItsMarkIsWrittenInTheEnd) {
  const bool receiver = std::string(GetParam().name).find("Receiver") != std::string::npos;
  const devsim::Fault fault = receiver ? devsim::Fault{.kind = devsim::FaultKind::LinkDown, .command = -1}
                                       : devsim::Fault{.kind = devsim::FaultKind::StatusFF, .command = 0x05, .count = -1};
  const LPARAM cause = static_cast<LPARAM>(receiver ? CMoraventUSBDevice::MissCause::NotReachable
                                                    : CMoraventUSBDevice::MissCause::Refused);
  BuildKindPage();
  Plug(GetParam().attach({}));
  model_->InjectFault(fault);
  ConnectOnWindowThread();
  ASSERT_FALSE(page_->IsConnectFinished());
  EXPECT_FALSE(page_->GetCommandChannel().IsSilent());
  // A folder in the place of the temporary file this thread writes the mark through.
  const std::string temporary = "device_record.json." + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetCurrentThreadId()) + ".tmp";
  std::filesystem::create_directories(FolderPath(temporary + "/in the way"));
  plat::DebugCapture log;
  OnWindowThread([&] { PickColour(0x3C); });
  std::vector<std::vector<UINT_PTR>> seen;
  OnWindowThread([&] { seen = main_.Take(); });
  std::vector<LPARAM> causes;
  for (const auto& message : seen)
    if (message[0] == WM_DEVICE_SILENT) causes.push_back(static_cast<LPARAM>(message[2]));
  EXPECT_EQ(causes, std::vector<LPARAM>{cause});
  EXPECT_TRUE(page_->IsBehindScreen());
  EXPECT_GE(Count(log, "could not be written"), 1u);

  // The way is clear: the page's next probe writes the mark, while the device still does not take it.
  EXPECT_FALSE(Marked());
  std::filesystem::remove_all(FolderPath(temporary));
  OnWindowThread([&] { ASSERT_TRUE(clocktest::Advance(20000, 100, clocktest::HandleMessages)); });
  EXPECT_TRUE(Marked());
  EXPECT_TRUE(page_->IsBehindScreen());

  model_->ClearFaults();
  model_->SetLinkUp(true);
  HandleMessages();
  OnWindowThread([&] { ASSERT_TRUE(clocktest::Advance(20000, 100, clocktest::HandleMessages)); });
  EXPECT_TRUE(page_->IsConnectFinished());
  EXPECT_FALSE(page_->IsBehindScreen());
  EXPECT_FALSE(Marked());
  EXPECT_EQ(page_->GetLightParams().Red, 0x3C);
  ExpectDeviceHoldsTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceBehindTheScreenTest, testing::ValuesIn(kKinds, kKinds + 3),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// A change the user makes at any moment of a connect: before the list entry's connect timer has run the
// connect (also when another device of the model took the place of the one the page read before), while
// the connect's reads wait out a late device, or while the device is silent at its connect.
// Once the device can be read and written, it holds the screen: the user's change on top of the device's
// own values, which the user did not choose (its light colour); the user hears once where it is late.
enum class ConnectMoment { BeforeConnectTimer, BeforeConnectTimerAfterASwap, DuringConnectReads, SilentAtConnect };
enum class UserChange { Rate, Dpi, KeyRemap, Light, ProfileSwitch };

class ChangeAtConnectTest : public DeviceBehindTheScreenTest {
 protected:
  static constexpr BYTE kDevicesOwnRed = 0x2D;
  static constexpr WORD kPickedRate = 1;

  // The device's own light colour in the block of its current profile, where the page reads it.
  void GiveTheDeviceItsOwnColour() {
    const int current = model_->Engine().CurrentProfile();
    std::vector<uint8_t> block = model_->Engine().SettingsBlock(current);
    block[Keyboard() != nullptr ? KeyboardSettingsBlock::kRed : MouseSettingsBlock::kRed] = kDevicesOwnRed;
    ASSERT_TRUE(model_->Engine().SetSettingsBlock(current, block));
  }
  // The change as the main window makes it: stored, saved and handed to the page's owner, which writes it.
  void Make(UserChange change) {
    CMoraventMouseDevice* mouse = Mouse();
    switch (change) {
      case UserChange::Rate:
        if (mouse != nullptr) {
          MouseSystemStages stages = mouse->GetSystemStages();
          stages.ReportSelectItemUSB = stages.ReportSelectItem24K = kPickedRate;
          mouse->SetSystemStages(stages);
        } else {
          KeyboardSystemStages stages = Keyboard()->GetSystemStageRecord();
          stages.PollingRate = kPickedRate;
          Keyboard()->SetSystemStages(stages.Repeat | static_cast<DWORD>(stages.RepeatDelay) << 16,
                                      stages.Key6Flag | static_cast<DWORD>(stages.PollingRate) << 16,
                                      stages.WFlag | static_cast<DWORD>(stages.WinFlag) << 16);
        }
        page_->SaveProfile();
        page_->WriteChange(CMoraventUSBDevice::ShareBlock);
        break;
      case UserChange::Dpi: {
        std::vector<DpiStageRecord> stages = mouse->GetDpiStages();
        stages[1].StageDPIX = stages[1].StageDPIY = 1250;
        mouse->SetDpiStages(stages);
        page_->SaveProfile();
        page_->WriteChange(CMoraventUSBDevice::ShareBlock);
        break;
      }
      case UserChange::KeyRemap:
        ChangeKeys([](std::vector<KeyAssignment>& keys) {
          keys[2].Current.Type = 0xA0;
          keys[2].Current.P1 = 0;
          keys[2].Current.P2 = 0;
        });
        page_->SaveProfile();
        page_->WriteChange(CMoraventUSBDevice::ShareKeys);
        break;
      case UserChange::Light: PickColour(0x44); break;
      case UserChange::ProfileSwitch: SwitchProfile(); break;
    }
  }
  // Whether the page shows the change.
  void ExpectShown(UserChange change, const DuiLib::CDuiString& firstProfile) {
    switch (change) {
      case UserChange::Rate:
        if (Mouse() != nullptr) {
          EXPECT_EQ(Mouse()->GetSystemStages().ReportSelectItemUSB, kPickedRate);
        } else {
          EXPECT_EQ(Keyboard()->GetSystemStageRecord().PollingRate, kPickedRate);
        }
        break;
      case UserChange::Dpi: EXPECT_EQ(static_cast<int>(Mouse()->GetDpiStages()[1].StageDPIX), 1250); break;
      case UserChange::KeyRemap: EXPECT_EQ(page_->GetKeyList()[2].Current.Type, 0xA0); break;
      case UserChange::Light: EXPECT_EQ(page_->GetLightParams().Red, 0x44); break;
      case UserChange::ProfileSwitch: EXPECT_NE(page_->GetProfileBaseName(), firstProfile); break;
    }
  }
};

TEST_P(ChangeAtConnectTest, AChangeMadeAtAnyMomentOfTheConnectReachesTheDeviceOverItsOwnValues) {
  const ConnectMoment moments[] = {ConnectMoment::BeforeConnectTimer, ConnectMoment::BeforeConnectTimerAfterASwap,
                                   ConnectMoment::DuringConnectReads, ConnectMoment::SilentAtConnect};
  const UserChange changes[] = {UserChange::Rate, UserChange::Dpi, UserChange::KeyRemap, UserChange::Light,
                                UserChange::ProfileSwitch};
  for (ConnectMoment moment : moments) {
    for (UserChange change : changes) {
      if (change == UserChange::Dpi && std::string(GetParam().folder) != "mouse") continue;  // a mouse's stages
      SCOPED_TRACE(testing::Message() << "moment " << static_cast<int>(moment) << ", change " << static_cast<int>(change));
      Discard();
      std::filesystem::remove_all(FolderPath());
      BuildKindPage();
      const bool beforeTimer =
          moment == ConnectMoment::BeforeConnectTimer || moment == ConnectMoment::BeforeConnectTimerAfterASwap;
      if (moment == ConnectMoment::BeforeConnectTimerAfterASwap) {
        // The page read a device of the model; another one is plugged in its place.
        Plug(GetParam().attach({}));
        ConnectOnWindowThread();
        page_->GetCommandChannel().CloseDevices();
        model_.reset();
      }
      Plug(GetParam().attach({}));
      GiveTheDeviceItsOwnColour();
      SilenceNotices();  // what an earlier row's page posted
      plat::DebugCapture log;
      const DuiLib::CDuiString firstProfile = page_->GetProfileBaseName();
      if (beforeTimer) {
        // The entry is shown and the connect timer armed; the user is quicker.
        page_->TakeProfileBeforeConnect();
        OnWindowThread([&] { Make(change); });
        EXPECT_FALSE(page_->IsConnectFinished());
        ConnectOnWindowThread();
      } else {
        model_->InjectFault(moment == ConnectMoment::SilentAtConnect
                                ? devsim::Fault{.kind = devsim::FaultKind::NoReply, .count = -1}
                                : devsim::Fault{.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 6000});
        ConnectOnWindowThread(false);
        // Silent at its connect: the connect's reads off the window's thread find the silence first.
        if (moment == ConnectMoment::SilentAtConnect) {
          ASSERT_TRUE(clocktest::AdvanceUntil([&] { return page_->GetCommandChannel().IsSilent(); }, 10,
                                              clocktest::kNoLimit, clocktest::HandleMessages));
        }
        EXPECT_FALSE(page_->IsConnectFinished());
        // Made while the connect's reads are out: the window waits on no exchange of its own.
        if (moment == ConnectMoment::DuringConnectReads)
          WithTheClockStill([&] { Make(change); });
        else
          OnWindowThread([&] { Make(change); });
        model_->ClearFaults();
        AskOffTheWindowsThread();
      }
      HandleMessages();
      EXPECT_TRUE(page_->IsConnectFinished());
      EXPECT_FALSE(page_->IsBehindScreen());
      EXPECT_FALSE(Marked());
      EXPECT_EQ(Count(log, "brought to the profile on screen"), 1u);
      // Told once where the change waited for the device to answer (the connect's reads were cut short);
      // not where the connect read the device and followed it. A change made while the reads are out waits
      // for them without an exchange of its own: late only if they were cut short.
      const bool cut = Count(log, "the connect could not read the device whole") > 0;
      if (beforeTimer) {
        EXPECT_FALSE(cut);
      }
      if (moment == ConnectMoment::SilentAtConnect) {
        EXPECT_TRUE(cut);
      }
      EXPECT_EQ(SilenceNotices(), cut ? 1u : 0u) << LogOf(log);
      ExpectShown(change, firstProfile);
      if (change != UserChange::Light && change != UserChange::ProfileSwitch) {
        EXPECT_EQ(page_->GetLightParams().Red, kDevicesOwnRed);
      }
      ExpectDeviceHoldsTheScreen();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeAtConnectTest,
                         testing::Values(devicetest::kCableMouse, devicetest::kReceiverMouse,
                                         devicetest::kCableKeyboard, devicetest::kReceiverKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// The catch-up itself, on the virtual clock: a device that answers but does not take the whole profile is
// told once per cause, keeps its mark, is written again only after a pause that grows, and is logged as
// brought to the profile only once every byte of it is on the device.
class CatchUpTest : public SilentSpellTest {
 protected:
  // The program's life for `ms` of the virtual clock, or until `until` holds: the window's thread handles
  // what comes to it and polls the power status every 3 s as the list entry does; another thread moves
  // the clock on whenever every thread waits.
  void Live(uint64_t ms, const std::function<bool()>& until = {}) {
    const clocktest::ClockDriver clock(10);
    const uint64_t end = plat::ClockNowMs() + ms;
    uint64_t poll = plat::ClockNowMs() + 3000;
    while (plat::ClockNowMs() < end && !(until && until())) {
      clocktest::HandleMessages();
      if (plat::ClockNowMs() >= poll) {
        page_->PollPowerStatus();
        poll += 3000;
      }
      Sleep(10);
    }
  }
  // The notices' causes the main window got.
  std::vector<LPARAM> Notices() {
    std::vector<std::vector<UINT_PTR>> seen;
    OnWindowThread([&] { seen = main_.Take(); });
    std::vector<LPARAM> causes;
    for (const auto& message : seen)
      if (message[0] == WM_DEVICE_SILENT) causes.push_back(static_cast<LPARAM>(message[2]));
    return causes;
  }
  // Key 2 calls macro 0 of the device's list, 40 events long (176 bytes on the device).
  void CallLongMacro() {
    std::string events = R"({"Events":[)";
    for (int i = 0; i < 40; ++i) events += std::string(i ? "," : "") + R"({"Type":1,"Action":"down","Button":4,"Delay":"10"})";
    WriteUserFile("macro.config", R"({"MacroInfo":[{"MacroName":"Long","Guid":"m1"}]})");
    WriteUserFile("m1.mac", events + "]}");
    page_->OnMacroListChanged();
    ChangeKeys([](std::vector<KeyAssignment>& keys) {
      keys[2].Current.Type = KeyTypeMacro;
      keys[2].Current.P1 = 0;
      keys[2].Current.P2 = 1;
    });
    page_->SaveProfile();
  }
};

TEST_P(CatchUpTest, TheDeviceIsBroughtToTheProfileOnlyWhenItHoldsAllOfItAndRefusalsAreTriedAgainAfterGrowingPauses) {
  enum class Row { MacrosDoNotFit, RefusedForEver, RefusedThenTaken };
  struct Case {
    const char* name;
    Row row;
    LPARAM cause;
  };
  const Case cases[] = {
      {"macros that do not fit", Row::MacrosDoNotFit, static_cast<LPARAM>(CMoraventUSBDevice::MissCause::NoRoom)},
      {"a block refused for ever", Row::RefusedForEver, static_cast<LPARAM>(CMoraventUSBDevice::MissCause::Refused)},
      {"a block refused, then taken", Row::RefusedThenTaken,
       static_cast<LPARAM>(CMoraventUSBDevice::MissCause::Refused)},
  };
  const uint64_t kTenMinutes = 10 * 60 * 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    Notices();  // what an earlier row's page posted
    plat::DebugCapture log;
    const Bytes blockBefore = model_->Engine().AreaBytes(Area::Config);
    const auto tries = [&] { return Count(log, "did not take the whole profile on screen"); };
    const auto brought = [&] { return Count(log, "brought to the profile on screen"); };

    if (c.row == Row::MacrosDoNotFit) {
      // Silent while the user changes a colour; a key of the profile calls a macro the device has no room
      // for.
      model_->Engine().SetMacroSpace(0);
      OnWindowThread([&] { CallLongMacro(); });
      model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
      OnWindowThread([&] { PickColour(0x52); });
      HandleMessages();
      EXPECT_EQ(Notices(), std::vector<LPARAM>{0});  // silent
      model_->ClearFaults();
      AskOffTheWindowsThread();
    } else {
      model_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x06,
                           .count = c.row == Row::RefusedForEver ? -1 : 2});
      OnWindowThread([&] { PickColour(0x52); });
    }
    Live(kTenMinutes, [&] { return c.row == Row::RefusedThenTaken && brought() > 0; });

    if (c.row != Row::RefusedThenTaken) {
      // Ten minutes of answered probes and polls: a handful of whole uploads, each after a longer pause
      // (2 s doubling to 5 minutes), never "brought", one notice, the mark kept.
      EXPECT_GE(tries(), 3u);
      EXPECT_LE(tries(), 11u) << "whole uploads in ten minutes";
      EXPECT_EQ(brought(), 0u);
      EXPECT_TRUE(page_->IsBehindScreen());
      EXPECT_TRUE(Marked());
      EXPECT_EQ(Notices(), std::vector<LPARAM>{c.cause});
      if (c.row == Row::MacrosDoNotFit) {
        // What could be written was: the colour is in the device's block.
        EXPECT_NE(model_->Engine().AreaBytes(Area::Config), blockBefore);
        model_->Engine().SetMacroSpace(8);
      } else {
        EXPECT_EQ(model_->Engine().AreaBytes(Area::Config), blockBefore);
        model_->ClearFaults();
      }
      // The next try after the pause takes it all.
      Live(6 * 60 * 1000, [&] { return brought() > 0; });
    } else {
      EXPECT_EQ(Notices(), std::vector<LPARAM>{c.cause});
    }
    EXPECT_EQ(brought(), 1u);
    EXPECT_FALSE(page_->IsBehindScreen());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(page_->GetLightParams().Red, 0x52);
    ExpectDeviceHoldsTheScreen();
    EXPECT_TRUE(Notices().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CatchUpTest, testing::ValuesIn(kKinds, kKinds + 3),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// The catch-up of a device that answers again, but each exchange 900 ms late, runs on the page's exchange
// thread: the window hands it over and goes on, the clock standing still. Whatever comes meanwhile (the
// user's change, an unplug, the page going, the program's end), the change is kept and written after it,
// a device gone is brought by its next connect, and "brought" is logged only once the device holds the
// screen. The replies come within their time-outs, so the clock moves only while every thread is at rest.
// A change made while the catch-up's reads or its write are out costs the window no exchange: it is made
// with the clock standing still.
enum class Meanwhile { Nothing, Change, ChangeAfterTheReads, ChangeDuringTheWrite, Unplug, PageClosed, ProgramEnds };

class CatchUpOffTheWindowTest : public SilentSpellTest {
 protected:
  // What the window's thread was handed, taken with the clock standing still.
  void HandOverWithTheClockStill() { WithTheClockStill([] { clocktest::HandleMessages(); }); }
  // The window's thread handles what it is handed while the clock moves on, until `until` holds.
  void LiveUntil(const std::function<bool()>& until) {
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return !page_->IsCatchingUp() && until(); }, 10, clocktest::kNoLimit,
                                        clocktest::HandleMessages));
  }
  // What the merge with the profile knows the device holds (what it read, and what the catch-up and the
  // uploads wrote that the device took) is what the device holds: its block of profile 0 and its key table.
  void ExpectAgreementHoldsTheDevice() {
    const DeviceValues& held = page_->Owner().Held();
    const Bytes config = model_->Engine().AreaBytes(Area::Config);
    const Bytes keys = model_->Engine().AreaBytes(Area::KeyTable);
    ASSERT_FALSE(held.block.empty());
    ASSERT_FALSE(held.keys.empty());
    ASSERT_LE(held.block.size(), config.size());
    ASSERT_LE(held.keys.size(), keys.size());
    EXPECT_EQ(held.block, Bytes(config.begin(), config.begin() + static_cast<std::ptrdiff_t>(held.block.size())));
    EXPECT_EQ(held.keys, Bytes(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(held.keys.size())));
  }
  // The same device attached again (a replug), or found by a restarted program.
  std::unique_ptr<devsim::DeviceModel> Attach() {
    devsim::AttachOptions options;
    if (auto* mouse = dynamic_cast<devsim::MouseModel*>(model_.get())) options.mouse = mouse->SharedState();
    if (auto* keyboard = dynamic_cast<devsim::KeyboardModel*>(model_.get())) options.keyboard = keyboard->SharedState();
    return GetParam().attach(options);
  }
};

TEST_P(CatchUpOffTheWindowTest, TheWindowHandsTheCatchUpOverAndWhatComesMeanwhileIsKept) {
  for (Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Change, Meanwhile::ChangeAfterTheReads,
                              Meanwhile::ChangeDuringTheWrite, Meanwhile::Unplug, Meanwhile::PageClosed,
                              Meanwhile::ProgramEnds}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    StartAfresh();
    SilenceNotices();
    plat::DebugCapture log;
    const auto brought = [&] { return Count(log, "brought to the profile on screen"); };
    const std::string device = WideToUtf8(page_->DeviceKey().c_str());
    const std::string profile = WideToUtf8(page_->GetProfileBaseName().GetData());
    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    OnWindowThread([&] { PickColour(0x41); });
    HandleMessages();
    ASSERT_TRUE(page_->IsBehindScreen());
    EXPECT_EQ(SilenceNotices(), 1u);

    // The device answers again, late: an exchange off the window's thread finds it.
    model_->ClearFaults();
    model_->InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 900});
    {
      const clocktest::ClockDriver clock(10, clocktest::ClockDriver::kSettled);
      std::thread([&] {
        BYTE current = 0;
        page_->GetCommandChannel().ReadConfig(&current, 1, 0);
      }).join();
    }
    ASSERT_FALSE(page_->GetCommandChannel().IsSilent());
    const uint64_t handedOver = plat::ClockNowMs();
    HandOverWithTheClockStill();
    EXPECT_TRUE(page_->IsCatchingUp()) << LogOf(log);
    EXPECT_EQ(plat::ClockNowMs(), handedOver);

    BYTE shown = 0x41;
    switch (meanwhile) {
      case Meanwhile::Nothing: LiveUntil([&] { return brought() > 0; }); break;
      case Meanwhile::Change:
      case Meanwhile::ChangeDuringTheWrite: {
        // The user's change waits in the profile for the catch-up, without an exchange of the window's, and
        // is written after it: the reads find the profile changed, the write finds the screen changed.
        if (meanwhile == Meanwhile::ChangeDuringTheWrite) {
          ASSERT_TRUE(clocktest::AdvanceUntil([&] { return Count(log, "came back is read and merged") > 0; }, 10,
                                              clocktest::kNoLimit, clocktest::HandleMessages));
          ASSERT_TRUE(page_->IsCatchingUp()) << LogOf(log);
        }
        WithTheClockStill([&] { PickColour(0x77); });
        EXPECT_EQ(plat::ClockNowMs() == handedOver, meanwhile == Meanwhile::Change);
        EXPECT_EQ(Count(log, "waits in the profile; it is written after"), 1u) << LogOf(log);
        shown = 0x77;
        LiveUntil([&] { return brought() > 0; });
        // What the change left in the profile while the catch-up's reads were out is no change of the
        // device's own.
        EXPECT_EQ(Count(log, "the device's own change is taken"), 0u) << LogOf(log);
        break;
      }
      case Meanwhile::ChangeAfterTheReads: {
        // The reads are back, what they found not yet taken on the window's thread: the change made now
        // is newer than what they found, and the merge takes none of it for the device's own.
        {
          const clocktest::ClockDriver clock(10, clocktest::ClockDriver::kSettled);
          ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60000, QS_ALLINPUT), WAIT_OBJECT_0);
        }
        WithTheClockStill([&] { PickColour(0x77); });
        shown = 0x77;
        LiveUntil([&] { return brought() > 0; });
        EXPECT_EQ(Count(log, "the device's own change is taken"), 0u) << LogOf(log);
        break;
      }
      case Meanwhile::Unplug:
        page_->GetCommandChannel().CloseDevices();
        LiveUntil([] { return true; });
        EXPECT_TRUE(page_->IsBehindScreen());
        break;
      case Meanwhile::PageClosed:
        // The page goes with its threads; its device's mark stays for the next page.
        manager_.reset();
        page_ = nullptr;
        break;
      case Meanwhile::ProgramEnds:
        page_->StopPageThreads();
        break;
    }
    if (meanwhile == Meanwhile::Unplug || meanwhile == Meanwhile::PageClosed || meanwhile == Meanwhile::ProgramEnds) {
      EXPECT_EQ(brought(), 0u);
      const Json::Value record =
          CJsonFile::ReadJsonFile(DuiLib::CDuiString(Utf8ToWide(FolderPath("device_record.json")).c_str()));
      EXPECT_TRUE(record["devices"][device]["profiles"][profile]["unsent"].asBool()) << "the mark stays";
      // Found again by its next connect (or a restarted program's), which brings it.
      std::unique_ptr<devsim::DeviceModel> again = Attach();
      if (page_ == nullptr || meanwhile == Meanwhile::ProgramEnds) {
        model_.reset();
        BuildKindPage();
      } else {
        page_->GetCommandChannel().CloseDevices();
      }
      Plug(std::move(again));
      Connect();
      page_->StopLightThread();
    }
    EXPECT_FALSE(page_->IsCatchingUp());
    EXPECT_FALSE(page_->IsBehindScreen()) << LogOf(log);
    EXPECT_FALSE(Marked());
    EXPECT_EQ(brought(), 1u);
    EXPECT_EQ(page_->GetLightParams().Red, shown);
    EXPECT_EQ(SilenceNotices(), 0u);
    ExpectAgreementHoldsTheDevice();
    model_->ClearFaults();
    ExpectDeviceHoldsTheScreen();
  }
}

// The device's own sync request, its exchanges answered late: the window hands the read over with the
// clock standing still; the colour the device alone changed is the profile's once it is back.
TEST_P(CatchUpOffTheWindowTest, TheDevicesOwnSyncRequestIsReadOffTheWindowsThread) {
  StartAfresh();
  plat::DebugCapture log;
  const int current = model_->Engine().CurrentProfile();
  std::vector<uint8_t> block = model_->Engine().SettingsBlock(current);
  const bool keyboard = dynamic_cast<CMoraventKeyboardDevice*>(page_) != nullptr;
  block[keyboard ? KeyboardSettingsBlock::kRed : MouseSettingsBlock::kRed] = 0x2D;
  ASSERT_TRUE(model_->Engine().SetSettingsBlock(current, block));
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 900});
  WithTheClockStill([&] { page_->OnSyncRequest(); });
  EXPECT_TRUE(page_->IsCatchingUp());
  LiveUntil([] { return true; });
  EXPECT_EQ(page_->GetLightParams().Red, 0x2D) << LogOf(log);
  EXPECT_EQ(Count(log, "the device's own change is taken"), 1u);
  EXPECT_FALSE(page_->IsBehindScreen());
  EXPECT_EQ(SilenceNotices(), 0u);
  model_->ClearFaults();
  ExpectDeviceHoldsTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CatchUpOffTheWindowTest, testing::ValuesIn(kKinds, kKinds + 3),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
