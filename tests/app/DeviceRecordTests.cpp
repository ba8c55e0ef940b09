// What a device holds and what its profile holds, reconciled by content, in the main window of this process
// on the virtual clock with both mice (on their one "mouse" folder) and a cable keyboard plugged. One table:
// the device (the wired mouse, the receiver's mouse, the cable keyboard) x how it is read again (Periconf
// started again, a replug, a connect cut short by a silence and finished when it answers, a sync event, a
// DPI stage pressed on the mouse) x who changed each setting meanwhile (nobody, the device itself, the
// profile on screen while the device did not take it, both). Each setting of a row has its own side, in
// turn, so that every kind sees every side for every setting. After each row the device, the other mouse,
// the profile file and both pages hold what the rule gives: the device's value where only it changed, the
// screen's where the screen changed it (alone or with the device), the first one where nobody did.
// Then the moments between: the other page's share as a mouse comes back, a stage pressed while a write
// is out, and the user's changes made with the device late and the clock standing still.
#include <json/json.h>

#include <functional>
#include <thread>

#include "DeviceOptionUI.h"
#include "JsonFile.h"
#include "LightControlUI.h"
#include "MainWndFixture.h"
#include "MoraventKeyboardDevice.h"
#include "MouseSettingsBlock.h"
#include "KeyboardSettingsBlock.h"
#include "devsim/devsim.h"

namespace {

using namespace DuiLib;
using apptest::BoxAnswers;

enum class Kind { WiredMouse, ReceiverMouse, CableKeyboard };
enum class Trigger { Restart, Replug, CutShort, Sync, StagePress, LinkUp, SilenceEnded };
enum class Who { Neither, Device, Profile, Both };

const char* KindName(Kind k) {
  static const char* const names[] = {"wired_mouse", "receiver_mouse", "cable_keyboard"};
  return names[static_cast<int>(k)];
}
const char* TriggerName(Trigger t) {
  static const char* const names[] = {"restart", "replug", "cut_short_then_finished", "sync_event", "stage_press",
                                      "link_up", "silence_ended"};
  return names[static_cast<int>(t)];
}
const char* WhoName(Who w) {
  static const char* const names[] = {"neither", "device", "profile", "both"};
  return names[static_cast<int>(w)];
}

struct Row {
  Kind kind;
  Trigger trigger;
  int turn;  // setting i is changed by Who((i + turn) % 4)
  // The other mouse's page on screen while the device is read again, not the device's own (a restart shows
  // the first page in either case).
  bool otherOnScreen = false;
};

class ThreeDevicesTest;

// One setting a profile fills and the device holds: its value on the device, in the file and on the page,
// how the device changes it by itself, and the user's pick of it in the window.
struct Setting {
  const char* name;
  int onDevice, onScreen;
  std::function<int(devsim::DeviceModel&)> device;
  std::function<void(devsim::DeviceModel&, int)> setDevice;
  std::function<int(const Json::Value& entry)> file;
  std::function<int(CMoraventUSBDevice&)> page;
  std::function<void(ThreeDevicesTest&, CMoraventUSBDevice&, int)> pick;
  // What the page's controls show of it; empty where the table does not look.
  std::function<int(ThreeDevicesTest&, CMoraventUSBDevice&)> shown = {};
};

int BlockByte(devsim::DeviceModel& model, size_t at) { return model.Engine().SettingsBlock(0)[at]; }
int BlockWord(devsim::DeviceModel& model, size_t at) {
  const std::vector<uint8_t> block = model.Engine().SettingsBlock(0);
  return block[at] | block[at + 1] << 8;
}
void SetBlock(devsim::DeviceModel& model, size_t at, std::vector<uint8_t> bytes) {
  ASSERT_TRUE(model.Engine().SetAreaBytes(devsim::Area::Config, at, bytes));
}
int KeySlot(devsim::DeviceModel& model, int slot) {
  const std::vector<uint8_t> table = model.Engine().AreaBytes(devsim::Area::KeyTable);
  return table[3 * slot] << 16 | table[3 * slot + 1] << 8 | table[3 * slot + 2];
}
void SetKeySlot(devsim::DeviceModel& model, int slot, int packed) {
  ASSERT_TRUE(model.Engine().SetAreaBytes(devsim::Area::KeyTable, static_cast<size_t>(3 * slot),
                                         {static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                                          static_cast<uint8_t>(packed)}));
}
CMoraventMouseDevice& AsMouse(CMoraventUSBDevice& page) { return dynamic_cast<CMoraventMouseDevice&>(page); }
CMoraventKeyboardDevice& AsKeyboard(CMoraventUSBDevice& page) { return dynamic_cast<CMoraventKeyboardDevice&>(page); }

constexpr size_t kStage2X = MouseSettingsBlock::kStages + 2 * MouseSettingsBlock::kStageSize + 2;
constexpr size_t kStage3On = MouseSettingsBlock::kStages + 3 * MouseSettingsBlock::kStageSize;

// Both mice (on their one "mouse" folder) and a cable keyboard plugged into the main window of this
// process, each connected, read and holding its profile.
class ThreeDevicesTest : public MainWndTest {
 public:
  void SetUp() override {
    MainWndTest::SetUp();
    driver_ = std::make_unique<apptest::ClockDriver>();
    wired_ = devsim::AttachWiredMouse();
    receiver_ = devsim::AttachSecondReceiver();
    keyboard_ = devsim::AttachWiredKeyboard();
    ASSERT_NO_FATAL_FAILURE(FindPages());
  }
  void TearDown() override {
    apptest::EndMainWindow(window_, hwnd_);
    window_ = nullptr;
    driver_.reset();
    wired_.reset();
    receiver_.reset();
    keyboard_.reset();
    MainWndTest::TearDown();
  }

