// Both mouse models on their simulated devices, in this process on the virtual clock: their pages keep
// one "mouse" folder. Every row of the table is page A doing X, page B doing Y and page A doing Z, through
// the window's actions as the user takes them; after each step every change a user made so far is checked
// in the files (the profile, "ProfileList.ini", "macro.config" and the ".mac" files), and at the end the
// records and both devices hold what the pages' profile holds.
#include <gtest/gtest.h>
#include <json/json.h>
#include <plat/clock.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_dir.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "AppTestSupport.h"
#include "DeviceOptionUI.h"
#include "DeviceProfileRecord.h"
#include "DeviceProfileUI.h"
#include "KeySetControlUI.h"
#include "LightControlUI.h"
#include "MacroControlUI.h"
#include "MainWnd.h"
#include "MoraventMouseDevice.h"
#include "MouseSettingsBlock.h"
#include "Periconf.h"
#include "StringHelpers.h"
#include "MainWndFixture.h"
#include "../common/WriteFailures.h"
#include "WindowMessages.h"
#include "devsim/devsim.h"

namespace {

using namespace DuiLib;
using apptest::BoxAnswers;
namespace fs = std::filesystem;

Json::Value ReadJson(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value value;
  Json::Reader().parse(text.str(), value);
  return value;
}

// The main window of MainWndTest, with both mice plugged and connected.
class SharedFolderTest : public MainWndTest, public ::testing::WithParamInterface<int> {
 public:  // the table's steps act through the fixture
  void SetUp() override {
    MainWndTest::SetUp();
    driver_ = std::make_unique<apptest::ClockDriver>();
    wired_ = devsim::AttachWiredMouse();
    receiver_ = devsim::AttachSecondReceiver();
    auto connected = [](CMoraventUSBDevice* page) {
      auto* mouse = dynamic_cast<CMoraventMouseDevice*>(page);
      return mouse != nullptr && mouse->GetCommandChannel().IsOpen() && !mouse->GetKeySlotMap().empty();
    };
    ASSERT_TRUE(apptest::PumpUntil([&] {
      int n = 0;
      for (CMoraventUSBDevice* page : window_->MousePages()) n += connected(page) ? 1 : 0;
      return n == 2;
    }, 20000));
    for (CMoraventUSBDevice* page : window_->MousePages()) {
      auto* mouse = dynamic_cast<CMoraventMouseDevice*>(page);
      (mouse->GetCommandChannel().IsReceiverLink() ? b_ : a_) = mouse;
    }
    ASSERT_TRUE(a_ != nullptr && b_ != nullptr);
    ASSERT_EQ(a_->GetDeviceDataFolder(), b_->GetDeviceDataFolder());
    apptest::Pump();
  }

  void TearDown() override {
    // The window ends while the clock still moves for its pages' exchanges; the base then has none.
    apptest::EndMainWindow(window_, hwnd_);
    window_ = nullptr;
    driver_.reset();
    wired_.reset();
    receiver_.reset();
    MainWndTest::TearDown();
  }

  // ---- The user's actions, each on the page it names (made current first, as a click on its entry) ---

  using MainWndTest::MakeCurrent;
  CDeviceProfileUI* Profiles(CMoraventMouseDevice* page) {
    return dynamic_cast<CDeviceProfileUI*>(window_->PaintManager().FindSubControlByName(page, L"DeviceProfileItem"));
  }
  CMacroControlUI* Macros(CMoraventMouseDevice* page) { return window_->MacroPanelOf(page); }

  void Rate(CMoraventMouseDevice* page, int option) {
    MakeCurrent(page);
    window_->OnPollingRateSelect(option);
  }
  void Dpi(CMoraventMouseDevice* page, int stage, int value) {
    MakeCurrent(page);
    page->SetDpiStageValue(stage, value);
    window_->OnDpiSliderChanged(stage);
  }
  // Key k set to DPI up (item 0) or DPI down (item 1) in the key panel, then written.
  void Key(CMoraventMouseDevice* page, int key, int item) {
    MakeCurrent(page);
    window_->OnKeyButtonClick(key);
    CKeySetControlUI* panel = page->GetKeySetControl();
    panel->SelectComboItem(CKeySetControlUI::ComboFunction, panel->FindFunctionItem(CKeySetControlUI::PageDpi));
    window_->OnKeyFunctionSelect();
    window_->AssignPanelFunctionToKey();
    panel->SelectComboItem(CKeySetControlUI::ComboDpi, item);
    window_->AssignPanelFunctionToKey();
    window_->UploadKeyAssignments();
  }
  CDuiString MacroAdd(CMoraventMouseDevice* page) {
    MakeCurrent(page);
    BoxAnswers user({L"confirm_btn"});
    window_->AddMacro();
    user.Texts();
    CMacroControlUI* panel = Macros(page);
    return panel->GetMacroGuid(panel->GetSelectedMacroIndex());
  }
  // A left click inserted through the action menu into the macro the page shows, and saved.
  void MacroRecord(CMoraventMouseDevice* page) {
    MakeCurrent(page);
    window_->RunMacroMenuCommand(L"left_click");
  }
  void MacroRename(CMoraventMouseDevice* page, LPCWSTR name) {
    MakeCurrent(page);
    FindControlIn(page, L"macro_edit_macroname")->SetText(name);
    window_->RenameMacro();
  }
  void MacroDelete(CMoraventMouseDevice* page) {
    MakeCurrent(page);
    BoxAnswers user({L"confirm_btn"});
    window_->DeleteMacro();
  }
  void ProfileNew(CMoraventMouseDevice* page) {
    MakeCurrent(page);
    BoxAnswers user({L"confirm_btn"});
    window_->NewProfile();
  }
  void ProfileDelete(CMoraventMouseDevice* page) {
    MakeCurrent(page);
    BoxAnswers user({L"confirm_btn"});
    window_->DeleteProfile();
    user.Texts();
    PumpApply();
  }
  // The combo's item picked, and the apply timer let run.
  void ProfileSelect(CMoraventMouseDevice* page, int item) {
    MakeCurrent(page);
    auto* combo = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(page, L"device_profile_combo"));
    combo->SelectItem(item, false, true);
    PumpApply();
  }
  // Lets a pick armed meanwhile reach its page: the apply timer fires however long that takes.
  void PumpApply() {
    apptest::Pump();
    EXPECT_TRUE(apptest::PumpUntil([&] { return !window_->IsProfileApplyArmed(); }));
  }
  CControlUI* FindControlIn(CMoraventMouseDevice* page, LPCWSTR name) {
    return window_->PaintManager().FindSubControlByName(page, name);
  }

  // ---- The files -------------------------------------------------------------------------------------

  fs::path Folder() const { return fs::path(getenv("XDG_DATA_HOME")) / "KORVA-R512Zedar" / "mouse"; }
  Json::Value Entry(CMoraventMouseDevice* page) {
    return ReadJson(plat::ToNativePath(page->GetProfileName().GetData()))["Device"][0u];
  }
  Json::Value MacroList() { return ReadJson(Folder() / "macro.config")["MacroInfo"]; }
  int ListedAt(const CDuiString& guid) {
    const Json::Value list = MacroList();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
      if (list[i]["Guid"].asString() == WideToUtf8(guid)) return static_cast<int>(i);
    return -1;
  }
  fs::path MacroFile(const CDuiString& guid) { return Folder() / (WideToUtf8(guid) + ".mac"); }

  std::unique_ptr<apptest::ClockDriver> driver_;
  std::unique_ptr<devsim::MouseModel> wired_, receiver_;
  CMoraventMouseDevice* a_ = nullptr;
  CMoraventMouseDevice* b_ = nullptr;
};

// One step of a row: what a page does, and what the files hold afterwards for it (kept under a name: a
// later step of the same name replaces it, every other one must still hold after every later step).
struct Fact {
  std::string name;
  std::function<std::string()> check;  // empty when it holds, else what is wrong
  std::string replaces = {};           // the name of a fact this step undoes on purpose
};

using Page = CMoraventMouseDevice*;
using Step = std::function<Fact(SharedFolderTest&, Page)>;
struct Row {
  const char* what;
  Step a1, b, a2;
  bool blockLast;  // the last step wrote the settings block into page A's device
};