  // ---- The program, its pages and devices ------------------------------------------------------------

  // The pages once every device is connected, read and brought to its profile.
  void FindPages() {
    auto ready = [](CMoraventUSBDevice* page) {
      return page != nullptr && page->GetCommandChannel().IsOpen() && page->IsConnectFinished() && !page->IsBehindScreen() &&
             !page->IsCatchingUp();
    };
    ASSERT_TRUE(apptest::PumpUntil([&] {
      wiredPage_ = receiverPage_ = keyboardPage_ = nullptr;
      for (CMoraventUSBDevice* page : window_->MousePages())
        if (page->GetCommandChannel().IsOpen()) (page->GetCommandChannel().IsReceiverLink() ? receiverPage_ : wiredPage_) = page;
      if (!window_->KeyboardPages().empty()) keyboardPage_ = window_->KeyboardPages()[0];
      return ready(wiredPage_) && ready(receiverPage_) && ready(keyboardPage_) && !window_->IsProfileShareOwed();
    }, 30000));
  }
  void Restart() {
    apptest::EndMainWindow(window_, hwnd_);
    window_ = new CMainWnd;
    ASSERT_NE(window_->Create(nullptr, L"KORVA-R512Zedar", 0x96CA0000, 0, 0, 0, 800, 572), nullptr);
    hwnd_ = window_->GetHWND();
  }
  CMoraventUSBDevice* PageOf(Kind kind) const {
    return kind == Kind::WiredMouse ? wiredPage_ : kind == Kind::ReceiverMouse ? receiverPage_ : keyboardPage_;
  }
  devsim::DeviceModel& ModelOf(Kind kind) const {
    return kind == Kind::WiredMouse ? static_cast<devsim::DeviceModel&>(*wired_)
           : kind == Kind::ReceiverMouse ? static_cast<devsim::DeviceModel&>(*receiver_)
                                         : static_cast<devsim::DeviceModel&>(*keyboard_);
  }
  using MainWndTest::MakeCurrent;
  Json::Value Entry(CMoraventUSBDevice* page) { return CJsonFile::ReadJsonFile(page->GetProfileName())["Device"][0u]; }
  CControlUI* Control(CMoraventUSBDevice& page, LPCWSTR name) {
    return window_->PaintManager().FindSubControlByName(&page, name);
  }
  bool Selected(CMoraventUSBDevice& page, const std::wstring& name) {
    auto* option = dynamic_cast<COptionUI*>(Control(page, name.c_str()));
    return option != nullptr && option->IsSelected();
  }
  // The option of a group the controls show selected; -1 for none, -2 for more than one.
  int SelectedOf(CMoraventUSBDevice& page, const wchar_t* prefix, int count) {
    int found = -1;
    for (int n = 0; n < count; ++n)
      if (Selected(page, prefix + std::to_wstring(n))) found = found == -1 ? n : -2;
    return found;
  }
  // An option of the keyboard's settings tab picked, as its notification reaches the window.
  void PickKeyboardOption(CMoraventUSBDevice& page, LPCWSTR name, bool selected) {
    auto* option = dynamic_cast<COptionUI*>(Control(page, name));
    ASSERT_NE(option, nullptr) << name;
    option->Selected(selected, false);
    TNotifyUI msg{};
    msg.sType = DUI_MSGTYPE_SELECTCHANGED;
    msg.pSender = option;
    window_->OnKeyboardSetting(msg);
  }
  void PickKey(CMoraventUSBDevice& page, int key, int packed) {
    std::vector<KeyAssignment> keys = page.GetKeyList();
    keys[static_cast<size_t>(key)].Current = KeyFunction::FromPacked(0, static_cast<DWORD>(packed));
    page.SetKeyList(keys);
    page.SaveProfile();
    window_->UploadKeyAssignments();
  }
  void PickBrightness(CMoraventUSBDevice& page, int level) {
    auto* light = dynamic_cast<CLightControlUI*>(Control(page, L"LightControlItem"));
    ASSERT_NE(light, nullptr);
    light->SetBrightness(level);
    window_->OnBrightnessChanged();
  }

  // ---- The settings of each kind ----------------------------------------------------------------------

  static std::vector<Setting> MouseSettings() {
    return {
        {"rate", 1, 2, [](devsim::DeviceModel& m) { return BlockByte(m, MouseSettingsBlock::kPollingItem); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, MouseSettingsBlock::kPollingItem, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["ReportStages"]["StageActive"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsMouse(p).GetSystemStages().StageActive); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice&, int v) { t.window_->OnPollingRateSelect(v); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p) { return t.SelectedOf(p, L"polling_rate_option_", 6); }},
        {"DPI stage", 2000, 2400, [](devsim::DeviceModel& m) { return BlockWord(m, kStage2X); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, kStage2X, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); },
         [](const Json::Value& e) { return e["DPIStages"]["StageDPIs"][2u]["StageDPIX"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsMouse(p).GetDpiStages()[2].StageDPIX); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) {
           AsMouse(p).SetDpiStageValue(2, v);
           t.window_->OnDpiSliderChanged(2);
         },
         [](ThreeDevicesTest&, CMoraventUSBDevice& p) { return AsMouse(p).GetDpiSliderValue(2); }},
        {"stage on/off", 0, 0, [](devsim::DeviceModel& m) { return BlockByte(m, kStage3On); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, kStage3On, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["DPIStages"]["StageDPIs"][3u]["StageActive"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsMouse(p).GetDpiStages()[3].StageActive); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) {
           dynamic_cast<COptionUI*>(t.Control(p, L"DPI_enable_check_3"))->Selected(v != 0, false);
           t.window_->OnDpiEnableCheck(3);
         },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p) { return t.Selected(p, L"DPI_enable_check_3") ? 1 : 0; }},
        {"sensor option", 1, 1, [](devsim::DeviceModel& m) { return BlockByte(m, MouseSettingsBlock::kMotionSync); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, MouseSettingsBlock::kMotionSync, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["SystemStages"]["MotionSync"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsMouse(p).GetSystemStages().MotionSync); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice&, int v) { t.window_->OnMotionSyncSelect(v); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p) { return t.SelectedOf(p, L"motion_sync_option_", 2); }},
        {"light", 1, 4, [](devsim::DeviceModel& m) { return BlockByte(m, MouseSettingsBlock::kBrightness); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, MouseSettingsBlock::kBrightness, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["LightInfo"]["Light"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(p.GetLightParams().Brightness); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) { t.PickBrightness(p, v); }},
        {"key", 0x130100, 0x130200, [](devsim::DeviceModel& m) { return KeySlot(m, 3); },
         [](devsim::DeviceModel& m, int v) { SetKeySlot(m, 3, v); },
         [](const Json::Value& e) { return e["KeyList"][3u]["Assignment"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(p.GetKeyList()[3].Current.Packed()); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) { t.PickKey(p, 3, v); }},
    };
  }
  static std::vector<Setting> StageSettings() {
    return {{"pressed stage", 3, 4, [](devsim::DeviceModel& m) { return BlockByte(m, MouseSettingsBlock::kActiveStage); },
             [](devsim::DeviceModel& m, int v) { m.SwitchStage(static_cast<uint8_t>(v)); },
             [](const Json::Value& e) { return e["DPIStages"]["StageActive"].asInt(); },
             [](CMoraventUSBDevice& p) { return AsMouse(p).Profile().GetStageActive(); },
             [](ThreeDevicesTest& t, CMoraventUSBDevice&, int v) { t.window_->OnDpiEditClick(v); },
             [](ThreeDevicesTest& t, CMoraventUSBDevice& p) {
               return t.SelectedOf(p, L"DPI_select_check_", CMoraventMouseDevice::kDpiStageCount);
             }}};
  }
  static std::vector<Setting> KeyboardSettings() {
    return {
        {"rate", 1, 2, [](devsim::DeviceModel& m) { return BlockByte(m, KeyboardSettingsBlock::kPollingRate); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, KeyboardSettingsBlock::kPollingRate, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["SystemStages"]["PollingRate"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsKeyboard(p).GetSystemStageRecord().PollingRate); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) {
           t.PickKeyboardOption(p, (L"polling_rate_option_" + std::to_wstring(v)).c_str(), true);
         }},
        {"sensor option", 1, 1, [](devsim::DeviceModel& m) { return BlockByte(m, KeyboardSettingsBlock::kWinFlag); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, KeyboardSettingsBlock::kWinFlag, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["SystemStages"]["WinFlag"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(AsKeyboard(p).GetSystemStageRecord().WinFlag); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) { t.PickKeyboardOption(p, L"winlockflag_option", v != 0); }},
        {"light", 1, 2, [](devsim::DeviceModel& m) { return BlockByte(m, KeyboardSettingsBlock::kBrightness); },
         [](devsim::DeviceModel& m, int v) { SetBlock(m, KeyboardSettingsBlock::kBrightness, {static_cast<uint8_t>(v)}); },
         [](const Json::Value& e) { return e["LightInfo"]["Light"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(p.GetLightParams().Brightness); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) { t.PickBrightness(p, v); }},
        {"key", 0x30E900, 0x200104, [](devsim::DeviceModel& m) { return KeySlot(m, 3); },
         [](devsim::DeviceModel& m, int v) { SetKeySlot(m, 3, v); },
         [](const Json::Value& e) { return e["KeyList"][3u]["Assignment"].asInt(); },
         [](CMoraventUSBDevice& p) { return static_cast<int>(p.GetKeyList()[3].Current.Packed()); },
         [](ThreeDevicesTest& t, CMoraventUSBDevice& p, int v) { t.PickKey(p, 3, v); }},
    };
  }

  std::unique_ptr<apptest::ClockDriver> driver_;
  std::unique_ptr<devsim::MouseModel> wired_, receiver_;
  std::unique_ptr<devsim::KeyboardModel> keyboard_;
  CMoraventUSBDevice* wiredPage_ = nullptr;
  CMoraventUSBDevice* receiverPage_ = nullptr;
  CMoraventUSBDevice* keyboardPage_ = nullptr;
};

class DeviceRecordTest : public ThreeDevicesTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DeviceRecordTest, TheDeviceTheFileAndThePagesHoldWhatTheRuleGives) {
  const Row row = GetParam();
  const bool mouse = row.kind == Kind::WiredMouse || row.kind == Kind::ReceiverMouse;
  const Kind otherKind = row.kind == Kind::WiredMouse ? Kind::ReceiverMouse : Kind::WiredMouse;
  const std::vector<Setting> settings =
      row.trigger == Trigger::StagePress ? StageSettings() : mouse ? MouseSettings() : KeyboardSettings();
  devsim::DeviceModel& model = ModelOf(row.kind);
  std::vector<Who> who;
  std::vector<int> first;
  for (size_t i = 0; i < settings.size(); ++i) {
    who.push_back(static_cast<Who>((static_cast<int>(i) + row.turn) % 4));
    first.push_back(settings[i].device(model));
    SCOPED_TRACE(settings[i].name);
    ASSERT_EQ(settings[i].file(Entry(PageOf(row.kind))), first[i]) << "the start agrees";
    ASSERT_NE(first[i], settings[i].onScreen);
  }
  auto changes = [&](Who side) {
    for (size_t i = 0; i < settings.size(); ++i)
      if (who[i] == side || who[i] == Who::Both) return true;
    return false;
  };
  const bool connects = row.trigger == Trigger::Restart || row.trigger == Trigger::Replug || row.trigger == Trigger::CutShort;
  plat::DebugCapture log;