std::vector<Row> Rows() {
  auto rate = [](int option) -> Step {
    return [option](SharedFolderTest& t, Page page) {
      t.Rate(page, option);
      // The cable writes the cable's rate, the second model's receiver its own.
      const char* field = page->GetCommandChannel().IsReceiverLink() ? "ReportSelectItem24K" : "ReportSelectItemUSB";
      return Fact{field, [&t, page, field, option] {
                    const int held = t.Entry(page)["SystemStages"][field].asInt();
                    return held == option ? "" : std::string(field) + " is " + std::to_string(held);
                  }};
    };
  };
  auto dpi = [](int stage, int value) -> Step {
    return [stage, value](SharedFolderTest& t, Page page) {
      t.Dpi(page, stage, value);
      return Fact{"dpi" + std::to_string(stage), [&t, page, stage, value] {
                    const int held = t.Entry(page)["DPIStages"]["StageDPIs"][stage]["StageDPIX"].asInt();
                    return held == value ? "" : "stage " + std::to_string(stage) + " is " + std::to_string(held);
                  }};
    };
  };
  auto key = [](int k, int item) -> Step {
    return [k, item](SharedFolderTest& t, Page page) {
      t.Key(page, k, item);
      const int expected = item == 0 ? 0x130100 : 0x130200;
      return Fact{"key" + std::to_string(k), [&t, page, k, expected] {
                    const int held = t.Entry(page)["KeyList"][k]["Assignment"].asInt();
                    return held == expected ? "" : "key " + std::to_string(k) + " is " + std::to_string(held);
                  }};
    };
  };
  auto macroAdd = [](SharedFolderTest& t, Page page) {
    const CDuiString guid = t.MacroAdd(page);
    return Fact{"add " + WideToUtf8(guid), [&t, guid] {
                  return !guid.IsEmpty() && t.ListedAt(guid) >= 0 ? "" : "the added macro is not listed";
                }};
  };
  auto macroRecord = [](SharedFolderTest& t, Page page) {
    t.MakeCurrent(page);  // the page's list follows the file first
    CMacroControlUI* panel = t.Macros(page);
    const CDuiString guid = panel->GetMacroGuid(panel->GetSelectedMacroIndex());
    t.MacroRecord(page);
    return Fact{"record " + WideToUtf8(guid), [&t, guid] {
                  if (t.ListedAt(guid) < 0) return std::string("the recorded macro is not listed");
                  const Json::Value events = ReadJson(t.MacroFile(guid))["Events"];
                  return events.size() >= 2 ? "" : "the recorded macro has " + std::to_string(events.size()) + " events";
                }};
  };
  auto macroRename = [](LPCWSTR name) -> Step {
    return [name](SharedFolderTest& t, Page page) {
      t.MakeCurrent(page);
      CMacroControlUI* panel = t.Macros(page);
      const CDuiString guid = panel->GetMacroGuid(panel->GetSelectedMacroIndex());
      t.MacroRename(page, name);
      return Fact{"name " + WideToUtf8(guid), [&t, guid, name] {
                    const int at = t.ListedAt(guid);
                    return at >= 0 && t.MacroList()[at]["MacroName"].asString() == WideToUtf8(name)
                               ? ""
                               : "the renamed macro is not listed under its new name";
                  }};
    };
  };
  auto macroDelete = [](SharedFolderTest& t, Page page) {
    t.MakeCurrent(page);  // the page's list follows the file first
    CMacroControlUI* panel = t.Macros(page);
    const CDuiString guid = panel->GetMacroGuid(panel->GetSelectedMacroIndex());
    t.MacroDelete(page);
    return Fact{"add " + WideToUtf8(guid), [&t, guid] {
                  return t.ListedAt(guid) < 0 && !fs::exists(t.MacroFile(guid)) ? "" : "the deleted macro is still there";
                }};
  };
  auto profileNew = [](SharedFolderTest& t, Page page) {
    t.ProfileNew(page);
    return Fact{"profiles", [&t] {
                  const int n = t.Profiles(t.a_)->ReloadProfileList();
                  return n == 2 ? "" : std::to_string(n) + " profiles";
                }};
  };
  auto profileSelect = [](int item) -> Step {
    return [item](SharedFolderTest& t, Page page) {
      t.ProfileSelect(page, item);
      return Fact{"selected " + std::to_string(reinterpret_cast<uintptr_t>(page)), [&t, page, item] {
                    return t.Profiles(page)->GetCurSel() == item && page->GetProfileBaseName() == t.Profiles(page)->GetCurrentProfileUUID()
                               ? ""
                               : "the page does not show the profile picked";
                  }};
    };
  };
  // The profile the other page shows deleted, and the other page's mouse connected again.
  auto profileDelete = [](SharedFolderTest& t, Page page) {
    t.ProfileSelect(page, 1);
    const CDuiString gone = page->GetProfileBaseName();
    t.ProfileDelete(page);
    Page other = page == t.a_ ? t.b_ : t.a_;
    other->OnDeviceConnected();
    const std::string otherSelection = "selected " + std::to_string(reinterpret_cast<uintptr_t>(other));
    return Fact{"profiles", [&t, gone] {
                  const int n = t.Profiles(t.a_)->ReloadProfileList();
                  if (fs::exists(t.Folder() / (WideToUtf8(gone) + ".Json"))) return std::string("the deleted profile's file is back");
                  if (n != 1) return std::to_string(n) + " profiles";
                  // The other page follows the list to the profile now current.
                  for (Page p : {t.a_, t.b_})
                    if (p->GetProfileBaseName() == gone) return std::string("a page still names the deleted profile");
                  return std::string();
                }, otherSelection};
    };

  return {
      {"rates on both links", rate(1), rate(2), rate(3), true},
      {"DPI stages", dpi(0, 1000), dpi(1, 2000), dpi(2, 3000), true},
      {"one DPI stage twice", dpi(0, 1000), dpi(1, 2000), dpi(0, 1200), true},
      {"a rate between DPI stages", dpi(0, 1000), rate(1), dpi(3, 5000), true},
      {"keys", key(3, 1), key(4, 0), key(5, 1), false},
      {"a key between settings", rate(2), key(4, 1), dpi(1, 1500), true},
      {"macros added on both pages", macroAdd, macroAdd, macroRecord, false},
      {"a macro recorded on the other page", macroAdd, macroRecord, macroRename(L"Burst"), false},
      {"a macro added while the other renames", macroAdd, macroAdd, macroRename(L"First"), false},
      {"a macro deleted on the other page", macroAdd, macroDelete, macroAdd, false},
      {"profiles", profileNew, profileSelect(1), rate(3), true},
      {"a profile deleted under the other page", profileNew, profileSelect(1), profileDelete, false},
  };
}
TEST_P(SharedFolderTest, NoPageLosesWhatTheOtherChanged) {
  const Row row = Rows()[static_cast<size_t>(GetParam())];
  {
    SCOPED_TRACE(row.what);
    // Each row starts on a profile both pages show, with empty macros.
    std::map<std::string, std::function<std::string()>> facts;
    int stepNo = 0;
    for (const auto& [step, page] : {std::pair{&row.a1, a_}, {&row.b, b_}, {&row.a2, a_}}) {
      Fact fact = (*step)(*this, page);
      facts.erase(fact.replaces);
      facts[fact.name] = fact.check;
      ++stepNo;
      for (const auto& [name, check] : facts) {
        const std::string wrong = check();
        EXPECT_EQ(wrong, "") << "after step " << stepNo << ", " << name;
      }
    }
    // Both pages' records and both devices hold what the file holds of the DPI stages.
    for (CMoraventMouseDevice* page : {a_, b_}) {
      MakeCurrent(page);
      const Json::Value stages = Entry(page)["DPIStages"]["StageDPIs"];
      const std::vector<DpiStageRecord> records = page->GetDpiStages();
      for (Json::ArrayIndex i = 0; i < stages.size() && i < records.size(); ++i)
        EXPECT_EQ(static_cast<int>(records[i].StageDPIX), stages[i]["StageDPIX"].asInt()) << "stage " << i;
    }
    // The device of the page that wrote last got the profile as it now is, the other page's values too,
    // once its exchange thread wrote it.
    if (row.blockLast) {
      ASSERT_TRUE(apptest::SettleDevices(window_));
      const Json::Value stages = Entry(a_)["DPIStages"]["StageDPIs"];
      const std::vector<uint8_t> block = wired_->State().WrittenBlock(0);
      for (Json::ArrayIndex i = 0; i < stages.size() && i < MouseSettingsBlock::kStageCount; ++i) {
        const size_t at = MouseSettingsBlock::kStages + MouseSettingsBlock::kStageSize * i + 2;
        EXPECT_EQ(block[at] | block[at + 1] << 8, stages[i]["StageDPIX"].asInt()) << "device stage " << i;
      }
      EXPECT_EQ(block[MouseSettingsBlock::kPollingUsb], Entry(a_)["SystemStages"]["ReportSelectItemUSB"].asInt());
      EXPECT_EQ(block[MouseSettingsBlock::kPolling24G], Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt());
    }
  }
}

// A pick in a page's combo is applied to that page, whatever page is current when the apply timer fires.
class SharedFolderPick : public SharedFolderTest {};

TEST_F(SharedFolderPick, APickIsAppliedToThePageWhoseComboChanged) {
  ProfileNew(a_);
  const CDuiString bProfile = b_->GetProfileBaseName();
  MakeCurrent(a_);
  auto* combo = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(a_, L"device_profile_combo"));
  combo->SelectItem(1, false, true);
  MakeCurrent(b_);  // within the delay
  PumpApply();
  EXPECT_EQ(a_->GetProfileBaseName(), Profiles(a_)->GetCurrentProfileUUID());
  EXPECT_STREQ(Profiles(a_)->GetNameEditText().GetData(), L"Profile2");
  EXPECT_EQ(b_->GetProfileBaseName(), bProfile);
  EXPECT_EQ(Profiles(b_)->GetCurSel(), 0);
  // Picks on both pages within one delay: each page gets its own.
  auto* comboB = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(b_, L"device_profile_combo"));
  Profiles(b_)->FollowListFile();
  comboB->SelectItem(1, false, true);
  MakeCurrent(a_);
  combo->SelectItem(0, false, true);
  PumpApply();
  EXPECT_EQ(b_->GetProfileBaseName(), Profiles(b_)->GetCurrentProfileUUID());
  EXPECT_EQ(Profiles(b_)->GetCurSel(), 1);
  EXPECT_EQ(a_->GetProfileBaseName(), Profiles(a_)->GetCurrentProfileUUID());
  EXPECT_EQ(Profiles(a_)->GetCurSel(), 0);
  EXPECT_NE(a_->GetProfileBaseName(), b_->GetProfileBaseName());
}

// The other mouse on the profile, in every state a user meets, while the user works on the wired page:
// the wired mouse takes each change right after (the window saves it at once); the other mouse gets the
// last state once it can (once for a drag), nothing is lost, and its miss is told once, as its own, when its page is shown.
enum class OtherState { Answering, Silent, Unplugged, Refusing, Slow, OtherProfile };
enum class WiredAction { DpiDrag, Rate, Key, Light, Reset };
struct OtherCase {
  OtherState state;
  WiredAction action;
};

class SharedFolderOtherDevice : public SharedFolderTest {
 public:
  static std::vector<OtherCase> Cases() {
    std::vector<OtherCase> cases;
    for (OtherState state : {OtherState::Answering, OtherState::Silent, OtherState::Unplugged, OtherState::Refusing,
                             OtherState::Slow, OtherState::OtherProfile})
      for (WiredAction action :
           {WiredAction::DpiDrag, WiredAction::Rate, WiredAction::Key, WiredAction::Light, WiredAction::Reset})
        cases.push_back({state, action});
    return cases;
  }
  static int BlockStage(const std::vector<uint8_t>& block, int stage) {
    const size_t at = MouseSettingsBlock::kStages + MouseSettingsBlock::kStageSize * static_cast<size_t>(stage) + 2;
    return block[at] | block[at + 1] << 8;
  }
  // Whether the device holds the action's last state.
  bool Holds(devsim::MouseModel& model, CMoraventMouseDevice* page, WiredAction action) {
    const std::vector<uint8_t> block = model.State().WrittenBlock(0);
    switch (action) {
      case WiredAction::DpiDrag: return BlockStage(block, 0) == kLastDpi;
      case WiredAction::Rate: return block[MouseSettingsBlock::kPollingUsb] == 1;
      case WiredAction::Key: {
        const std::vector<uint8_t> table = model.State().AreaBytes(devsim::Area::KeyTable);
        const size_t slot = static_cast<size_t>(page->GetKeySlotMap().at(3));
        return table[3 * slot] == 0x13 && table[3 * slot + 1] == 0x02;
      }
      case WiredAction::Light: return block[MouseSettingsBlock::kBrightness] == kBrightness;
      case WiredAction::Reset: return BlockStage(block, 0) == resetStage_;
    }
    return false;
  }
  static constexpr int kBrightness = 1;
  int resetStage_ = -1;  // stage 0 of the profile after the reset
  // Settings-block writes (0x06 at offset 0) the device took since its capture was cleared.
  static int BlockWrites(devsim::MouseModel& model) {
    int n = 0;
    for (const auto& c : model.Commands()) n += c.size() > 6 && c[3] == 0x06 && c[5] == 0 && c[6] == 0 ? 1 : 0;
    return n;
  }
  static constexpr int kLastDpi = 100 + 50 * 49;
};

TEST_P(SharedFolderOtherDevice, TheTouchedMouseAtOnceTheOtherOnceItCanNothingLost) {
  const OtherCase c = Cases()[static_cast<size_t>(GetParam())];
  receiver_->SetCaptureLimit(100000);
  if (c.action == WiredAction::Reset) {
    // Both mice away from the template's stage first.
    Dpi(a_, 0, 2000);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !window_->IsProfileShareOwed(); }));
  }
  switch (c.state) {
    case OtherState::Answering: break;
    case OtherState::Silent: receiver_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1}); break;
    case OtherState::Unplugged:
      receiver_->Unplug();
      ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->GetCommandChannel().IsOpen(); }));
      break;
    case OtherState::Refusing:
      receiver_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x06, .count = -1});
      receiver_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x09, .count = -1});
      break;
    case OtherState::Slow: receiver_->SetReplyDelay(400); break;
    case OtherState::OtherProfile:
      ProfileNew(a_);
      ProfileSelect(a_, 1);
      break;
  }
  const std::vector<uint8_t> otherBefore = receiver_->State().WrittenBlock(0);
  receiver_->ClearCapture();
  switch (c.action) {
    case WiredAction::DpiDrag:
      for (int i = 0; i < 50; ++i) {
        Dpi(a_, 0, 100 + 50 * i);
        ASSERT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 100 + 50 * i) << "step " << i;
      }
      break;
    case WiredAction::Rate: Rate(a_, 1); break;
    case WiredAction::Key: Key(a_, 3, 1); break;
    case WiredAction::Light: {
      MakeCurrent(a_);
      auto* light = dynamic_cast<CLightControlUI*>(FindControlIn(a_, L"LightControlItem"));
      ASSERT_NE(light, nullptr);
      light->SetBrightness(kBrightness);
      window_->OnBrightnessChanged();
      break;
    }
    case WiredAction::Reset: {
      MakeCurrent(a_);
      BoxAnswers user({L"confirm_btn"});
      window_->ResetProfile();
      break;
    }
  }
  if (c.action == WiredAction::Reset) {
    resetStage_ = Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt();
    ASSERT_NE(resetStage_, 2000);
  }
  // The touched mouse takes the change from its exchange thread right after; the window does not wait.
  EXPECT_TRUE(apptest::PumpUntil([&] { return Holds(*wired_, a_, c.action); }));
  // The other device is written once the changes rest, off the window's thread.
  ASSERT_TRUE(apptest::PumpUntil([&] { return !window_->IsProfileShareOwed(); }));
  switch (c.state) {
    case OtherState::Answering:
    case OtherState::Slow:
      EXPECT_TRUE(Holds(*receiver_, b_, c.action));
      if (c.action == WiredAction::DpiDrag) {
        EXPECT_EQ(BlockWrites(*receiver_), 1) << "a drag writes the other mouse once";
      }
      break;
    case OtherState::Silent:
    case OtherState::Refusing: {
      ASSERT_TRUE(apptest::PumpUntil([&] { return b_->IsBehindScreen(); }));
      // Told once, on its own page.
      {
        BoxAnswers user({L"confirm_btn"});
        MakeCurrent(b_);
        apptest::Pump();  // the notice, answered
        EXPECT_EQ(user.Texts().size(), 1u);
      }
      receiver_->ClearFaults();
      EXPECT_TRUE(apptest::PumpUntil([&] { return !b_->IsBehindScreen(); }));
      EXPECT_TRUE(Holds(*receiver_, b_, c.action));
      break;
    }
    case OtherState::Unplugged:
      receiver_->Plug();
      // Its connect writes it the profile, not its own older values into the file (checked below).
      EXPECT_TRUE(apptest::PumpUntil([&] { return Holds(*receiver_, b_, c.action) && !b_->IsBehindScreen(); }))
          << "the replugged mouse is written with the profile";
      break;
    case OtherState::OtherProfile:
      EXPECT_EQ(receiver_->State().WrittenBlock(0), otherBefore);
      EXPECT_EQ(BlockWrites(*receiver_), 0);
      break;
  }
  // Nothing lost: the file holds the change, and the other page shows it once made current.
  MakeCurrent(b_);
  if (c.state != OtherState::OtherProfile && c.action == WiredAction::DpiDrag) {
    EXPECT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), kLastDpi);
    EXPECT_EQ(static_cast<int>(b_->GetDpiStages()[0].StageDPIX), kLastDpi);
  }
  if (c.action == WiredAction::Rate) {
    EXPECT_EQ(Entry(a_)["SystemStages"]["ReportSelectItemUSB"].asInt(), 1);
  }
  if (c.action == WiredAction::Key) {
    EXPECT_EQ(Entry(a_)["KeyList"][3u]["Assignment"].asInt(), 0x130200);
  }
  EXPECT_TRUE(Holds(*wired_, a_, c.action)) << "the touched mouse keeps the change";
}