  // The screen's changes, which the device does not take: silent for a connect to come or a silence that
  // ends, out of reach for a link that comes back, refusing for a read it asks for while connected.
  if (row.trigger == Trigger::LinkUp) {
    model.SetLinkUp(false);
  } else if (connects || row.trigger == Trigger::SilenceEnded) {
    model.InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
  } else {
    model.InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x06, .count = -1});
    model.InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x09, .count = -1});
  }
  if (changes(Who::Profile)) {
    BoxAnswers user({L"confirm_btn"});  // the device did not take it: told once
    MakeCurrent(PageOf(row.kind));
    for (size_t i = 0; i < settings.size(); ++i)
      if (who[i] == Who::Profile || who[i] == Who::Both) settings[i].pick(*this, *PageOf(row.kind), settings[i].onScreen);
    // The window hands the writes on: the notice comes once the device's exchange thread met the miss.
    ASSERT_TRUE(apptest::SettleDevices(window_));
    EXPECT_EQ(user.Texts().size(), 1u);
  }
  auto deviceChanges = [&] {
    for (size_t i = 0; i < settings.size(); ++i)
      if (who[i] == Who::Device || who[i] == Who::Both) settings[i].setDevice(model, settings[i].onDevice);
  };
  auto logged = [&](const std::string& text) {
    const std::vector<std::string> lines = log.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  auto cutShort = [&] { return logged("device connect cut short: "); };
  if (mouse) MakeCurrent(row.otherOnScreen ? PageOf(otherKind) : PageOf(row.kind));
  switch (row.trigger) {
    case Trigger::Restart:
      ASSERT_NO_FATAL_FAILURE(Restart());
      model.ClearFaults();
      deviceChanges();
      break;
    case Trigger::Replug:
      model.Unplug();
      ASSERT_TRUE(apptest::PumpUntil([&] { return !PageOf(row.kind)->GetCommandChannel().IsOpen(); }));
      model.ClearFaults();
      deviceChanges();
      model.Plug();
      break;
    case Trigger::CutShort: {
      model.Unplug();
      ASSERT_TRUE(apptest::PumpUntil([&] { return !PageOf(row.kind)->GetCommandChannel().IsOpen(); }));
      const auto before = cutShort();
      model.ClearCapture();
      model.Plug();
      // On the cable the connect is cut short; through the receiver the silent mouse is not in reach, and its
      // connect waits for the link watch to find it.
      ASSERT_TRUE(apptest::PumpUntil([&] {
        return cutShort() > before || (row.kind == Kind::ReceiverMouse && !model.Commands().empty());
      }, 30000));
      deviceChanges();
      model.ClearFaults();
      break;
    }
    case Trigger::Sync:
      deviceChanges();
      model.ClearCapture();
      model.SendEvent(devsim::event::kSyncRequest);
      // Read before the device takes anything again.
      ASSERT_TRUE(apptest::PumpUntil([&] {
        for (const auto& c : model.Commands())
          if (c[3] == 0x05) return true;
        return false;
      }));
      apptest::Pump();
      model.ClearFaults();
      break;
    case Trigger::LinkUp:
      // The link watch finds it out of reach, whatever the window asked of it.
      ASSERT_TRUE(apptest::PumpUntil([&] { return !PageOf(row.kind)->GetDeviceOption()->IsShown(); }, 30000));
      deviceChanges();
      model.SetLinkUp(true);
      break;
    case Trigger::SilenceEnded:
      ASSERT_TRUE(PageOf(row.kind)->GetCommandChannel().IsSilent());
      deviceChanges();
      model.ClearFaults();
      break;
    case Trigger::StagePress:
      if (changes(Who::Device)) {
        deviceChanges();
        ASSERT_TRUE(apptest::PumpUntil([&] {
          return AsMouse(*PageOf(row.kind)).GetBlockCopy().bytes[MouseSettingsBlock::kActiveStage] == settings[0].onDevice;
        }));
      }
      model.ClearFaults();
      break;
  }
  ASSERT_NO_FATAL_FAILURE(FindPages());

  CMoraventUSBDevice* page = PageOf(row.kind);
  // The page on screen shows the file at once, whichever device's read brought the change.
  CMoraventUSBDevice* onScreen = window_->ShownPage();
  if (mouse) {
    ASSERT_TRUE(onScreen == page || onScreen == PageOf(otherKind));
  }
  for (size_t i = 0; i < settings.size() && mouse; ++i) {
    if (!settings[i].shown) continue;
    SCOPED_TRACE(std::string(settings[i].name) + " changed by " + WhoName(who[i]));
    EXPECT_EQ(settings[i].shown(*this, *onScreen), settings[i].file(Entry(onScreen)))
        << (onScreen == page ? "its own page" : "the other mouse's page") << " on screen, not made current again";
  }
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(std::string(settings[i].name) + " changed by " + WhoName(who[i]));
    const int expected = who[i] == Who::Device                              ? settings[i].onDevice
                         : who[i] == Who::Profile || who[i] == Who::Both ? settings[i].onScreen
                                                                           : first[i];
    EXPECT_EQ(settings[i].device(model), expected) << "the device";
    EXPECT_EQ(settings[i].file(Entry(page)), expected) << "the profile file";
    MakeCurrent(page);
    EXPECT_EQ(settings[i].page(*page), expected) << "its page";
    if (mouse) {
      EXPECT_EQ(settings[i].device(ModelOf(otherKind)), expected) << "the other mouse";
      MakeCurrent(PageOf(otherKind));
      EXPECT_EQ(settings[i].page(*PageOf(otherKind)), expected) << "the other page";
    }
  }
  // A connect writes the device only with what it lacks; a device that lacked nothing is not written.
  if (!changes(Who::Profile) && !changes(Who::Device)) {
    EXPECT_EQ(logged("brought to the profile on screen"), 0);
  }
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (Kind kind : {Kind::WiredMouse, Kind::ReceiverMouse, Kind::CableKeyboard}) {
    for (Trigger trigger : {Trigger::Restart, Trigger::Replug, Trigger::CutShort, Trigger::Sync, Trigger::SilenceEnded})
      rows.push_back({kind, trigger, static_cast<int>(trigger) % 4});
    // Each side of each setting once a link comes back: a row a turn.
    if (kind == Kind::ReceiverMouse)
      for (int turn = 0; turn < 4; ++turn) rows.push_back({kind, Trigger::LinkUp, turn});
    // A stage press changes one setting: each side of it in a row of its own.
    if (kind != Kind::CableKeyboard)
      for (int turn = 0; turn < 4; ++turn) rows.push_back({kind, Trigger::StagePress, turn});
  }
  // The other mouse's page on screen meanwhile, for every way a mouse is read again but a restart (which
  // shows the first page: the wired mouse's, the other page of the receiver mouse's rows).
  for (Kind kind : {Kind::WiredMouse, Kind::ReceiverMouse}) {
    for (Trigger trigger : {Trigger::Replug, Trigger::CutShort, Trigger::Sync})
      rows.push_back({kind, trigger, static_cast<int>(trigger), true});
    for (int turn : {1, 3}) rows.push_back({kind, Trigger::StagePress, turn, true});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceRecordTest, ::testing::ValuesIn(Rows()), [](const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::string(KindName(info.param.kind)) + "_" + TriggerName(info.param.trigger);
  if (info.param.trigger == Trigger::StagePress) name += std::string("_") + WhoName(static_cast<Who>(info.param.turn));
  else name += "_turn" + std::to_string(info.param.turn);
  if (info.param.otherOnScreen) name += "_other_page_on_screen";
  return name;
});