// What one page does to a profile both pages show (or to the folder both share) reaches the other
// mouse too; and a mouse that was away takes its page's profile as the files hold it.
class SharedFolderReach : public SharedFolderOtherDevice {
 public:
  // The window's changes and shares written (each device's exchange thread writes them).
  void Settle() { ASSERT_TRUE(apptest::SettleDevices(window_)); }
  // The wired mouse silent and the receiver's unplugged: a stage changed on the wired page stays owed to both.
  void ChangeWhileTheWiredMouseIsSilentAndTheOtherAway() {
    Settle();
    wired_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    receiver_->Unplug();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->GetCommandChannel().IsOpen(); }));
    {
      // The write finds it silent and the user is told.
      BoxAnswers user({L"confirm_btn"});
      Dpi(a_, 0, 2500);
      ASSERT_TRUE(apptest::PumpUntil([&] { return a_->IsBehindScreen(); }));
      EXPECT_EQ(user.Texts().size(), 1u);
    }
  }
  static std::vector<uint8_t> KeyRow(devsim::MouseModel& model, CMoraventMouseDevice* page, int key) {
    const std::vector<uint8_t> table = model.State().AreaBytes(devsim::Area::KeyTable);
    const size_t slot = static_cast<size_t>(page->GetKeySlotMap().at(key));
    return {table[3 * slot], table[3 * slot + 1], table[3 * slot + 2]};
  }
};

TEST_F(SharedFolderReach, AResetAndTheDefaultsReachBothMice) {
  const std::function<void(CMainWnd&)> resets[] = {[](CMainWnd& w) { w.ResetProfile(); },
                                                    [](CMainWnd& w) { w.RestoreDeviceDefaults(); }};
  for (const auto& reset : resets) {
    Dpi(a_, 0, 2000);
    Settle();
    ASSERT_EQ(BlockStage(receiver_->State().WrittenBlock(0), 0), 2000);
    {
      BoxAnswers user({L"confirm_btn"});
      reset(*window_);
    }
    Settle();
    const int stage = Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt();
    EXPECT_NE(stage, 2000);
    EXPECT_EQ(BlockStage(wired_->State().WrittenBlock(0), 0), stage);
    EXPECT_EQ(BlockStage(receiver_->State().WrittenBlock(0), 0), stage) << "the other mouse is reset too";
    MakeCurrent(b_);
    EXPECT_EQ(static_cast<int>(b_->GetDpiStages()[0].StageDPIX), stage);
  }
}

// The other mouse's silence is told once, as its own, when its page is shown: also when its page is shown
// while the share still waits out the device's time-outs (it is told once they are out), and not again
// when the page is shown twice or kept on screen.
TEST_F(SharedFolderReach, TheOtherMousesSilenceIsToldOnceOnItsPageAlsoWhileItsShareStillWaits) {
  int rate = 1;
  for (bool whileWaiting : {true, false}) {
    SCOPED_TRACE(whileWaiting ? "its page shown while the share waits" : "its page shown once it is behind");
    apptest::BoxWatch notices;
    receiver_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    receiver_->ClearCapture();
    Rate(a_, rate);
    if (whileWaiting) {
      ASSERT_TRUE(apptest::PumpUntil([&] { return !receiver_->Commands().empty(); })) << "the share is under way";
      ASSERT_FALSE(b_->IsBehindScreen());
      MakeCurrent(b_);
      EXPECT_TRUE(notices.Texts().empty()) << "nothing is known of its silence yet";
    } else {
      ASSERT_TRUE(apptest::PumpUntil([&] { return b_->IsBehindScreen(); }));
      EXPECT_TRUE(notices.Texts().empty()) << "told on its own page, not on the page the user works on";
      MakeCurrent(b_);
    }
    EXPECT_TRUE(apptest::PumpUntil([&] { return !notices.Texts().empty(); }, 30000)) << "told";
    // Shown again, and kept on screen: not told again.
    MakeCurrent(a_);
    MakeCurrent(b_);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !window_->IsProfileShareOwed(); }));
    const DWORD later = GetTickCount() + 15000;  // the virtual clock's 15 s
    ASSERT_TRUE(apptest::PumpUntil([&] { return GetTickCount() - later < 0x80000000u; }, 60000));
    EXPECT_EQ(notices.Texts().size(), 1u);
    receiver_->ClearFaults();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->IsBehindScreen(); }, 30000));
    EXPECT_EQ(receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPollingUsb], rate) << "no change lost";
    rate = 2;
  }
}

// "Delete this profile?" answered yes after the page's device left while the question was open (unplugged,
// its cable or its receiver): the delete is done on the files as the page shows them, the page follows the
// list, and the device is written with the profile the list now has at its next connect. With no device
// on screen the question is not asked.
TEST_F(SharedFolderReach, AProfileDeleteAnsweredAfterThePagesDeviceLeftIsDoneOnTheFiles) {
  for (Page page : {a_, b_}) {
    SCOPED_TRACE(page == a_ ? "the wired mouse" : "the receiver's mouse");
    devsim::MouseModel& model = page == a_ ? *wired_ : *receiver_;
    ProfileNew(page);
    ProfileSelect(page, 1);
    Settle();
    const CDuiString doomed = page->GetProfileBaseName();
    const fs::path doomedFile = Folder() / (WideToUtf8(doomed) + ".Json");
    ASSERT_TRUE(fs::exists(doomedFile));
    MakeCurrent(page);
    std::thread user([&] {
      HWND box = apptest::WaitForWindow(L"MsgWnd");
      ASSERT_NE(box, nullptr);
      model.Unplug();
      clocktest::WaitUntil([&] { return !page->GetCommandChannel().IsOpen(); });
      std::string error;
      EXPECT_TRUE(plat::AutomationPerform(box, L"confirm_btn", "click", L"", &error)) << error;
    });
    window_->DeleteProfile();
    user.join();
    PumpApply();
    EXPECT_FALSE(fs::exists(doomedFile)) << "the profile's file is deleted";
    const Json::Value list = ReadJson(Folder() / "ProfileList.ini");
    EXPECT_EQ(list.toStyledString().find(WideToUtf8(doomed)), std::string::npos) << "and its list entry";
    EXPECT_NE(page->GetProfileBaseName(), doomed) << "the page follows the list";
    // No device on screen (the other one away too): the question is not asked.
    Page other = page == a_ ? b_ : a_;
    devsim::MouseModel& otherModel = page == a_ ? *receiver_ : *wired_;
    otherModel.Unplug();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !other->GetCommandChannel().IsOpen(); }));
    ASSERT_EQ(window_->GetCurrentDevice(), nullptr);
    {
      apptest::BoxWatch notices;
      window_->DeleteProfile();
      apptest::Pump();
      EXPECT_TRUE(notices.Texts().empty());
    }
    otherModel.Plug();
    model.Plug();
    ASSERT_TRUE(apptest::PumpUntil([&] {
      return page->GetCommandChannel().IsOpen() && other->GetCommandChannel().IsOpen() && page->IsConnectFinished() &&
             other->IsConnectFinished() && !page->IsBehindScreen() && !window_->IsProfileShareOwed();
    }, 30000));
    EXPECT_FALSE(fs::exists(doomedFile)) << "nothing writes the deleted profile again";
    const std::vector<uint8_t> block = model.State().WrittenBlock(0);
    EXPECT_EQ(page == a_ ? block[MouseSettingsBlock::kPollingUsb] : block[MouseSettingsBlock::kPolling24G],
              Entry(page)["SystemStages"][page == a_ ? "ReportSelectItemUSB" : "ReportSelectItem24K"].asInt())
        << "the device holds the profile its page follows to";
  }
}

TEST_F(SharedFolderReach, AMacroDeletedOnOnePageLeavesNoKeyOfTheOtherMouseOnAnotherProfileCallingIt) {
  ProfileNew(a_);
  ProfileSelect(a_, 1);  // page A on the new profile, page B on the first
  MacroAdd(b_);
  MakeCurrent(b_);
  std::vector<KeyAssignment> keys = b_->GetKeyList();
  keys[4].Current.Type = 0x70;
  keys[4].Current.P1 = 0;
  keys[4].Current.P2 = 0;
  b_->SetKeyList(keys);
  b_->SaveProfile();
  window_->UploadKeyAssignments();
  Settle();
  ASSERT_EQ(KeyRow(*receiver_, b_, 4), (std::vector<uint8_t>{0x70, 0x00, 0x00}));
  MacroDelete(a_);
  Settle();
  EXPECT_EQ(KeyRow(*receiver_, b_, 4), (std::vector<uint8_t>{0x10, 0x08, 0x00})) << "the key falls back to its default";
  EXPECT_EQ(Entry(b_)["KeyList"][4u]["Assignment"].asInt() >> 16, 0x10);
  MakeCurrent(b_);
  EXPECT_EQ(b_->GetKeyList()[4].Current.Type, 0x10);
}

TEST_F(SharedFolderReach, ARecoilPatternSavedOnOnePageReachesTheOtherMouse) {
  MakeCurrent(a_);
  FindControlIn(a_, L"bullet_x_eidt")->SetText(L"7");
  FindControlIn(a_, L"bullet_y_eidt")->SetText(L"9");
  window_->SaveBulletEdit();
  window_->UploadShootData();
  Settle();
  const std::vector<uint8_t> recoil = wired_->State().AreaBytes(devsim::Area::Recoil);
  EXPECT_EQ(receiver_->State().AreaBytes(devsim::Area::Recoil), recoil);
  // Its page shows the bullet as saved.
  MakeCurrent(b_);
  EXPECT_STREQ(FindControlIn(b_, L"bullet_x_eidt")->GetText().GetData(), L"7");
}

TEST_F(SharedFolderReach, AMacrosRowsEditedOnBothPagesAreAllKept) {
  const CDuiString guid = MacroAdd(a_);
  MacroRecord(a_);
  MakeCurrent(b_);
  ASSERT_EQ(Macros(b_)->GetMacroGuid(Macros(b_)->GetSelectedMacroIndex()), guid);
  MacroRecord(b_);
  MacroRecord(a_);
  EXPECT_EQ(ReadJson(MacroFile(guid))["Events"].size(), 6u) << "three clicks, each a press and a release";
  // Saved on page B while page A stays current: page A's next edit is made on those rows.
  MakeCurrent(b_);
  EXPECT_EQ(Macros(b_)->GetActionCount(), 6);
  MakeCurrent(a_);
  Macros(b_)->AddLeftDownAction();
  Macros(b_)->AddLeftUpAction();
  ASSERT_TRUE(Macros(b_)->SaveCurrentMacro());
  window_->RunMacroMenuCommand(L"left_click");
  EXPECT_EQ(ReadJson(MacroFile(guid))["Events"].size(), 10u);
}