// ---- The other page's change as a mouse comes back ------------------------------------------------------
// A mouse out of touch (the receiver's out of reach, the wired one silent) changes a setting by itself; as
// it comes back the user picks a rate on the other mouse's page, at once or while the mouse's reads are
// out. The share of the pick is merged with what the mouse holds, never written over a mouse not read
// yet: the mouse's own setting reaches the profile and the other mouse, the pick reaches both.
enum class Moment { AtOnce, ReadsOut };
struct ComeBackRow {
  Kind kind;
  Moment moment;
};

class ShareAtComeBackTest : public ThreeDevicesTest, public ::testing::WithParamInterface<ComeBackRow> {
 public:
  static int Calibration(const Json::Value& entry) { return entry["SystemStages"]["LinearCalibration"].asInt(); }
};

TEST_P(ShareAtComeBackTest, WhatTheMouseChangedWhileAwayIsMergedWithTheOtherPagesShare) {
  const ComeBackRow row = GetParam();
  const Kind otherKind = row.kind == Kind::WiredMouse ? Kind::ReceiverMouse : Kind::WiredMouse;
  CMoraventUSBDevice* page = PageOf(row.kind);
  devsim::DeviceModel& model = ModelOf(row.kind);
  const Setting rate = MouseSettings()[0];
  ASSERT_NE(rate.device(model), rate.onScreen);
  const int own = BlockByte(model, MouseSettingsBlock::kLinearCalibration) == 0 ? 1 : 0;

  if (row.kind == Kind::ReceiverMouse) {
    model.SetLinkUp(false);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !page->GetDeviceOption()->IsShown(); }, 30000));
  } else {
    // An exchange off the window's thread, as the page's polls make them, finds the silence.
    model.InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    std::thread([&] {
      BYTE current = 0;
      page->GetCommandChannel().ReadConfig(&current, 1, 0);
    }).join();
    ASSERT_TRUE(page->GetCommandChannel().IsSilent());
  }
  SetBlock(model, MouseSettingsBlock::kLinearCalibration, {static_cast<uint8_t>(own)});
  model.ClearFaults();
  if (row.moment == Moment::ReadsOut) model.InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 900});
  if (row.kind == Kind::ReceiverMouse) model.SetLinkUp(true);

  MakeCurrent(PageOf(otherKind));
  if (row.moment == Moment::ReadsOut) {
    ASSERT_TRUE(apptest::PumpUntil([&] { return page->Owner().IsBusy(); }, 30000)) << "the mouse was never read";
  }
  rate.pick(*this, *PageOf(otherKind), rate.onScreen);
  model.ClearFaults();
  ASSERT_NO_FATAL_FAILURE(FindPages());
  ASSERT_TRUE(apptest::SettleDevices(window_));

  for (Kind kind : {row.kind, otherKind}) {
    SCOPED_TRACE(KindName(kind));
    EXPECT_EQ(BlockByte(ModelOf(kind), MouseSettingsBlock::kLinearCalibration), own) << "the mouse's own setting";
    EXPECT_EQ(rate.device(ModelOf(kind)), rate.onScreen) << "the pick";
    EXPECT_EQ(Calibration(Entry(PageOf(kind))), own);
    EXPECT_EQ(rate.file(Entry(PageOf(kind))), rate.onScreen);
    MakeCurrent(PageOf(kind));
    EXPECT_EQ(AsMouse(*PageOf(kind)).GetSystemStages().LinearCalibration, own);
    EXPECT_EQ(rate.page(*PageOf(kind)), rate.onScreen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShareAtComeBackTest,
    ::testing::Values(ComeBackRow{Kind::ReceiverMouse, Moment::AtOnce}, ComeBackRow{Kind::ReceiverMouse, Moment::ReadsOut},
                      ComeBackRow{Kind::WiredMouse, Moment::AtOnce}, ComeBackRow{Kind::WiredMouse, Moment::ReadsOut}),
    [](const ::testing::TestParamInfo<ComeBackRow>& info) {
      return std::string(KindName(info.param.kind)) + (info.param.moment == Moment::AtOnce ? "_at_once" : "_reads_out");
    });

// ---- A stage pressed on the mouse while a write is out --------------------------------------------------
// The write out is a catch-up of a mouse behind the screen, or the user's own change. The page shows the
// pressed stage from the event at once (the clock stands still: no read brought it), a second press before
// any read too, and the write planned before the presses does not undo them: the mouse, the profile and the
// other mouse end on the last pressed stage, and on the user's rate.
enum class WriteOut { CatchUp, OwnChange };
struct StageRow {
  Kind kind;
  WriteOut write;
};

class StageDuringWriteTest : public ThreeDevicesTest, public ::testing::WithParamInterface<StageRow> {};

TEST_P(StageDuringWriteTest, ThePressedStageIsShownAtOnceAndKeptOnTheMouseAndInTheProfile) {
  const StageRow row = GetParam();
  const Kind otherKind = row.kind == Kind::WiredMouse ? Kind::ReceiverMouse : Kind::WiredMouse;
  CMoraventUSBDevice* page = PageOf(row.kind);
  devsim::DeviceModel& model = ModelOf(row.kind);
  const Setting rate = MouseSettings()[0];
  const Setting stage = StageSettings()[0];
  ASSERT_NE(stage.device(model), stage.onDevice);
  MakeCurrent(page);
  if (row.write == WriteOut::CatchUp) {
    // The mouse refuses the pick: behind, told once, caught up once it takes writes again.
    model.InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x06, .count = -1});
    model.InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x09, .count = -1});
    BoxAnswers user({L"confirm_btn"});
    rate.pick(*this, *page, rate.onScreen);
    ASSERT_TRUE(apptest::SettleDevices(window_));
    ASSERT_TRUE(page->IsBehindScreen());
    model.ClearFaults();
  }
  model.InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 900});
  if (row.write == WriteOut::OwnChange) rate.pick(*this, *page, rate.onScreen);
  ASSERT_TRUE(apptest::PumpUntil([&] { return page->Owner().IsWriting(); }, 30000)) << "no write went out";

  driver_.reset();
  // Two presses, the second before anything was read after the first: each is shown from its event.
  int first = 0;
  while (first == stage.device(model) || first == stage.onDevice) ++first;
  model.SwitchStage(static_cast<uint8_t>(first));
  ASSERT_TRUE(apptest::PumpUntil([&] { return stage.shown(*this, *page) == first; }))
      << "the first pressed stage is shown from the event";
  model.SwitchStage(static_cast<uint8_t>(stage.onDevice));
  ASSERT_TRUE(apptest::PumpUntil([&] { return stage.shown(*this, *page) == stage.onDevice; }))
      << "the pressed stage is shown from the event";
  EXPECT_EQ(stage.page(*page), stage.onDevice);
  EXPECT_TRUE(page->Owner().IsWriting());
  driver_ = std::make_unique<apptest::ClockDriver>();
  model.ClearFaults();
  ASSERT_NO_FATAL_FAILURE(FindPages());
  ASSERT_TRUE(apptest::SettleDevices(window_));

  for (Kind kind : {row.kind, otherKind}) {
    SCOPED_TRACE(KindName(kind));
    EXPECT_EQ(stage.device(ModelOf(kind)), stage.onDevice) << "the pressed stage";
    EXPECT_EQ(rate.device(ModelOf(kind)), rate.onScreen) << "the user's rate";
    EXPECT_EQ(stage.file(Entry(PageOf(kind))), stage.onDevice);
    EXPECT_EQ(rate.file(Entry(PageOf(kind))), rate.onScreen);
    MakeCurrent(PageOf(kind));
    EXPECT_EQ(stage.page(*PageOf(kind)), stage.onDevice);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StageDuringWriteTest,
    ::testing::Values(StageRow{Kind::WiredMouse, WriteOut::CatchUp}, StageRow{Kind::WiredMouse, WriteOut::OwnChange},
                      StageRow{Kind::ReceiverMouse, WriteOut::CatchUp}, StageRow{Kind::ReceiverMouse, WriteOut::OwnChange}),
    [](const ::testing::TestParamInfo<StageRow>& info) {
      return std::string(KindName(info.param.kind)) + (info.param.write == WriteOut::CatchUp ? "_catch_up" : "_own_change");
    });