TEST_F(SharedFolderReach, AMouseWhoseProfileWasDeletedWhileAwayTakesTheListsProfileAsItIs) {
  ProfileNew(a_);
  ProfileSelect(b_, 1);  // page B on the new profile, page A on the first
  const int kept = Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt();
  const int gone = kept == 1 ? 2 : 1;
  Rate(b_, gone);
  Settle();
  ASSERT_EQ(receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G], gone);
  receiver_->Unplug();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->GetCommandChannel().IsOpen(); }));
  {
    ProfileSelect(a_, 1);
    BoxAnswers user({L"confirm_btn"});
    window_->DeleteProfile();
  }
  PumpApply();
  receiver_->Plug();
  EXPECT_TRUE(apptest::PumpUntil([&] {
    return b_->GetCommandChannel().IsOpen() && b_->GetProfileBaseName() == a_->GetProfileBaseName() &&
           !b_->IsBehindScreen() && receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G] == kept;
  })) << "the mouse holds the profile it follows to";
  Settle();
  EXPECT_EQ(Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt(), kept) << "the deleted profile's rate went nowhere";
  EXPECT_EQ(receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G], kept);
}

// A mouse whose profile was deleted on the other page while it was out of touch (out of its receiver's
// reach, or silent) takes the list's profile when it comes back, as at a connect: it holds that profile with
// the change made there meanwhile, and its page shows it; the deleted profile's values go nowhere.
TEST_F(SharedFolderReach, AMouseWhoseProfileWasDeletedWhileOutOfTouchFollowsTheListWhenItComesBack) {
  struct Case {
    const char* name;
    std::function<void(devsim::MouseModel&)> away, back;
    std::function<bool(CMoraventMouseDevice*)> seenAway;
  };
  const Case cases[] = {
      {"out of reach", [](devsim::MouseModel& m) { m.SetLinkUp(false); }, [](devsim::MouseModel& m) { m.SetLinkUp(true); },
       [](CMoraventMouseDevice* page) { return !page->GetDeviceOption()->IsShown(); }},
      {"silent", [](devsim::MouseModel& m) { m.InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1}); },
       [](devsim::MouseModel& m) { m.ClearFaults(); },
       [](CMoraventMouseDevice* page) { return page->GetCommandChannel().IsSilent(); }},
  };
  int dpi = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileNew(a_);
    const int last = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(a_, L"device_profile_combo"))->GetCount() - 1;
    ProfileSelect(b_, last);
    ProfileSelect(a_, last);  // both pages on the new profile
    ASSERT_EQ(b_->GetProfileBaseName(), a_->GetProfileBaseName());
    const int kept = Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt();
    Rate(b_, kept == 1 ? 2 : 1);
    Settle();
    const CDuiString gone = b_->GetProfileBaseName();
    c.away(*receiver_);
    if (!c.seenAway(b_)) {
      // The power poll or the link watch finds it so.
      MakeCurrent(a_);
      ASSERT_TRUE(apptest::PumpUntil([&] { return c.seenAway(b_); }, 60000));
    }
    {
      BoxAnswers user({L"confirm_btn"});
      MakeCurrent(a_);
      window_->DeleteProfile();
    }
    PumpApply();
    ASSERT_NE(a_->GetProfileBaseName(), gone);
    dpi += 100;
    Dpi(a_, 0, dpi);
    const int rate = Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt();
    c.back(*receiver_);
    EXPECT_TRUE(apptest::PumpUntil([&] {
      return b_->GetCommandChannel().IsOpen() && b_->GetProfileBaseName() == a_->GetProfileBaseName() &&
             !b_->IsBehindScreen() && !b_->IsCatchingUp() && BlockStage(receiver_->State().WrittenBlock(0), 0) == dpi;
    }, 60000)) << "the mouse holds the profile it follows to";
    Settle();
    EXPECT_EQ(receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G], rate) << "the deleted profile's rate went nowhere";
    EXPECT_EQ(Entry(a_)["SystemStages"]["ReportSelectItem24K"].asInt(), rate);
    MakeCurrent(b_);
    EXPECT_EQ(static_cast<int>(b_->GetDpiStages()[0].StageDPIX), dpi) << "its page shows the profile it follows to";
  }
}

// A mouse whose page was moved to another profile while it was away is written with that profile.
TEST_F(SharedFolderReach, AMouseBackAfterItsPageTookAnotherProfileIsWrittenWithIt) {
  ProfileNew(a_);
  ProfileSelect(b_, 1);
  Rate(b_, 1);
  Settle();
  ASSERT_EQ(receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G], 1);
  Rate(b_, 2);  // the second profile holds 2; the first keeps its own
  Settle();
  receiver_->Unplug();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->GetCommandChannel().IsOpen(); }));
  const int first = ReadJson(Folder() / (WideToUtf8(a_->GetProfileBaseName()) + ".Json"))["Device"][0u]["SystemStages"]["ReportSelectItem24K"].asInt();
  ASSERT_NE(first, 2);
  {
    // The page on the first profile while its mouse is away: the user hears that it was not written.
    BoxAnswers user({L"confirm_btn"});
    ProfileSelect(b_, 0);
    EXPECT_EQ(user.Texts().size(), 1u);
  }
  receiver_->Plug();
  EXPECT_TRUE(apptest::PumpUntil([&] {
    return b_->GetCommandChannel().IsOpen() && !b_->IsBehindScreen() &&
           receiver_->State().WrittenBlock(0)[MouseSettingsBlock::kPolling24G] == first;
  })) << "the mouse holds the profile its page shows";
  Settle();
  EXPECT_EQ(Entry(b_)["SystemStages"]["ReportSelectItem24K"].asInt(), first) << "its old rate went nowhere";
}

// A change the wired mouse never took while silent is not read over by the other mouse's connect.
TEST_F(SharedFolderReach, AChangeTheSilentMouseNeverTookOutlivesTheOtherMousesConnect) {
  ASSERT_NO_FATAL_FAILURE(ChangeWhileTheWiredMouseIsSilentAndTheOtherAway());
  receiver_->Plug();
  EXPECT_TRUE(apptest::PumpUntil([&] {
    return b_->GetCommandChannel().IsOpen() && !b_->IsBehindScreen() &&
           BlockStage(receiver_->State().WrittenBlock(0), 0) == 2500;
  })) << "the other mouse is written with the profile";
  EXPECT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 2500);
  wired_->ClearFaults();
  EXPECT_TRUE(apptest::PumpUntil([&] { return !a_->IsBehindScreen(); }));
  EXPECT_EQ(BlockStage(wired_->State().WrittenBlock(0), 0), 2500);
  EXPECT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 2500);
}

// The same for the other mouse's first connect on the folder (no base in the record, as for a model plugged
// for the first time): the profile some device is behind is newer than what it holds, and is written into
// it, not read over with its values.
TEST_F(SharedFolderReach, AChangeTheSilentMouseNeverTookOutlivesTheOtherMousesFirstConnect) {
  ASSERT_NO_FATAL_FAILURE(ChangeWhileTheWiredMouseIsSilentAndTheOtherAway());
  // Nothing of the receiver's mouse in the record.
  const fs::path recordFile = Folder() / "device_record.json";
  Json::Value record = ReadJson(recordFile);
  const std::string receiverKey = WideToUtf8(b_->DeviceKey().c_str());
  ASSERT_TRUE(record["devices"].isMember(receiverKey));
  record["devices"].removeMember(receiverKey);
  std::ofstream(recordFile, std::ios::binary | std::ios::trunc) << record.toStyledString();
  ASSERT_NE(BlockStage(receiver_->State().WrittenBlock(0), 0), 2500);
  plat::DebugCapture log;
  receiver_->Plug();
  EXPECT_TRUE(apptest::PumpUntil([&] {
    return b_->GetCommandChannel().IsOpen() && b_->IsConnectFinished() && !b_->IsBehindScreen() &&
           BlockStage(receiver_->State().WrittenBlock(0), 0) == 2500;
  })) << "the other mouse is written with the profile";
  EXPECT_TRUE(log.Contains("the profile holds changes another device never took"));
  EXPECT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 2500);
  wired_->ClearFaults();
  EXPECT_TRUE(apptest::PumpUntil([&] { return !a_->IsBehindScreen(); }));
  EXPECT_EQ(BlockStage(wired_->State().WrittenBlock(0), 0), 2500) << "the silent mouse gets it once it answers";
  EXPECT_EQ(Entry(a_)["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 2500);
}

// A change whose save failed is not written into the other mouse on the profile (whose page shows the file,
// and which would be written with the file's old values, logged as taking the change): it keeps what the
// file holds, and the user is told of the failed save. The next change that is saved, of any part, brings
// the one before with it. A saved change reaches the other mouse at once, or at its connect.
TEST_F(SharedFolderReach, AChangeReachesTheFileAndTheOtherMouseOrTheUserIsToldItWasNotSaved) {
  struct Case {
    bool saved;
    bool otherAway;
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  const std::string file = writefail::Native(a_->ProfileData()->GetProfilePath());
  const std::wstring told = window_->ResolveLanguageText(L"message_text_save_failed").GetData();
  const auto assignment = [](int item) { return item == 0 ? 0x130100 : 0x130200; };
  const auto held = [&] {  // the other mouse's key 3: DPI up (0), DPI down (1) or neither (-1)
    const std::vector<uint8_t> row = KeyRow(*receiver_, b_, 3);
    return row[0] != 0x13 ? -1 : row[1] == 0x01 ? 0 : row[1] == 0x02 ? 1 : -1;
  };
  int item = 0;
  int stage = 1000;
  Key(a_, 3, item);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.saved ? "saved" : "save failed") << ", other mouse "
                                    << (c.otherAway ? "away" : "present"));
    Settle();
    const int before = item;
    item = 1 - item;
    ASSERT_EQ(held(), before);
    if (c.otherAway) {
      receiver_->Unplug();
      ASSERT_TRUE(apptest::PumpUntil([&] { return !b_->GetCommandChannel().IsOpen(); }));
    }
    plat::DebugCapture log;
    if (c.saved) {
      Key(a_, 3, item);
    } else {
      writefail::BlockedSave blocked(file);
      Key(a_, 3, item);
    }
    MSG notice;
    ASSERT_EQ(PeekMessageW(&notice, hwnd_, WM_SAVE_FAILED, WM_SAVE_FAILED, PM_NOREMOVE) != FALSE, !c.saved);
    if (!c.saved) {
      BoxAnswers user({L"confirm_btn"});
      apptest::Pump();
      EXPECT_EQ(user.Texts(), std::vector<std::wstring>{told});
    }
    Settle();
    const int inFile = c.saved ? item : before;
    EXPECT_EQ(Entry(a_)["KeyList"][3u]["Assignment"].asInt(), assignment(inFile));
    EXPECT_EQ(KeyRow(*wired_, a_, 3)[1], item == 0 ? 0x01 : 0x02) << "the touched mouse takes the change";
    if (c.otherAway) {
      receiver_->Plug();
      ASSERT_TRUE(apptest::PumpUntil([&] {
        return b_->GetCommandChannel().IsOpen() && b_->IsConnectFinished() && !b_->IsBehindScreen();
      }));
      Settle();
    }
    EXPECT_EQ(held(), inFile) << "the other mouse holds what the file holds";
    if (!c.saved) {
      EXPECT_FALSE(log.Contains("goes to this device too"));
    }
    // The next change saved, of the settings block only, takes the keys of the one before with it.
    stage += 100;
    Dpi(a_, 0, stage);
    Settle();
    EXPECT_EQ(Entry(a_)["KeyList"][3u]["Assignment"].asInt(), assignment(item));
    EXPECT_EQ(held(), item);
    EXPECT_EQ(BlockStage(receiver_->State().WrittenBlock(0), 0), stage);
  }
}

std::string OtherCaseName(const ::testing::TestParamInfo<int>& info) {
  static const char* const states[] = {"answering", "silent", "unplugged", "refusing", "slow", "other_profile"};
  static const char* const actions[] = {"dpi_drag", "rate", "key", "light", "reset"};
  const OtherCase c = SharedFolderOtherDevice::Cases()[static_cast<size_t>(info.param)];
  return std::string(states[static_cast<int>(c.state)]) + "_" + actions[static_cast<int>(c.action)];
}

INSTANTIATE_TEST_SUITE_P(States, SharedFolderOtherDevice,
                         ::testing::Range(0, static_cast<int>(SharedFolderOtherDevice::Cases().size())), OtherCaseName);

INSTANTIATE_TEST_SUITE_P(Rows, SharedFolderTest, ::testing::Range(0, static_cast<int>(Rows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name;
                           for (const char* c = Rows()[static_cast<size_t>(info.param)].what; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