// ---- The user's changes cost the window no exchange -------------------------------------------------------
// Every setting of the table picked in the window with the device answering 700 ms late and the clock
// standing still: the window shows and saves it and returns (an exchange of its own would wait for ever);
// the device takes it from its exchange thread once the clock moves.
class ChangeOffTheWindowTest : public ThreeDevicesTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(ChangeOffTheWindowTest, ThePickIsShownAndSavedAtOnceAndReachesTheLateDeviceAfter) {
  const Kind kind = GetParam();
  CMoraventUSBDevice* page = PageOf(kind);
  devsim::DeviceModel& model = ModelOf(kind);
  MakeCurrent(page);
  for (const Setting& setting : kind == Kind::CableKeyboard ? KeyboardSettings() : MouseSettings()) {
    SCOPED_TRACE(setting.name);
    if (setting.device(model) == setting.onScreen) continue;  // the table's pick would change nothing
    model.InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = 700});
    driver_.reset();
    clocktest::WithTheClockStill([&] {
      setting.pick(*this, *page, setting.onScreen);
      apptest::Pump();
    });
    EXPECT_EQ(setting.page(*page), setting.onScreen) << "shown";
    EXPECT_EQ(setting.file(Entry(page)), setting.onScreen) << "saved";
    EXPECT_NE(setting.device(model), setting.onScreen) << "no reply came: the clock stands still";
    driver_ = std::make_unique<apptest::ClockDriver>();
    ASSERT_TRUE(apptest::SettleDevices(window_));
    EXPECT_EQ(setting.device(model), setting.onScreen) << "the device";
    model.ClearFaults();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeOffTheWindowTest,
                         ::testing::Values(Kind::WiredMouse, Kind::ReceiverMouse, Kind::CableKeyboard),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(KindName(info.param)); });

}  // namespace
