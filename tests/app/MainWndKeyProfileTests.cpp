// The main window's key-assignment, profile and picture-selection actions in this process, in English, with
// a simulated mouse on its cable found by discovery: uploads are compared with the simulator's capture byte
// for byte, profile actions work on the user folder, message boxes are answered through automation and file
// dialogs by the in-process responder. A thread moves the virtual clock on, so that discovery, the connect
// and the uploads' waits run as they would.
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_dir.h>
#include <plat/dialogs.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "../common/TemplateRows.h"
#include "../common/WriteFailures.h"
#include "../link/LinkTestSupport.h"
#include "AppTestSupport.h"
#include "BasicProfiledata.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileUI.h"
#include "FactoryKeyTables.h"
#include "JsonFile.h"
#include "JsonMerge.h"
#include "JsonValueAccess.h"
#include "KeyFunctionText.h"
#include "KeySetControlUI.h"
#include "LightControlUI.h"
#include "MacroControlUI.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "Periconf.h"
#include "ProfileImport.h"
#include "StringHelpers.h"
#include "WindowMessages.h"
#include "devsim/devsim.h"

namespace {

using namespace DuiLib;
using linktest::Bytes;
using apptest::BoxAnswers;
using linktest::Request;
using templaterows::FirstDifference;
using templaterows::Hex;
using templaterows::PageShows;
using templaterows::Row;
using templaterows::RowsOf;
namespace fs = std::filesystem;

// Key-table writes as the wire carries them: each chunk's slice over the tail of the previous chunk's
// payload, as the channel reuses its report buffer.
Bytes WriteChunks(BYTE command, const Bytes& data, size_t chunk) {
  Bytes area(56, 0);
  Bytes all;
  for (size_t at = 0; at < data.size(); at += chunk) {
    const size_t n = std::min(chunk, data.size() - at);
    std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n), area.begin());
    const Bytes report = Request(command, static_cast<uint8_t>(n), static_cast<uint16_t>(at), area);
    all.insert(all.end(), report.begin(), report.end());
  }
  return all;
}

Bytes Flat(const std::vector<Bytes>& reports) {
  Bytes all;
  for (const Bytes& r : reports) all.insert(all.end(), r.begin(), r.end());
  return all;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class KeyProfileActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    RegisterWindowMessages();
    SetupSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }

  void SetUp() override {
    apptest::ClearUserFolders();
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    window_ = new CMainWnd;
    ASSERT_NE(window_->Create(nullptr, L"KORVA-R512Zedar", 0x96CA0000, 0, 0, 0, 800, 572), nullptr);
    hwnd_ = window_->GetHWND();
    ASSERT_TRUE(apptest::PumpUntil([&] { return window_->WorkerThread(CMainWnd::kDiscoverySlot) != nullptr; }));
    driver_ = std::make_unique<apptest::ClockDriver>();
    mouse_ = dynamic_cast<CMoraventMouseDevice*>(window_->MousePages()[0]);
    ASSERT_NE(mouse_, nullptr);
  }

  void TearDown() override {
    apptest::EndMainWindow(window_, hwnd_);
    driver_.reset();
    model_.reset();
    clock_.reset();
  }

  // The wired mouse plugged in (`before` readies it before it is found): discovery finds it, the main
  // window connects its page.
  void PlugMouse(const std::function<void(devsim::MouseModel&)>& before = {}) {
    model_ = devsim::AttachWiredMouse({.plug = before == nullptr});
    if (before) {
      before(*model_);
      model_->Plug();
    }
    ASSERT_TRUE(apptest::PumpUntil(
        [&] { return mouse_->GetCommandChannel().IsOpen() && !mouse_->GetKeySlotMap().empty(); }, 10000));
    ASSERT_EQ(window_->GetCurrentDevice(), mouse_);
    model_->ClearCapture();
  }
  // Without a device: the first mouse's entry shown and selected.
  void ShowMousePage() {
    window_->SelectDeviceOption(0, true, true);
    ASSERT_EQ(window_->GetCurrentDevice(), mouse_);
  }

  CKeySetControlUI* Panel() { return mouse_->GetKeySetControl(); }
  CDeviceProfileUI* Profiles() {
    return dynamic_cast<CDeviceProfileUI*>(window_->PaintManager().FindSubControlByName(mouse_, L"DeviceProfileItem"));
  }
  fs::path Folder() const { return fs::path(getenv("XDG_DATA_HOME")) / "KORVA-R512Zedar" / "mouse"; }
  fs::path UserFolder() const { return fs::path(getenv("XDG_DATA_HOME")) / "KORVA-R512Zedar"; }
  std::vector<int> CommandIds() const {
    std::vector<int> ids;
    for (const Bytes& r : model_->Commands()) ids.push_back(r[3]);
    return ids;
  }
  bool SaveButtonsEnabled() {
    return window_->PaintManager().FindSubControlByName(Panel(), L"key_butt_keysave")->IsEnabled();
  }
  // The user's choice of a function page in the key panel, as the routing hands it on.
  void ChooseFunctionPage(int page) {
    Panel()->SelectComboItem(CKeySetControlUI::ComboFunction, Panel()->FindFunctionItem(page));
    window_->OnKeyFunctionSelect();
    window_->AssignPanelFunctionToKey();
  }
  void ChooseItem(CKeySetControlUI::PanelCombo combo, int item) {
    Panel()->SelectComboItem(combo, item);
    window_->AssignPanelFunctionToKey();
  }
  std::wstring Text(LPCTSTR key) { return window_->ResolveLanguageText(key).GetData(); }
  // Macro 0 of the mouse's list: 40 events, 176 bytes on the device; the page and its panel know it.
  void WriteLongMacro() {
    std::string events = R"({"Events":[)";
    for (int i = 0; i < 40; ++i) events += std::string(i ? "," : "") + R"({"Type":1,"Action":"down","Button":4,"Delay":"10"})";
    events += "]}";
    std::ofstream(Folder() / "macro.config") << R"({"MacroInfo":[{"MacroName":"Long","Guid":"m1"}]})";
    std::ofstream(Folder() / "m1.mac") << events;
    mouse_->OnMacroListChanged();
    Panel()->SetMacroNames(mouse_->GetMacroNames());
  }
  // What the user is told when the long macro meets a device without macro space.
  std::wstring LongMacroExcessText() {
    std::wstring text = Text(L"message_text_16");
    text.replace(text.find(L"%d"), 2, L"46");  // (16 + 6 + 40 x 4 bytes) / 4 + 1 over a space of 0
    return text;
  }
  int ProfileCount() { return Profiles()->ReloadProfileList(); }
  // The window hands its writes to the devices' exchange threads: what they wrote, once they are done.
  void Settle() { ASSERT_TRUE(apptest::SettleDevices(window_)); }

  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  CMainWnd* window_ = nullptr;
  HWND hwnd_ = nullptr;
  std::unique_ptr<apptest::ClockDriver> driver_;
  std::unique_ptr<devsim::MouseModel> model_;
  CMoraventMouseDevice* mouse_ = nullptr;
};

// ---- Key assignment -------------------------------------------------------------------------------------

TEST_F(KeyProfileActionsTest, AKeyReassignedInTheWindowReachesTheDeviceByteExact) {
  PlugMouse();
  const Bytes before = model_->State().AreaBytes(devsim::Area::KeyTable);
  window_->OnKeyButtonClick(3);  // the right button
  ASSERT_EQ(mouse_->GetSelectedKey(), 3);
  EXPECT_TRUE(Panel()->IsKeySetLayoutShown());
  EXPECT_FALSE(SaveButtonsEnabled());

  // DPI down, chosen in the panel: stored in the page at once, the device still untouched.
  ChooseFunctionPage(CKeySetControlUI::PageDpi);
  ChooseItem(CKeySetControlUI::ComboDpi, 1);
  EXPECT_EQ(mouse_->GetKeyList()[3].Current.Packed(), 0x130200u);
  EXPECT_STREQ(mouse_->GetKeyButtons()[3]->GetUserToolText().GetData(), Text(L"mouse_key_DPI_sub").c_str());
  EXPECT_TRUE(SaveButtonsEnabled());
  EXPECT_TRUE(model_->Commands().empty());

  window_->UploadKeyAssignments();
  Settle();
  const int slot = mouse_->GetKeySlotMap().at(3);
  Bytes expected(before.begin(), before.begin() + 3 * mouse_->GetDeviceInfo().KeyCount());
  expected[3 * slot] = 0x13, expected[3 * slot + 1] = 0x02, expected[3 * slot + 2] = 0x00;
  // The device's information is known from its connect: the table alone, between its begin and end.
  EXPECT_EQ(Flat(model_->Commands()),
            linktest::Concat({Request(0x01, 0, 0), WriteChunks(0x09, expected, 56), Request(0x02, 0, 0)}));
  EXPECT_EQ(linktest::Slice(model_->State().AreaBytes(devsim::Area::KeyTable), 0, expected.size()), expected);
  // Saved, unchanged again, and the key stays marked as reassigned.
  EXPECT_EQ(CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u]["KeyList"][3u]["Assignment"].asInt(),
            0x130200);
  EXPECT_FALSE(SaveButtonsEnabled());
  EXPECT_FALSE(mouse_->GetKeyButtons()[3]->IsKeySetImageHidden());
  EXPECT_TRUE(mouse_->GetKeyButtons()[2]->IsKeySetImageHidden());
}

// A mouse that stops answering: the key changes are saved, the user is told once that it does not answer
// (no failure notices), and its power poll finding it again brings the keys to it.
TEST_F(KeyProfileActionsTest, KeysChangedWhileTheMouseIsSilentAreSavedToldOnceAndWrittenWhenItAnswers) {
  PlugMouse();
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
  const std::vector<std::pair<int, int>> changes = {{3, 1}, {4, 0}};  // key, DPI item
  {
    BoxAnswers user({L"confirm_btn"});
    for (const auto& [key, item] : changes) {
      window_->OnKeyButtonClick(key);
      ChooseFunctionPage(CKeySetControlUI::PageDpi);
      ChooseItem(CKeySetControlUI::ComboDpi, item);
      window_->UploadKeyAssignments();
      // The window goes on; the write finds the mouse silent.
      ASSERT_TRUE(apptest::PumpUntil([&] { return mouse_->IsBehindScreen(); }));
    }
    Settle();
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{Text(L"message_text_device_silent")});
  }
  EXPECT_TRUE(mouse_->GetCommandChannel().IsSilent());
  const Json::Value saved = CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u]["KeyList"];
  EXPECT_EQ(saved[3u]["Assignment"].asInt(), 0x130200);
  EXPECT_EQ(saved[4u]["Assignment"].asInt(), 0x130100);
  EXPECT_FALSE(SaveButtonsEnabled());

  model_->ClearFaults();
  const Bytes table = [&] {
    Bytes t = model_->State().AreaBytes(devsim::Area::KeyTable);
    for (const auto& [key, item] : changes) {
      const size_t slot = static_cast<size_t>(mouse_->GetKeySlotMap().at(key));
      t[3 * slot] = 0x13, t[3 * slot + 1] = item == 1 ? 0x02 : 0x01, t[3 * slot + 2] = 0x00;
    }
    return t;
  }();
  ASSERT_TRUE(apptest::PumpUntil([&] { return model_->State().AreaBytes(devsim::Area::KeyTable) == table; }, 60000));
  EXPECT_FALSE(mouse_->GetCommandChannel().IsSilent());
}

TEST_F(KeyProfileActionsTest, TheOnlyLeftButtonCannotBeChosen) {
  ShowMousePage();
  mouse_->ReloadProfile();
  {
    BoxAnswers user({L"confirm_btn"});
    window_->OnKeyButtonClick(1);
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{Text(L"message_text_6")});
  }
  EXPECT_EQ(mouse_->GetSelectedKey(), -1);
  EXPECT_FALSE(Panel()->IsKeySetLayoutShown());

  // Once another key is a left button too, key 1 can be reassigned.
  window_->OnKeyButtonClick(0);
  ChooseFunctionPage(CKeySetControlUI::PageMouseButton);
  ChooseItem(CKeySetControlUI::ComboMouseKey, 0);
  ASSERT_EQ(mouse_->GetKeyList()[0].Current.Packed(), 0x100100u);
  window_->OnKeyButtonClick(1);
  EXPECT_EQ(mouse_->GetSelectedKey(), 1);

  // In another function mode a key click does nothing on the mouse.
  window_->SelectOperationTab(1);
  window_->OnKeyButtonClick(4);
  EXPECT_EQ(mouse_->GetSelectedKey(), 1);
}

TEST_F(KeyProfileActionsTest, PanelActionsDefaultCancelAndModifiers) {
  ShowMousePage();
  mouse_->ReloadProfile();
  window_->OnKeyButtonClick(5);  // DPI up
  ChooseFunctionPage(CKeySetControlUI::PageKeyboard);
  EXPECT_EQ(Panel()->GetSelectedFunctionPage(), CKeySetControlUI::PageKeyboard);
  EXPECT_EQ(Panel()->GetModifierOption(), -1);
  EXPECT_EQ(mouse_->GetKeyList()[5].Current.Packed(), 0x200000u);  // nothing held yet
  window_->OnModifierCheck(2);
  EXPECT_EQ(mouse_->GetKeyList()[5].Current.Packed(), 0x200200u);  // Shift alone
  EXPECT_TRUE(SaveButtonsEnabled());

  // The repeat count layout follows the repeat mode.
  Panel()->SelectComboItem(CKeySetControlUI::ComboMacroRepeat, CKeySetControlUI::kRepeatCountItem);
  window_->OnMacroRepeatSelect();
  EXPECT_TRUE(Panel()->IsMacroCycleLayoutShown());
  Panel()->SelectComboItem(CKeySetControlUI::ComboMacroRepeat, 1);
  window_->OnMacroRepeatSelect();
  EXPECT_FALSE(Panel()->IsMacroCycleLayoutShown());

  // On the mouse the default is only shown, not stored nor written.
  window_->ShowKeyDefault();
  EXPECT_EQ(Panel()->GetSelectedFunctionPage(), CKeySetControlUI::PageDefault);
  EXPECT_EQ(mouse_->GetKeyList()[5].Current.Packed(), 0x200200u);
  EXPECT_TRUE(SaveButtonsEnabled());
  window_->CancelKeyEdit();
  EXPECT_EQ(Panel()->GetSelectedFunctionPage(), CKeySetControlUI::PageKeyboard);
  EXPECT_EQ(Panel()->GetModifierOption(), 2);
  EXPECT_FALSE(SaveButtonsEnabled());
}

// A macro without room on the mouse: nothing is written and the user is told by how much, once. The key
// keeps the macro the user gave it in the profile, and the mouse stays behind it, marked in the device
// record (a restart writes it again): a later save writes its settings and meets the same lack of room
// without a second notice, and once the macro fits the mouse takes the key and its macro.
TEST_F(KeyProfileActionsTest, AMacroWithoutRoomStaysTheKeysInTheProfileAndTheMouseBehindUntilItFits) {
  // The mouse reports no macro space at its connect.
  PlugMouse([](devsim::MouseModel& model) { model.State().SetMacroSpace(0); });
  WriteLongMacro();
  const Bytes table = model_->State().AreaBytes(devsim::Area::KeyTable);
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageMacro);
  ChooseItem(CKeySetControlUI::ComboMacro, 0);
  ASSERT_EQ(mouse_->GetKeyList()[3].Current.Type, 0x70);
  model_->ClearCapture();
  plat::DebugCapture log;
  auto excesses = [&] {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find("exceed the device's macro space") != std::string::npos;
    return n;
  };
  apptest::BoxWatch user;
  window_->UploadKeyAssignments();
  ASSERT_TRUE(apptest::PumpUntil([&] { return user.Texts().size() == 1; }));
  EXPECT_EQ(user.Texts()[0], LongMacroExcessText());
  for (int id : CommandIds()) EXPECT_NE(id, 0x09);
  EXPECT_TRUE(SaveButtonsEnabled());
  EXPECT_EQ(CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u]["KeyList"][3u]["Assignment"].asInt() >> 16,
            0x70);
  EXPECT_TRUE(mouse_->IsBehindScreen());
  const Json::Value record = CJsonFile::ReadJsonFile(mouse_->GetDeviceDataFolder() + L"device_record.json");
  EXPECT_NE(record.toStyledString().find("\"unsent\" : true"), std::string::npos) << record.toStyledString();

  // A later save: its settings reach the mouse; the catch-up it brings meets the macro again, untold.
  const size_t before = excesses();
  window_->OnPollingRateSelect(2);
  ASSERT_TRUE(apptest::PumpUntil([&] { return model_->State().AreaBytes(devsim::Area::Config)[11] == 2; }));
  ASSERT_TRUE(apptest::PumpUntil([&] { return excesses() > before; }));
  apptest::Pump();
  EXPECT_EQ(user.Texts().size(), 1u);
  EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable), table);
  EXPECT_TRUE(mouse_->IsBehindScreen());

  // Room on the mouse: its next catch-up writes the macro and the key that calls it.
  model_->State().SetMacroSpace(8);
  const size_t slot = 3 * static_cast<size_t>(mouse_->GetKeySlotMap().at(3));
  ASSERT_TRUE(apptest::PumpUntil([&] { return model_->State().AreaBytes(devsim::Area::KeyTable)[slot] == 0x70; }));
  EXPECT_TRUE(apptest::PumpUntil([&] { return !mouse_->IsBehindScreen(); }));
  EXPECT_EQ(user.Texts().size(), 1u);
}

// Macros the mouse refuses: the key table that calls them is not written before them; the page, behind
// its device, writes both once the mouse takes them.
TEST_F(KeyProfileActionsTest, AKeyTableWaitsForTheMacrosItCalls) {
  PlugMouse();
  WriteLongMacro();
  model_->State().SetMacroSpace(8);
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageMacro);
  ChooseItem(CKeySetControlUI::ComboMacro, 0);
  model_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x15, .count = -1});
  model_->ClearCapture();
  // The write comes back from the page's exchange thread refused; the window tells of it.
  apptest::BoxWatch user;
  window_->UploadKeyAssignments();
  ASSERT_TRUE(apptest::PumpUntil([&] { return mouse_->IsBehindScreen() && user.Texts().size() == 1; }));
  Settle();
  std::vector<int> ids = CommandIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x15), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 0x09), ids.end());

  // The catch-up the answer starts writes both, untold.
  model_->ClearFaults();
  mouse_->PollPowerStatus();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !mouse_->IsCatchingUp() && !mouse_->IsBehindScreen(); }));
  EXPECT_EQ(user.Texts().size(), 1u);
  const size_t slot = 3 * static_cast<size_t>(mouse_->GetKeySlotMap().at(3));
  EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable)[slot], 0x70);
}

// The keyboard's default, chosen in its key panel, is stored and written at once; a reassigned key reaches
// the keyboard's slot byte-exact with the save button.
TEST_F(KeyProfileActionsTest, TheKeyboardWritesItsKeysThroughItsPanel) {
  auto keyboardModel = devsim::AttachWiredKeyboard();
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages().at(0));
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(apptest::PumpUntil(
      [&] { return keyboard->GetCommandChannel().IsOpen() && !keyboard->GetKeySlotMap().empty(); }, 10000));
  window_->SelectDeviceOption(2, true, true);
  ASSERT_EQ(window_->GetCurrentDevice(), keyboard);
  window_->SelectOperationTab(2);
  int aKey = 0;  // the A key's position
  while (aKey < KeyboardPositionCount && std::wstring(KeyboardPositionTitleKey(aKey)) != L"keyboard_key_A") ++aKey;
  const int slot = keyboard->GetKeySlotMap().at(aKey);
  ASSERT_LT(slot, 170);
  auto onDevice = [&] { return linktest::Slice(keyboardModel->State().AreaBytes(devsim::Area::KeyTable), 3 * slot, 3); };
  const Bytes factory = onDevice();

  std::vector<KeyAssignment> keys = keyboard->GetKeyList();
  keys[static_cast<size_t>(aKey)].Current = KeyFunction{static_cast<WORD>(aKey), 0x20, 0x01, 0x04, 0};  // LCtrl+A
  keyboard->SetKeyList(keys);
  keyboard->SaveProfile();
  window_->OnKeyButtonClick(aKey);
  ASSERT_EQ(keyboard->GetSelectedKey(), aKey);
  window_->UploadKeyAssignments();
  Settle();
  EXPECT_EQ(onDevice(), (Bytes{0x20, 0x01, 0x04}));

  window_->ShowKeyDefault();
  Settle();
  EXPECT_EQ(onDevice(), factory);
  const KeyAssignment stored = keyboard->GetKeyList()[static_cast<size_t>(aKey)];
  EXPECT_TRUE(stored.Current.IsSameFunction(stored.Default));
}

// ---- Profile actions ------------------------------------------------------------------------------------

TEST_F(KeyProfileActionsTest, NewCopyDeleteAndRenameAskFirst) {
  ShowMousePage();
  const int start = ProfileCount();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::wstring button;
    int count;
  };
  const Step steps[] = {
      {"new, cancelled", [&] { window_->NewProfile(); }, L"cancel_btn", start},
      {"new", [&] { window_->NewProfile(); }, L"confirm_btn", start + 1},
      {"copy, cancelled", [&] { window_->CopyProfile(); }, L"cancel_btn", start + 1},
      {"copy", [&] { window_->CopyProfile(); }, L"confirm_btn", start + 2},
      {"delete, cancelled", [&] { window_->DeleteProfile(); }, L"cancel_btn", start + 2},
      {"delete", [&] { window_->DeleteProfile(); }, L"confirm_btn", start + 1},
  };
  for (const Step& s : steps) {
    BoxAnswers user({s.button});
    s.act();
    EXPECT_EQ(user.Texts().size(), 1u) << s.what;
    EXPECT_EQ(ProfileCount(), s.count) << s.what;
  }
  // Renaming to a name another profile has, or to blanks, is refused with its message.
  Profiles()->SelectProfile(0, false);
  const CDuiString firstName = Profiles()->GetNameEditText();
  Profiles()->SelectProfile(1, false);
  for (const auto& [name, key] : {std::pair<CDuiString, LPCTSTR>{firstName, L"message_text_5"}, {L"   ", L"message_text_25"}}) {
    Profiles()->SetNameEditText(name);
    BoxAnswers user({L"confirm_btn"});
    window_->RenameProfile();
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{Text(key)});
  }
  Profiles()->SetNameEditText(L"Sniper");
  window_->RenameProfile();
  EXPECT_STREQ(Profiles()->GetNameEditText().GetData(), L"Sniper");
}

TEST_F(KeyProfileActionsTest, ExportAndImportThroughTheFileDialogs) {
  ShowMousePage();
  std::vector<plat::DialogRequest> dialogs;
  std::wstring file;
  int replace = IDNO;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    dialogs.push_back(r);
    plat::DialogAnswer a;
    if (r.kind == plat::DialogKind::MessageBox) {
      a.button = replace;
    } else {
      a.fileName = file;
      a.button = file.empty() ? IDCANCEL : IDOK;
    }
    return a;
  });
  const fs::path outside = fs::path(getenv("TMPDIR")) / "exports";
  fs::remove_all(outside);
  fs::create_directories(outside);

  // Export: the profile filter, the extension added to a bare name, and a question before a file is replaced.
  file = Wide((outside / "mine").string());
  window_->ExportProfile();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].filters, (std::vector<std::pair<std::wstring, std::wstring>>{{L"Profile Files(*.json)", L"*.json;"}}));
  const fs::path exported = outside / "mine.json";
  ASSERT_TRUE(fs::exists(exported));
  const Json::Value exportedDoc = CJsonFile::ReadJsonFile(Wide(exported.string()).c_str());
  EXPECT_EQ(exportedDoc["profileUUID"].asString(), WideToUtf8(Profiles()->GetCurrentProfileUUID()));
  std::ofstream(exported, std::ios::trunc) << "kept";
  window_->ExportProfile();
  EXPECT_EQ(dialogs.back().kind, plat::DialogKind::MessageBox);
  EXPECT_EQ(FileText(exported), "kept");
  replace = IDYES;
  window_->ExportProfile();
  EXPECT_NE(FileText(exported), "kept");

  // Import: a profile file becomes a new profile named after the file, with its values made to fit.
  Json::Value doc = CJsonFile::ReadJsonFile(Wide(exported.string()).c_str());
  doc["Device"][0u]["DPIStages"]["StageDPIs"][0u]["StageDPIX"] = 99999;
  doc["Device"][0u]["LightInfo"]["Red"] = -7;
  doc["Device"][0u]["KeyList"][2u]["Assignment"] = "not a number";
  const fs::path imported = outside / "Imported.json";
  CJsonFile::WriteJsonFile(Wide(imported.string()).c_str(), doc);
  const int before = ProfileCount();
  file = Wide(imported.string());
  window_->ImportProfile();
  ASSERT_EQ(ProfileCount(), before + 1);
  const Json::Value added = CJsonFile::ReadJsonFile(Profiles()->GetProfileFilePath(before));
  EXPECT_EQ(added["Device"][0u]["DPIStages"]["StageDPIs"][0u]["StageDPIX"].asInt(), 26000);
  EXPECT_EQ(added["Device"][0u]["LightInfo"]["Red"].asInt(), 0);
  EXPECT_EQ(added["Device"][0u]["KeyList"].size(), 11u);
  EXPECT_EQ(added["Device"][0u]["KeyList"][2u]["Assignment"].asInt(), 0x100400);
  EXPECT_EQ(added["profilename"].asString(), "Imported");

  // A profile of another device (its templates' entries as the user's folders hold them), and a mouse
  // profile that would take the left click away.
  const std::wstring templatePath = Profiles()->GetTemplatePath().GetData();
  const std::wstring templates = templatePath.substr(0, templatePath.find_last_of(L"\\/") + 1);
  auto profileOf = [&](const wchar_t* file) {
    Json::Value other = CJsonFile::ReadJsonFile((templates + file).c_str());
    EXPECT_TRUE(other.isObject()) << WideToUtf8((templates + file).c_str());
    other["profilename"] = "x";
    other["profileUUID"] = "u";
    return CJsonFile::FileText(other);
  };
  Json::Value noLeftClick = doc;
  for (Json::Value& key : noLeftClick["Device"][0u]["KeyList"])
    if (key["Assignment"].isInt() && key["Assignment"].asInt() == 0x100100) key["Assignment"] = 0x100200;
  Json::Value noKeyList = doc;
  noKeyList["Device"][0u]["KeyList"] = "not a list";

  // A file that is no profile of this device is refused with a message that says why, and adds nothing;
  // a cancel neither.
  struct Bad {
    const char* what;
    std::string text;
    LPCWSTR message;
  };
  constexpr LPCWSTR kNotAProfile = L"message_text_import_not_profile";
  constexpr LPCWSTR kOtherDevice = L"message_text_import_refused";
  const Bad bad[] = {{"not JSON", "{{{", kNotAProfile},
                     {"no UUID", R"({"profilename":"x","Device":[{}]})", kNotAProfile},
                     {"no entry", R"({"profilename":"x","profileUUID":"u","Device":[]})", kNotAProfile},
                     {"an array", "[1,2]", kNotAProfile},
                     {"a keyboard profile", profileOf(L"keyboard.Json"), kOtherDevice},
                     {"a mouse pad profile", profileOf(L"MousePad.Json"), kOtherDevice},
                     {"a headset profile", profileOf(L"HD.Json"), kOtherDevice},
                     {"a key table that is no list", CJsonFile::FileText(noKeyList), kOtherDevice},
                     {"no key gives the left click", CJsonFile::FileText(noLeftClick), L"message_text_import_no_left_click"}};
  std::set<std::wstring> messages;
  for (const Bad& b : bad) {
    std::ofstream(imported, std::ios::trunc) << b.text;
    BoxAnswers user({L"confirm_btn"});
    window_->ImportProfile();
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{Text(b.message)}) << b.what;
    messages.insert(Text(b.message));
    EXPECT_EQ(ProfileCount(), before + 1) << b.what;
  }
  EXPECT_EQ(messages.size(), 3u);  // three texts, each its own
  file.clear();
  window_->ImportProfile();
  EXPECT_EQ(ProfileCount(), before + 1);
}

// ---- Failed writes ---------------------------------------------------------------------------------------

// Root is not stopped by a read-only folder: a write fails by a folder where its temporary file goes, or by
// a full disk (no file of the process grows). A file the user asked for (an export of a profile, a macro or
// a recoil file, a copied or imported profile, a new or imported macro) is told of at every failure; the program's own saves (a
// profile, the list, a macro) once per file until it saves again, whatever other files failed. Nothing is
// written half, and the list, the page and the device keep what they had.
class FailedWritesTest : public KeyProfileActionsTest {
 protected:
  enum class Failure { ReadOnly, FullDisk };

  // The texts of the boxes the action shows, answered in turn, and of the save notice it posted, shown
  // after it as the window's loop would.
  std::vector<std::wstring> Shown(const std::function<void()>& action, std::vector<std::wstring> buttons = {}) {
    std::vector<std::wstring> texts;
    {
      BoxAnswers user(std::move(buttons));
      action();
      texts = user.Texts();
    }
    MSG pending;
    if (PeekMessageW(&pending, hwnd_, WM_SAVE_FAILED, WM_SAVE_FAILED, PM_NOREMOVE)) {
      BoxAnswers user({L"confirm_btn"});
      apptest::Pump();
      for (const std::wstring& text : user.Texts()) texts.push_back(text);
    }
    return texts;
  }
  // The action with the write of the target failing.
  void Failing(Failure failure, const fs::path& target, const std::function<void()>& action) {
    if (failure == Failure::FullDisk) {
      writefail::FullDisk full;
      action();
    } else {
      writefail::BlockedSave blocked(target.string());
      action();
    }
  }
  std::map<std::string, std::string> FolderFiles() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Folder()))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = FileText(entry.path());
    return files;
  }
  fs::path ProfileFile() { return plat::ToNativePath(mouse_->GetProfileName().GetData()); }
};

TEST_F(FailedWritesTest, WhatTheUserAskedForIsToldAtEveryFailure) {
  PlugMouse();
  const fs::path outside = fs::path(getenv("TMPDIR")) / "exports";
  fs::remove_all(outside);
  fs::create_directories(outside);
  std::wstring file;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    plat::DialogAnswer a;
    a.button = IDYES;  // a file there is replaced
    if (r.kind != plat::DialogKind::MessageBox) a.fileName = file, a.button = IDOK;
    return a;
  });
  const fs::path exported = outside / "mine.json";
  const fs::path imported = outside / "Imported.json";
  const fs::path macroExported = outside / "mine.mac";
  const fs::path recoilExported = outside / "mine.shoot";
  CMacroControlUI* macros = window_->CurrentMacroPanel();
  ASSERT_NE(macros, nullptr);
  ASSERT_FALSE(macros->AddNewMacro().IsEmpty());
  macros->AddLeftDownAction();
  window_->SaveCurrentMacro();
  fs::copy_file(ProfileFile(), imported);
  const fs::path list = Folder() / "ProfileList.ini";
  // Another file fails first and stays failing: it is told, and does not keep the later failures silent.
  {
    writefail::BlockedSave blocked(ProfileFile().string());
    EXPECT_EQ(Shown([&] { window_->OnPollingRateSelect(2); }),
              std::vector<std::wstring>{Text(L"message_text_save_failed")});
  }
  const std::wstring notAdded = Text(L"message_text_profile_not_added");
  struct Operation {
    const char* what;
    std::function<void()> act;
    std::vector<std::wstring> questions;  // asked before the work
    fs::path written;                     // the file whose write the failure stops
    std::wstring told;
  };
  const Operation operations[] = {
      {"export", [&] { file = Wide(exported.string()); window_->ExportProfile(); }, {}, exported,
       Text(L"message_text_export_failed")},
      {"copy", [&] { window_->CopyProfile(); }, {L"confirm_btn"}, list, notAdded},
      {"import", [&] { file = Wide(imported.string()); window_->ImportProfile(); }, {}, list, notAdded},
      {"macro export", [&] { file = Wide(macroExported.string()); window_->ExportMacro(); }, {}, macroExported,
       Text(L"macro_export_failed_text")},
      {"recoil export", [&] { file = Wide(recoilExported.string()); window_->ExportShootData(); }, {}, recoilExported,
       Text(L"shoot_export_failed_text")},
      {"macro add", [&] { window_->AddMacro(); }, {L"confirm_btn"}, Folder() / "macro.config",
       Text(L"message_text_macro_not_added")},
      {"macro import", [&] { file = Wide(macroExported.string()); window_->ImportMacro(); }, {}, Folder() / "macro.config",
       Text(L"message_text_macro_not_imported")},
  };
  for (const Operation& op : operations) {
    for (Failure failure : {Failure::ReadOnly, Failure::FullDisk}) {
      SCOPED_TRACE(std::string(op.what) + (failure == Failure::FullDisk ? ", full disk" : ", read-only folder"));
      EXPECT_EQ(Shown(op.act, op.questions).size(), op.questions.size()) << "done, nothing told";
      const int count = ProfileCount();
      const CDuiString current = Profiles()->GetCurrentProfileUUID();
      const auto files = FolderFiles();
      const std::string writtenBytes = FileText(op.written);
      const std::vector<uint8_t> deviceBlock = model_->State().SettingsBlock(0);
      // The first failure after a success, and the next one after it.
      for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<std::wstring> buttons = op.questions;
        buttons.push_back(L"confirm_btn");
        std::vector<std::wstring> texts;
        Failing(failure, op.written, [&] { texts = Shown(op.act, buttons); });
        ASSERT_EQ(texts.size(), buttons.size()) << attempt;
        EXPECT_EQ(texts.back(), op.told) << attempt;
        EXPECT_EQ(ProfileCount(), count);
        EXPECT_EQ(Profiles()->GetCurrentProfileUUID(), current);
        EXPECT_EQ(FolderFiles(), files);
        EXPECT_EQ(FileText(op.written), writtenBytes);
        EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()) || writefail::HoldsTemporaryFiles(outside));
        EXPECT_EQ(model_->State().SettingsBlock(0), deviceBlock);
      }
    }
  }

  // A full macro list: each add and each import is told so.
  while (macros->GetMacroCount() < CMacroControlUI::kMaxMacros) ASSERT_FALSE(macros->AddNewMacro().IsEmpty());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Shown([&] { window_->AddMacro(); }, {L"confirm_btn", L"confirm_btn"}),
              (std::vector<std::wstring>{Text(L"message_text_28"), Text(L"message_text_macro_list_full")}));
    file = Wide(macroExported.string());
    EXPECT_EQ(Shown([&] { window_->ImportMacro(); }, {L"confirm_btn"}),
              std::vector<std::wstring>{Text(L"message_text_macro_list_full")});
  }
  EXPECT_EQ(macros->GetMacroCount(), CMacroControlUI::kMaxMacros);

  // A profile file damaged meanwhile is set aside when it is read, and neither exported nor copied; one
  // that is gone is told as gone, with no word of a damaged file.
  {
    const std::string damaged = "{\"profilename\": ";
    const int count = ProfileCount();
    const std::string exportedBytes = FileText(exported);
    const std::wstring unreadable = Text(L"message_text_profile_unreadable");
    const std::wstring gone = Text(L"message_text_profile_file_gone");
    std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << damaged;
    file = Wide(exported.string());
    EXPECT_EQ(Shown([&] { window_->ExportProfile(); }, {L"confirm_btn"}), std::vector<std::wstring>{unreadable});
    EXPECT_EQ(FileText(exported), exportedBytes);
    std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(Shown([&] { window_->CopyProfile(); }, {L"confirm_btn", L"confirm_btn"}),
              (std::vector<std::wstring>{Text(L"message_text_26"), unreadable}));
    fs::remove(ProfileFile());
    EXPECT_EQ(Shown([&] { window_->ExportProfile(); }, {L"confirm_btn"}), std::vector<std::wstring>{gone});
    EXPECT_EQ(FileText(exported), exportedBytes);
    EXPECT_EQ(Shown([&] { window_->CopyProfile(); }, {L"confirm_btn", L"confirm_btn"}),
              (std::vector<std::wstring>{Text(L"message_text_26"), gone}));
    EXPECT_EQ(ProfileCount(), count);

    // Damaged, then read by the page: a profile under its list's name and UUID again, which the program's
    // own export and import take back.
    std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << damaged;
    mouse_->ReloadProfile();
    const Json::Value repaired = CJsonFile::ReadJsonFile(Wide(ProfileFile().string()).c_str());
    EXPECT_EQ(repaired["profileUUID"].asString(), fs::path(ProfileFile()).stem().string());
    EXPECT_EQ(Wide(repaired["profilename"].asString()), std::wstring(Profiles()->GetNameEditText().GetData()));
    const fs::path exportedAgain = outside / "repaired.json";
    file = Wide(exportedAgain.string());
    EXPECT_TRUE(Shown([&] { window_->ExportProfile(); }).empty());
    EXPECT_TRUE(Shown([&] { window_->ImportProfile(); }).empty());
    EXPECT_EQ(ProfileCount(), count + 1);
  }

  // An import is bounded by the profile file it makes, measured as it is written (under its new name and
  // UUID), not by the form the picked file came in: at the bound it is taken and read back as it stands,
  // beyond it refused with the bound named; a loose file past the bound whose profile fits is taken.
  std::wstring tooLarge = Text(L"message_text_import_too_large");
  tooLarge.replace(tooLarge.find(L"%d"), 2, L"4");
  const size_t bound = static_cast<size_t>(CJsonFile::kMaxUserFileSize);
  const Json::Value profile = CJsonFile::ReadJsonFile(Wide(imported.string()).c_str());
  // The profile that picked file `name` makes, its one string of the device's padded to make it `size`
  // bytes as written.
  auto importOf = [&](const std::string& name, size_t size) {
    Json::Value made = profile;
    EXPECT_TRUE(FitImportedProfile(made, CJsonFile::ReadJsonFile(Profiles()->GetTemplatePath())));
    made["profilename"] = name;
    made["profileUUID"] = CJsonFile::MakeTimeStampId();
    made["Device"][0u]["CorrectInfo"][0u]["CorrectName"] = "";
    const size_t unpadded = CJsonFile::FileText(made).size();
    EXPECT_LT(unpadded, size);
    Json::Value picked = profile;
    picked["Device"][0u]["CorrectInfo"][0u]["CorrectName"] = std::string(size - unpadded, 'x');
    return picked;
  };
  const std::string loose = CJsonFile::FileText(importOf("Loose", bound - 100));
  struct Import {
    std::string name;   // of the picked file
    std::string bytes;  // what it holds
    size_t written;     // the size of the profile it makes; 0: none
    std::wstring told;
  };
  const Import imports[] = {
      {"Under", CJsonFile::FileText(importOf("Under", bound - 1)), bound - 1, L""},
      {"At", CJsonFile::FileText(importOf("At", bound)), bound, L""},
      {"Over", CJsonFile::FileText(importOf("Over", bound + 1)), 0, tooLarge},
      {"Loose", loose + std::string(bound, ' '), bound - 100, L""},
      {"Half", loose.substr(0, loose.size() / 2), 0, Text(L"message_text_import_not_profile")},
  };
  for (const Import& row : imports) {
    SCOPED_TRACE(row.name);
    const fs::path picked = outside / (row.name + ".json");
    std::ofstream(picked, std::ios::binary | std::ios::trunc) << row.bytes;
    const int count = ProfileCount();
    file = Wide(picked.string());
    std::vector<std::wstring> buttons;
    if (!row.told.empty()) buttons.push_back(L"confirm_btn");
    const std::vector<std::wstring> expected = row.told.empty() ? std::vector<std::wstring>{} : std::vector{row.told};
    EXPECT_EQ(Shown([&] { window_->ImportProfile(); }, buttons), expected);
    ASSERT_EQ(ProfileCount(), count + (row.written > 0 ? 1 : 0));
    EXPECT_EQ(FileText(picked), row.bytes);
    if (row.written == 0) continue;
    const fs::path made = plat::ToNativePath(Profiles()->GetProfileFilePath(count).GetData());
    EXPECT_EQ(fs::file_size(made), row.written);
    // Read as a stored profile is: taken as it stands, nothing set aside.
    EXPECT_TRUE(CBasicProfiledata::ReadProfileFile(Profiles()->GetProfileFilePath(count)).isObject());
    EXPECT_FALSE(fs::exists(made.string() + ".bad"));
  }

  // A rename is bounded so too: the current profile made as large as a profile may be under its name, a
  // name as long is taken, a longer one refused with nothing renamed.
  {
    const fs::path current = ProfileFile();
    Json::Value stored = CJsonFile::ReadJsonFile(Wide(current.string()).c_str());
    const std::string name = "Same";
    stored["profilename"] = name;
    stored["Device"][0u]["CorrectInfo"][0u]["CorrectName"] = "";
    const size_t unpadded = CJsonFile::FileText(stored).size();
    stored["Device"][0u]["CorrectInfo"][0u]["CorrectName"] = std::string(bound - unpadded, 'x');
    ASSERT_EQ(CJsonFile::WriteJsonFile(Wide(current.string()).c_str(), stored), 0);
    const std::wstring tooLong = [&] {
      std::wstring text = Text(L"message_text_profile_too_large");
      return text.replace(text.find(L"%d"), 2, L"4");
    }();
    struct Rename {
      std::wstring to;
      std::wstring told;
    };
    const Rename renames[] = {{L"Four", L""}, {L"Fives", tooLong}};
    for (const Rename& rename : renames) {
      SCOPED_TRACE(std::string(rename.to.begin(), rename.to.end()));
      const CDuiString shownBefore = Profiles()->GetNameEditText();
      const std::string listBefore = FileText(Folder() / "ProfileList.ini");
      const std::string fileBefore = FileText(current);
      Profiles()->SetNameEditText(rename.to.c_str());
      std::vector<std::wstring> buttons;
      if (!rename.told.empty()) buttons.push_back(L"confirm_btn");
      const std::vector<std::wstring> expected = rename.told.empty() ? std::vector<std::wstring>{} : std::vector{rename.told};
      EXPECT_EQ(Shown([&] { window_->RenameProfile(); }, buttons), expected);
      const bool renamed = rename.told.empty();
      EXPECT_EQ(fs::file_size(current), renamed ? bound : fileBefore.size());
      EXPECT_EQ(FileText(current) == fileBefore, !renamed);
      EXPECT_EQ(FileText(Folder() / "ProfileList.ini") == listBefore, !renamed);
      if (!renamed) Profiles()->SetNameEditText(shownBefore);
      EXPECT_TRUE(CBasicProfiledata::ReadProfileFile(Wide(current.string()).c_str()).isObject());
    }
    // A copy takes a longer name too: refused, nothing added.
    const int count = ProfileCount();
    const auto files = FolderFiles();
    EXPECT_EQ(Shown([&] { window_->CopyProfile(); }, {L"confirm_btn", L"confirm_btn"}),
              (std::vector<std::wstring>{Text(L"message_text_26"), tooLong}));
    EXPECT_EQ(ProfileCount(), count);
    EXPECT_EQ(FolderFiles(), files);
  }
}

TEST_F(FailedWritesTest, TheProgramsOwnSavesAreToldOncePerFileUntilItSavesAgain) {
  PlugMouse();
  CMacroControlUI* macros = window_->CurrentMacroPanel();
  ASSERT_NE(macros, nullptr);
  ASSERT_FALSE(macros->AddNewMacro().IsEmpty());
  macros->AddLeftDownAction();
  window_->SaveCurrentMacro();
  const CDuiString macroPath = macros->MacroFilePath(macros->GetMacroGuid(macros->GetSelectedMacroIndex()));
  const fs::path macroFile = plat::ToNativePath(macroPath.GetData());
  ASSERT_TRUE(fs::exists(macroFile));
  const fs::path list = Folder() / "ProfileList.ini";
  const std::wstring told = Text(L"message_text_save_failed");
  const std::vector<std::wstring> once{told}, none;
  auto pickRate = [&](int option) { return [this, option] { window_->OnPollingRateSelect(option); }; };
  auto selectProfile = [&] { Profiles()->SelectProfile(0, false); };
  auto saveMacro = [&] {
    macros->AddLeftUpAction();
    window_->SaveCurrentMacro();
  };
  for (Failure failure : {Failure::ReadOnly, Failure::FullDisk}) {
    SCOPED_TRACE(failure == Failure::FullDisk ? "full disk" : "read-only folder");
    const std::string profileBytes = FileText(ProfileFile());
    const std::string listBytes = FileText(list);
    const std::string macroBytes = FileText(macroFile);
    struct Step {
      const char* what;
      std::function<void()> act;
      fs::path failing;  // empty: no failure
      std::vector<std::wstring> told;
    };
    const Step steps[] = {
        {"profile, first failure", pickRate(2), ProfileFile(), once},
        {"profile, again", pickRate(3), ProfileFile(), none},
        {"list, after the profile failed", selectProfile, list, once},
        {"macro, after two files failed", saveMacro, macroFile, once},
        {"profile, still failing", pickRate(1), ProfileFile(), none},
        {"list, still failing", selectProfile, list, none},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      std::vector<std::wstring> texts;
      Failing(failure, step.failing, [&] { texts = Shown(step.act); });
      EXPECT_EQ(texts, step.told);
      EXPECT_EQ(FileText(ProfileFile()), profileBytes);
      EXPECT_EQ(FileText(list), listBytes);
      EXPECT_EQ(FileText(macroFile), macroBytes);
      EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()));
    }
    // The page and the device have the last pick; the user was told that the file does not.
    Settle();
    EXPECT_EQ(model_->State().SettingsBlock(0)[11], 1);

    // Each file that saves again is told of at its next failure.
    EXPECT_EQ(Shown(pickRate(2)), none);
    const Json::Value saved = CJsonFile::ReadJsonFile(mouse_->GetProfileName());
    EXPECT_EQ(saved["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2);
    EXPECT_EQ(Shown(selectProfile), none);
    EXPECT_EQ(Shown(saveMacro), none);
    for (const fs::path& target : {ProfileFile(), list, macroFile}) {
      std::vector<std::wstring> texts;
      Failing(failure, target, [&] {
        texts = Shown(target == ProfileFile() ? std::function<void()>(pickRate(3))
                                              : target == list ? std::function<void()>(selectProfile) : saveMacro);
      });
      EXPECT_EQ(texts, once) << target;
    }
    // Saved again for the next kind of failure.
    EXPECT_EQ(Shown(pickRate(2)), none);
    EXPECT_EQ(Shown(selectProfile), none);
    EXPECT_EQ(Shown(saveMacro), none);
  }
}

// A macro delete spans the folder's files: every profile whose keys call the macro or a later one, and the
// list. Profiles P0, P1, P2 (the page's among them) each have a key on the second of three macros; the first
// is deleted while one of the files cannot be written (a read-only folder, a full disk): no file changes, the
// files written before it go back, the page, the key panel and the device keep what they had, and the user
// is told once, with the file that stopped it. Once every file can be written the delete renumbers them all
// and the device takes the page's keys.
TEST_F(FailedWritesTest, AMacroDeleteChangesNoFileUntilEveryOneCanBeWritten) {
  PlugMouse();
  CMacroControlUI* macros = window_->CurrentMacroPanel();
  ASSERT_NE(macros, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(macros->AddNewMacro().IsEmpty());
    macros->AddLeftDownAction();
    window_->SaveCurrentMacro();
  }
  const CDuiString firstMacroFile = macros->MacroFilePath(macros->GetMacroGuid(0));
  mouse_->LoadNameLists();
  Panel()->SetMacroNames(macros->GetMacroNames());
  ASSERT_EQ(Profiles()->NewProfile(), CDeviceProfileUI::FileResult::Written);
  ASSERT_EQ(Profiles()->NewProfile(), CDeviceProfileUI::FileResult::Written);
  ASSERT_EQ(ProfileCount(), 3);
  constexpr int kMacroKey = 2;
  auto onMacro = [](std::vector<KeyAssignment> keys, BYTE macro) {
    keys[kMacroKey].Current = KeyFunction{keys[kMacroKey].Current.Code, KeyTypeMacro, macro, 1, 0};
    return keys;
  };
  std::vector<fs::path> profiles;
  std::vector<std::wstring> names;
  const std::wstring pageProfile = mouse_->GetProfileName().GetData();
  CBasicProfiledata& data = mouse_->Profile();
  for (int j = 0; j < 3; ++j) {
    const CDuiString path = Profiles()->GetProfileFilePath(j);
    profiles.push_back(plat::ToNativePath(path.GetData()));
    names.push_back(Wide(CJsonFile::ReadJsonFile(path)["profilename"].asString()));
    if (std::wstring(path.GetData()) == pageProfile) continue;
    data.LoadOtherProfile(path);
    data.SetOtherProfileKeyList(onMacro(data.GetOtherProfileKeyList(), 1));
    ASSERT_EQ(data.SaveOtherProfile(path), 0);
  }
  mouse_->SetKeyList(onMacro(mouse_->GetKeyList(), 1));
  mouse_->SaveProfile();
  auto keyOf = [&](const fs::path& file) {
    return CJsonFile::ReadJsonFile(Wide(file.string()).c_str())["Device"][0u]["KeyList"][kMacroKey]["Assignment"].asInt64();
  };
  for (const fs::path& file : profiles) ASSERT_EQ(keyOf(file), 0x700101) << file;
  auto* nameList = dynamic_cast<CListUI*>(window_->PaintManager().FindSubControlByName(macros, L"macro_name_list"));
  ASSERT_NE(nameList, nullptr);
  auto deleteFirst = [&] {
    nameList->SelectItem(0, false, false);
    window_->OnMacroSelected();
    window_->DeleteMacro();
  };
  const std::wstring question = Text(L"message_text_4");
  const std::wstring notDeleted = Text(L"message_text_macro_not_deleted");

  struct Case {
    const char* what;
    Failure failure;
    fs::path failing;
    std::wstring named;  // in the notice
  };
  const Case cases[] = {
      {"the first profile", Failure::ReadOnly, profiles[0], names[0]},
      {"the second, after the first was written", Failure::ReadOnly, profiles[1], names[1]},
      {"the last, after two were written", Failure::ReadOnly, profiles[2], names[2]},
      {"the list, after every profile was written", Failure::ReadOnly, Folder() / "macro.config", L"macro.config"},
      {"a full disk", Failure::FullDisk, profiles[0], names[0]},
  };
  const auto files = FolderFiles();
  const std::vector<KeyAssignment> pageKeys = mouse_->GetKeyList();
  const Bytes deviceKeys = model_->State().AreaBytes(devsim::Area::KeyTable);
  model_->ClearCapture();
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(std::string(c.what) + (attempt ? ", again" : ""));
      std::vector<std::wstring> texts;
      Failing(c.failure, c.failing, [&] { texts = Shown(deleteFirst, {L"confirm_btn", L"confirm_btn"}); });
      EXPECT_EQ(texts, (std::vector<std::wstring>{question, notDeleted + L"\n" + c.named}));
      EXPECT_EQ(FolderFiles(), files);
      EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()));
      EXPECT_EQ(macros->GetMacroCount(), 3);
      EXPECT_EQ(mouse_->GetMacroNames().size(), 3u);
      EXPECT_EQ(mouse_->GetKeyList()[kMacroKey].Current.Packed(), pageKeys[kMacroKey].Current.Packed());
      // Nothing of the keys or the macros went to the device (its polls go on).
      Settle();
      for (int id : CommandIds()) EXPECT_TRUE(id != 0x09 && id != 0x15 && id != 0x01) << id;
      EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable), deviceKeys);
    }
  }

  // The list fails after every profile was written, and the first profile cannot be put back (its folder
  // turned read-only meanwhile): the user is told that its keys now call the next macro, and the bytes it had
  // are kept beside it.
  static fs::path putBackFails;
  static std::unique_ptr<writefail::BlockedSave> blocker;
  putBackFails = profiles[0];
  CJsonFile::SetReplaceHookForTesting([](const CDuiString& temp) {
    if (std::wstring(temp.GetData()).find(L"macro.config") == std::wstring::npos) return true;
    DeleteFileW(temp);  // the list's write fails
    blocker = std::make_unique<writefail::BlockedSave>(putBackFails.string());
    return false;
  });
  EXPECT_EQ(Shown(deleteFirst, {L"confirm_btn", L"confirm_btn"}),
            (std::vector<std::wstring>{question, Text(L"message_text_macro_delete_undone_in_part") + L"\n" + names[0]}));
  CJsonFile::SetReplaceHookForTesting(nullptr);
  blocker.reset();
  EXPECT_EQ(keyOf(profiles[0]), 0x700001);
  const fs::path kept = profiles[0].string() + ".undo";
  EXPECT_EQ(FileText(kept), files.at(profiles[0].filename().string()));
  for (size_t j = 1; j < profiles.size(); ++j) EXPECT_EQ(keyOf(profiles[j]), 0x700101) << j;
  EXPECT_EQ(macros->GetMacroCount(), 3);
  fs::rename(kept, profiles[0]);  // as the user puts it back
  EXPECT_EQ(FolderFiles(), files);

  // Every file can be written: the delete asks and tells nothing more, and every key follows its macro down.
  EXPECT_EQ(Shown(deleteFirst, {L"confirm_btn"}), std::vector<std::wstring>{question});
  for (const fs::path& file : profiles) EXPECT_EQ(keyOf(file), 0x700001) << file;
  EXPECT_EQ(CJsonFile::ReadJsonFile(Wide((Folder() / "macro.config").string()).c_str())["MacroInfo"].size(), 2u);
  EXPECT_FALSE(fs::exists(plat::ToNativePath(firstMacroFile.GetData())));
  EXPECT_EQ(mouse_->GetKeyList()[kMacroKey].Current.Packed(), 0x700001u);
  EXPECT_EQ(mouse_->GetMacroNames().size(), 2u);
  Settle();
  const std::vector<int> ids = CommandIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x15), ids.end());  // the macros
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x09), ids.end());  // and the key table
  EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()));
}

// A rename of the profile on the page, its file sound, gone or damaged (set aside), and its write working or
// failing (a read-only folder, a full disk): the page's profile is written under the new name, with the
// settings the page holds, or the failure is told as a failed save: a sound file that did not take the name
// keeps the profile as it was, not renamed; one gone or damaged is written under the list's name by the
// next change that saves. A rename while the page is still on another profile (a pick not yet applied) writes
// Light changes and rate picks whose saves fail (a read-only folder, a full disk), then one change that
// saves: the file takes every change the page shows, the mouse has them, the page shows them after its
// profile is read again, and the failure is told once.
TEST_F(FailedWritesTest, ChangesWhoseSavesFailedReachTheFileWithTheNextChangeThatSaves) {
  PlugMouse();
  CLightControlUI* light = mouse_->GetLightControl();
  ASSERT_NE(light, nullptr);
  struct Change {
    bool isLight;
    int value;  // the light mode or the rate option
    bool fails;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
  };
  const Case cases[] = {
      {"light and rate fail, light saves", {{true, 2, true}, {false, 1, true}, {true, 4, false}}},
      {"rate fails, light saves", {{false, 2, true}, {true, 3, false}}},
      {"light fails, rate saves", {{true, 5, true}, {false, 4, false}}},
      {"light fails, light saves", {{true, 2, true}, {true, 6, false}}},
      {"rate fails, rate saves", {{false, 1, true}, {false, 2, false}}},
  };
  const std::wstring told = Text(L"message_text_save_failed");
  auto act = [&](const Change& change) {
    return [&, change] {
      if (change.isLight) {
        light->SelectLightMode(change.value);
        window_->OnLightModeSelect();
      } else {
        window_->OnPollingRateSelect(change.value);
      }
    };
  };
  for (Failure failure : {Failure::ReadOnly, Failure::FullDisk})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (failure == Failure::FullDisk ? ", full disk" : ", read-only folder"));
      // From a profile the file holds: light mode 1, the rate of option 3.
      ASSERT_TRUE(Shown(act({true, 1, false})).empty());
      ASSERT_TRUE(Shown(act({false, 3, false})).empty());
      int mode = 1, rate = 3;
      std::vector<std::wstring> texts;
      for (const Change& change : c.changes) {
        std::vector<std::wstring> shown;
        if (change.fails)
          Failing(failure, ProfileFile(), [&] { shown = Shown(act(change)); });
        else
          shown = Shown(act(change));
        texts.insert(texts.end(), shown.begin(), shown.end());
        (change.isLight ? mode : rate) = change.value;
      }
      EXPECT_EQ(texts, std::vector<std::wstring>{told});
      const Json::Value entry = CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u];
      EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), mode) << CJsonFile::FileText(entry);
      EXPECT_EQ(entry["ReportStages"]["StageActive"].asInt(), rate) << CJsonFile::FileText(entry);
      EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"].asInt(), rate);
      Settle();
      EXPECT_EQ(model_->State().SettingsBlock(0)[11], rate);
      EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()));
      // What a restart reads.
      mouse_->ReloadProfile();
      EXPECT_EQ(mouse_->GetLightParams().LightMode, mode);
      EXPECT_EQ(mouse_->GetSystemStages().ReportSelectItemUSB, rate);
    }
}

// A light change or a rate pick while the profile's file is gone, empty, damaged, of another form than a
// profile's or holds a member out of its range: the file takes the page's whole profile, which the mouse
// has and a restart reads; what the file held is kept aside when it was not a profile; nothing is told.
TEST_F(FailedWritesTest, AChangeOverAProfileFileThatIsNoSoundProfileWritesThePagesProfile) {
  PlugMouse();
  CLightControlUI* light = mouse_->GetLightControl();
  ASSERT_NE(light, nullptr);
  enum class File { Gone, Empty, Damaged, DeviceText, NoEntry, LightText, RateOutOfRange };
  struct State {
    const char* what;
    File file;
    bool setAside;
  };
  const State states[] = {
      {"gone", File::Gone, false},
      {"empty", File::Empty, true},
      {"damaged", File::Damaged, true},
      {"\"Device\" a text", File::DeviceText, true},
      {"\"Device\" empty", File::NoEntry, false},  // it loses nothing
      {"\"LightInfo\" a text", File::LightText, true},
      {"a rate out of its range", File::RateOutOfRange, false},
  };
  int mode = 1;
  for (const State& state : states)
    for (const bool lightChange : {true, false}) {
      SCOPED_TRACE(std::string(state.what) + (lightChange ? ", light change" : ", rate pick"));
      light->SelectLightMode(mode);
      window_->OnLightModeSelect();
      window_->OnPollingRateSelect(2);
      const fs::path file = ProfileFile();
      Json::Value doc = CJsonFile::ReadJsonFile(mouse_->GetProfileName());
      ASSERT_EQ(doc["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2);
      std::string text;
      switch (state.file) {
        case File::Gone: fs::remove(file); break;
        case File::Empty: break;
        case File::Damaged: text = "{\"profilename\": "; break;
        case File::DeviceText: doc["Device"] = "x"; break;
        case File::NoEntry: doc["Device"] = Json::Value(Json::arrayValue); break;
        case File::LightText: doc["Device"][0u]["LightInfo"] = "x"; break;
        case File::RateOutOfRange:
          doc["Device"][0u]["ReportStages"]["StageActive"] = 1e300;
          doc["Device"][0u]["SystemStages"]["ReportSelectItemUSB"] = 1e300;
          break;
      }
      if (state.file >= File::DeviceText) text = CJsonFile::FileText(doc);
      if (state.file != File::Gone) std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

      mode = mode % 6 + 1;
      // A rate out of its range that the light change finds in the file is the template's choice.
      const int templateRate =
          CJsonFile::ReadJsonFile(Profiles()->GetTemplatePath())["Device"][0u]["ReportStages"]["StageActive"].asInt();
      const int rate = !lightChange ? 1 : state.file == File::RateOutOfRange ? templateRate : 2;
      std::vector<std::wstring> texts;
      if (lightChange) {
        texts = Shown([&] {
          light->SelectLightMode(mode);
          window_->OnLightModeSelect();
        });
      } else {
        mode = mouse_->GetLightParams().LightMode;
        texts = Shown([&] { window_->OnPollingRateSelect(rate); });
      }
      EXPECT_TRUE(texts.empty());
      const Json::Value written = CJsonFile::ReadJsonFile(mouse_->GetProfileName());
      const Json::Value& entry = written["Device"][0u];
      EXPECT_EQ(CBasicProfiledata::WholeProfileDamage(written, Profiles()->GetTemplatePath()), L"") << FileText(file);
      EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), mode) << FileText(file);
      EXPECT_EQ(entry["ReportStages"]["StageActive"], rate) << FileText(file);
      EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"], rate);
      EXPECT_TRUE(SameJsonValue(entry, mouse_->ProfileData()->GetProfileDocument()));
      Settle();
      EXPECT_EQ(model_->State().SettingsBlock(0)[11], rate);
      EXPECT_EQ(fs::exists(file.string() + ".bad"), state.setAside);
      if (state.setAside) {
        EXPECT_EQ(FileText(file.string() + ".bad"), text);
      }
      fs::remove(file.string() + ".bad");
      mouse_->ReloadProfile();
      EXPECT_EQ(mouse_->GetLightParams().LightMode, mode);
      EXPECT_EQ(mouse_->GetSystemStages().ReportSelectItemUSB, rate);
    }
}

// A rename of the profile on the page, its file sound, gone, empty, damaged or of another form than a profile's
// (set aside), and its write working or failing (a read-only folder, a full disk): the page's profile is
// written under the new name, with the settings the page holds, or the failure is told as a failed save: a
// sound file that did not take the name keeps the profile as it was, not renamed; one gone or set aside is
// written under the list's name by the next change that saves. A rename while the page is still on another profile (a pick not yet applied) writes
// nothing of it.
TEST_F(FailedWritesTest, ARenameWritesThePagesProfileUnderTheNewNameWhateverBecameOfItsFile) {
  PlugMouse();
  const std::vector<std::wstring> none, told{Text(L"message_text_save_failed")};
  const fs::path list = Folder() / "ProfileList.ini";
  enum class File { Sound, Gone, Empty, Damaged, DeviceText, NoEntry, LightText };
  // What the file holds in each state that sets it aside.
  auto damagedText = [&](File state) -> std::string {
    if (state == File::Empty) return "";
    if (state == File::Damaged) return "{\"profilename\": ";
    Json::Value doc = CJsonFile::ReadJsonFile(mouse_->GetProfileName());
    if (state == File::DeviceText) doc["Device"] = "x";
    if (state == File::NoEntry) doc["Device"] = Json::Value(Json::arrayValue);
    if (state == File::LightText) doc["Device"][0u]["LightInfo"] = "x";
    return CJsonFile::FileText(doc);
  };
  auto stateName = [](File state) {
    switch (state) {
      case File::Sound: return "sound";
      case File::Gone: return "gone";
      case File::Empty: return "empty";
      case File::Damaged: return "damaged";
      case File::DeviceText: return "\"Device\" a text";
      case File::NoEntry: return "\"Device\" empty";
      case File::LightText: return "\"LightInfo\" a text";
    }
    return "";
  };
  auto Narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
  auto shownItem = [&]() -> std::wstring {
    auto* combo = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(mouse_, L"device_profile_combo"));
    if (combo == nullptr || combo->GetCurSel() < 0) return L"";
    return combo->GetItemAt(combo->GetCurSel())->GetText().GetData();
  };
  int renames = 0;
  for (File state :
       {File::Sound, File::Gone, File::Empty, File::Damaged, File::DeviceText, File::NoEntry, File::LightText})
    for (int write = 0; write < 3; ++write) {
      const bool fails = write > 0;
      const Failure failure = write == 2 ? Failure::FullDisk : Failure::ReadOnly;
      const bool setAside = state != File::Sound && state != File::Gone;
      SCOPED_TRACE(std::string(stateName(state)) +
                   (fails ? failure == Failure::FullDisk ? ", full disk" : ", read-only folder" : ""));
      // The page holds a change the file took; then the file comes to its state.
      window_->OnPollingRateSelect(1);
      window_->OnPollingRateSelect(2);
      const fs::path file = ProfileFile();
      const std::string uuid = CJsonFile::ReadJsonFile(mouse_->GetProfileName())["profileUUID"].asString();
      ASSERT_EQ(CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2);
      if (state == File::Gone) fs::remove(file);
      const std::string damaged = setAside ? damagedText(state) : "";
      if (setAside) std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
      const std::string before = FileText(file);
      const Json::Value listBefore = CJsonFile::ReadJsonFile(Wide(list.string()).c_str());
      const std::string nameBefore = listBefore["profilelist"][listBefore["profileselect"].asUInt()]["profilename"].asString();

      const std::string name = "Renamed" + std::to_string(++renames);
      Profiles()->SetNameEditText(Wide(name).c_str());
      std::vector<std::wstring> texts;
      // A rename its file did not take tells of it itself; a save of the page's through the save notice.
      const std::vector<std::wstring> buttons =
          fails && state == File::Sound ? std::vector<std::wstring>{L"confirm_btn"} : std::vector<std::wstring>{};
      if (fails)
        Failing(failure, file, [&] { texts = Shown([&] { window_->RenameProfile(); }, buttons); });
      else
        texts = Shown([&] { window_->RenameProfile(); });
      EXPECT_EQ(texts, fails ? told : none);
      // A full disk takes the list's write too: nothing is renamed then either.
      const bool renamed = !fails || (state != File::Sound && failure == Failure::ReadOnly);
      const std::string shown = renamed ? name : nameBefore;
      const Json::Value listed = CJsonFile::ReadJsonFile(Wide(list.string()).c_str());
      EXPECT_EQ(listed["profilelist"][listed["profileselect"].asUInt()]["profilename"].asString(), shown);
      if (renamed) {
        EXPECT_EQ(Narrow(Profiles()->GetNameEditText().GetData()), name);
      }
      EXPECT_EQ(Narrow(shownItem()), shown);
      if (setAside) {
        EXPECT_EQ(FileText(file.string() + ".bad"), damaged);
        fs::remove(file.string() + ".bad");
      }
      EXPECT_FALSE(writefail::HoldsTemporaryFiles(Folder()));
      if (fails) {
        // Nothing written half: the file as the failure left it, and the next change that saves writes the
        // profile under the new name.
        if (state == File::Sound) EXPECT_EQ(FileText(file), before);
        else EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(Shown([&] { window_->OnPollingRateSelect(2); }), none);
      }
      // What a restart reads: the new name, the same UUID, the page's settings.
      const Json::Value written = CJsonFile::ReadJsonFile(mouse_->GetProfileName());
      EXPECT_EQ(written["profilename"].asString(), shown) << FileText(file);
      EXPECT_EQ(written["profileUUID"].asString(), uuid);
      EXPECT_EQ(written["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2);
      EXPECT_TRUE(CBasicProfiledata::ReadProfileFile(mouse_->GetProfileName()).isObject());
      EXPECT_EQ(CBasicProfiledata::WholeProfileDamage(written, Profiles()->GetTemplatePath()), L"");
      EXPECT_EQ(written["Device"][0u]["LightInfo"], mouse_->ProfileData()->GetProfileDocument()["LightInfo"]);
      EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    }

  // The combo on another profile whose file is gone, the page still on its own: nothing is written for
  // either, nothing told.
  {
    BoxAnswers user({L"confirm_btn"});
    window_->NewProfile();
  }
  const int other = ProfileCount() - 1;
  const CDuiString otherPath = Profiles()->GetProfileFilePath(other);
  ASSERT_NE(otherPath, mouse_->GetProfileName());
  Profiles()->SelectProfile(other, false);
  fs::remove(plat::ToNativePath(otherPath.GetData()));
  const std::string pageFile = FileText(ProfileFile());
  Profiles()->SetNameEditText(L"Elsewhere");
  EXPECT_EQ(Shown([&] { window_->RenameProfile(); }), none);
  EXPECT_FALSE(fs::exists(plat::ToNativePath(otherPath.GetData())));
  EXPECT_EQ(FileText(ProfileFile()), pageFile);
}

// Index members outside their options, imported or stored: the device is given the template's choice, as
// for a value of another kind, and the page shows the same; a switch is on.
TEST_F(KeyProfileActionsTest, IndexMembersOutsideTheirOptionsReachTheDeviceAsTheTemplatesChoice) {
  PlugMouse();
  struct Case {
    std::vector<std::string> path;  // in the profile entry; a number indexes a list
    int value;
    size_t byte;  // of the settings block
    int sent;     // -1: what the template's own value gives
  };
  const Case cases[] = {
      {{"ReportStages", "StageActive"}, 9, 11, -1},
      {{"DPIStages", "StageActive"}, 9, 12, -1},
      {{"SystemStages", "KeyDelay"}, 77, 72, -1},
      {{"SystemStages", "DormancyTime"}, 7, 70, -1},
      {{"SystemStages", "SilentAltitudeItem"}, 2, 13, -1},
      {{"SystemStages", "LinearCalibration"}, 300, 10, -1},
      {{"SystemStages", "DeepSleepOff"}, 5, 93, -1},
      {{"SystemStages", "ReportSelectItemUSB"}, 6, 95, -1},
      {{"SystemStages", "ReportSelectItem24K"}, 40, 94, -1},
      {{"DPIStages", "StageDPIs", "2", "StageActive"}, 4, 14 + 9 * 2, 1},
      {{"DPIStages", "StageDPIs", "3", "StageXY"}, 7, 14 + 9 * 3 + 1, 1},
  };
  auto at = [](Json::Value& entry, const std::vector<std::string>& path) -> Json::Value& {
    Json::Value* v = &entry;
    for (const std::string& step : path)
      v = std::isdigit(static_cast<unsigned char>(step[0])) ? &(*v)[static_cast<Json::ArrayIndex>(std::stoi(step))]
                                                            : &(*v)[step];
    return *v;
  };
  auto outOfRange = [&](Json::Value doc) {
    for (const Case& c : cases) at(doc["Device"][0u], c.path) = c.value;
    return doc;
  };
  auto selected = [&](LPCWSTR name) {
    auto* option = dynamic_cast<COptionUI*>(window_->PaintManager().FindSubControlByName(mouse_, name));
    return option != nullptr && option->IsSelected();
  };
  // What the fresh profile, the template's, gives the device and the page.
  window_->ApplySelectedProfile();
  Settle();
  const std::vector<uint8_t> templates = model_->State().SettingsBlock(0);
  ASSERT_EQ(templates.size(), 96u);
  const Json::Value templateDoc = CJsonFile::ReadJsonFile(Profiles()->GetTemplatePath());
  const int rate = templateDoc["Device"][0u]["ReportStages"]["StageActive"].asInt();
  const int stage = templateDoc["Device"][0u]["DPIStages"]["StageActive"].asInt();
  const int keyDelay = mouse_->GetKeyDelayIndex(), dormancy = mouse_->GetDormancyIndex();
  auto expectSent = [&](const char* what) {
    SCOPED_TRACE(what);
    const std::vector<uint8_t> block = model_->State().SettingsBlock(0);
    ASSERT_EQ(block.size(), 96u);
    for (const Case& c : cases)
      EXPECT_EQ(block[c.byte], c.sent < 0 ? templates[c.byte] : c.sent) << c.path.front() << "." << c.path.back();
    // The page shows the same: the template's polling rate, DPI stage, key delay and sleep time.
    EXPECT_TRUE(selected((L"polling_rate_option_" + std::to_wstring(rate)).c_str()));
    EXPECT_TRUE(selected((L"DPI_select_check_" + std::to_wstring(stage)).c_str()));
    EXPECT_EQ(mouse_->GetKeyDelayIndex(), keyDelay);
    EXPECT_EQ(mouse_->GetDormancyIndex(), dormancy);
  };
  const int before = ProfileCount();
  const Json::Value stored = CJsonFile::ReadJsonFile(Profiles()->GetProfileFilePath(0));
  ASSERT_TRUE(stored.isObject());

  // Imported, then applied.
  const fs::path file = fs::path(getenv("TMPDIR")) / "Ranges.json";
  CJsonFile::WriteJsonFile(Wide(file.string()).c_str(), outOfRange(stored));
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest&) -> std::optional<plat::DialogAnswer> {
    plat::DialogAnswer a;
    a.fileName = Wide(file.string());
    a.button = IDOK;
    return a;
  });
  window_->ImportProfile();
  ASSERT_EQ(ProfileCount(), before + 1);
  const Json::Value imported = CJsonFile::ReadJsonFile(Profiles()->GetProfileFilePath(before));
  EXPECT_EQ(imported["Device"][0u]["ReportStages"]["StageActive"].asInt(), rate);
  Profiles()->SelectProfile(before, false);
  window_->ApplySelectedProfile();
  Settle();
  expectSent("imported");

  // Stored so in the current profile's file, then read when the profile is applied.
  Profiles()->SelectProfile(0, false);
  window_->ApplySelectedProfile();
  Settle();
  ASSERT_EQ(model_->State().SettingsBlock(0)[11], stored["Device"][0u]["ReportStages"]["StageActive"].asInt());
  CJsonFile::WriteJsonFile(Profiles()->GetProfileFilePath(0), outOfRange(stored));
  window_->ApplySelectedProfile();
  Settle();
  expectSent("stored");
}

// Values outside the range of the device byte they fill, stored in the current profile's file: the
// device is given each clamped, the page's controls show the same, and the next save keeps it.
TEST_F(KeyProfileActionsTest, StoredValuesOutsideTheirRangesReachTheDeviceAsThePageShowsThem) {
  PlugMouse();
  struct Case {
    std::vector<std::string> path;  // in the profile entry; a number indexes a list
    Json::Value value;
    std::vector<std::pair<size_t, BYTE>> sent;  // settings block bytes
    int kept;                                   // in the file after the next save
  };
  const Case cases[] = {
      {{"DPIStages", "StageDPIs", "0", "StageDPIX"}, 99999, {{16, 0x90}, {17, 0x65}}, 26000},
      {{"DPIStages", "StageDPIs", "1", "StageDPIX"}, -100, {{14 + 9 + 2, 50}, {14 + 9 + 3, 0}}, 50},
      {{"DPIStages", "StageDPIs", "2", "StageDPIX"}, "big", {{14 + 18 + 2, 0x40}, {14 + 18 + 3, 0x06}}, 1600},
      {{"DPIStages", "StageDPIs", "3", "StageDPIX"}, 1e300, {{14 + 27 + 2, 0x90}, {14 + 27 + 3, 0x65}}, 26000},
      {{"LightInfo", "Red"}, 1000, {{6, 255}}, 255},
      {{"LightInfo", "Green"}, -20, {{7, 0}}, 0},
      {{"LightInfo", "Speed"}, -5, {{3, 4}}, 0},  // speed 0, sent inverted
      {{"LightInfo", "Fx"}, 200, {{4, 0}}, 0},
      {{"SystemStages", "sleeptime"}, 300, {{68, 255}}, 255},
      {{"SystemStages", "sleeptimeH"}, -2, {{69, 0}}, 0},
  };
  auto at = [](Json::Value& entry, const std::vector<std::string>& path) -> Json::Value& {
    Json::Value* v = &entry;
    for (const std::string& step : path)
      v = std::isdigit(static_cast<unsigned char>(step[0])) ? &(*v)[static_cast<Json::ArrayIndex>(std::stoi(step))]
                                                            : &(*v)[step];
    return *v;
  };
  ASSERT_GT(ProfileCount(), 0);
  Json::Value doc = CJsonFile::ReadJsonFile(Profiles()->GetProfileFilePath(0));
  ASSERT_TRUE(doc.isObject());
  for (const Case& c : cases) at(doc["Device"][0u], c.path) = c.value;
  CJsonFile::WriteJsonFile(Profiles()->GetProfileFilePath(0), doc);
  window_->ApplySelectedProfile();
  Settle();

  const std::vector<uint8_t> block = model_->State().SettingsBlock(0);
  ASSERT_EQ(block.size(), 96u);
  for (const Case& c : cases)
    for (auto [byte, value] : c.sent) EXPECT_EQ(block[byte], value) << c.path.back() << " byte " << byte;
  // The page shows what the device holds.
  EXPECT_EQ(mouse_->GetDpiSliderValue(0), 26000);
  EXPECT_EQ(mouse_->GetDpiEditValue(0), 26000);
  EXPECT_EQ(mouse_->GetDpiSliderValue(1), 50);
  EXPECT_EQ(mouse_->GetDpiSliderValue(2), 1600);
  auto text = [&](LPCWSTR name) {
    CControlUI* control = window_->PaintManager().FindSubControlByName(mouse_, name);
    return control != nullptr ? std::wstring(control->GetText().GetData()) : std::wstring(L"(none)");
  };
  EXPECT_EQ(text(L"deng_edit_R"), L"255");
  EXPECT_EQ(text(L"deng_edit_G"), L"0");
  auto selected = [&](LPCWSTR name) {
    auto* option = dynamic_cast<COptionUI*>(window_->PaintManager().FindSubControlByName(mouse_, name));
    return option != nullptr && option->IsSelected();
  };
  EXPECT_TRUE(selected(L"deng_FXR_check"));
  EXPECT_FALSE(selected(L"deng_FXL_check"));

  // The next save writes the bounded values.
  mouse_->SaveProfile();
  Json::Value saved = CJsonFile::ReadJsonFile(Profiles()->GetProfileFilePath(0));
  for (const Case& c : cases) EXPECT_EQ(at(saved["Device"][0u], c.path).asInt(), c.kept) << c.path.back();
}

// Every member of the mouse's template, missing or of another shape, in a stored profile and in an
// imported one, and key functions the mouse's key panel does not offer: the page shows, the device gets
// and the next save writes the template's value, as for the template itself.
TEST_F(KeyProfileActionsTest, EveryMemberMissingOrMisshapenIsTheTemplatesOnThePageTheDeviceAndTheFile) {
  PlugMouse();
  const Json::Value pattern = CJsonFile::ReadJsonFile(Profiles()->GetTemplatePath())["Device"][0u];
  ASSERT_TRUE(pattern.isObject());
  ASSERT_GT(ProfileCount(), 0);
  const CDuiString path = Profiles()->GetProfileFilePath(0);
  const Json::Value stored = CJsonFile::ReadJsonFile(path);
  ASSERT_TRUE(stored.isObject());
  constexpr int kKey = 3;  // a key of the panel, selected after each apply so that the panel shows it

  struct Result {
    std::string block, keys;  // in hex
    std::wstring page;
  };
  auto applyEntry = [&](const Json::Value& entry) {
    Json::Value doc = stored;
    doc["Device"][0u] = entry;
    CJsonFile::WriteJsonFile(path, doc);
    window_->ApplySelectedProfile();
    Settle();
    window_->OnKeyButtonClick(kKey);
    return Result{Hex(model_->State().SettingsBlock(0)), Hex(model_->State().AreaBytes(devsim::Area::KeyTable)),
                  PageShows(mouse_)};
  };
  const Result expected = applyEntry(pattern);
  ASSERT_EQ(expected.block.size(), 2 * 96u);

  // The rows: each member of the template (a list by one of its elements) missing and of another shape.
  std::vector<Row> rows = RowsOf(pattern, kKey);
  // Key functions the mouse's panel does not show as what they are: keyboard functions, a DPI or a
  // button without a row, a fifth gun, the combination page without a row, the default page's own
  // type, two modifiers, a media key without a row; and a default that is not the key's.
  const std::string keyAt = "/KeyList/#" + std::to_string(kKey);
  for (int function : {0xD0A201, 0xA00100, 0x130900, 0x101100, 0x720400, 0xB00000, 0x000102, 0x200304, 0x300102})
    rows.push_back({keyAt + " function " + std::to_string(function),
                    [=](Json::Value& e) { e["KeyList"][kKey]["Assignment"] = function; }});
  rows.push_back({keyAt + " a default of Volume+",
                  [=](Json::Value& e) { e["KeyList"][kKey]["DefaultAssignment"] = 0x30E900; }});
  rows.push_back({keyAt + " a default of Volume+ and no function", [=](Json::Value& e) {
                    e["KeyList"][kKey]["DefaultAssignment"] = 0x30E900;
                    e["KeyList"][kKey]["Assignment"] = 0xD0A201;
                  }});
  ASSERT_GT(rows.size(), 100u);

  const Json::Value templateDoc = CJsonFile::ReadJsonFile(Profiles()->GetTemplatePath());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Json::Value entry = pattern;
    row.change(entry);
    // Stored so, then read when the profile is applied.
    Result got = applyEntry(entry);
    EXPECT_EQ(got.block, expected.block);
    EXPECT_EQ(got.keys, expected.keys);
    EXPECT_TRUE(got.page == expected.page) << FirstDifference(got.page, expected.page);
    mouse_->SaveProfile();
    const Json::Value saved = CJsonFile::ReadJsonFile(path)["Device"][0u];
    EXPECT_TRUE(SameJsonValue(saved, pattern)) << CJsonFile::FileText(saved);

    // Imported so: the same, unless its tables are of another kind or length (a profile of another device).
    Json::Value imported = stored;
    imported["Device"][0u] = entry;
    ProfileImportProblem problem;
    const bool taken =
        FitImportedProfile(imported, templateDoc, &problem, true, CKeySetControlUI::FunctionOffer(DeviceTypeMouse));
    EXPECT_EQ(taken, !row.otherDevice) << problem.detail;
    if (!taken) {
      EXPECT_EQ(problem.reason, ProfileImportRefusal::OtherDevice);
      continue;
    }
    // The template's entry itself, whose page and device are the expected ones; another is applied to show how.
    if (SameJsonValue(imported["Device"][0u], pattern)) continue;
    ADD_FAILURE() << "imported as " << CJsonFile::FileText(imported["Device"][0u]);
    got = applyEntry(imported["Device"][0u]);
    EXPECT_EQ(got.block, expected.block);
    EXPECT_EQ(got.keys, expected.keys);
    EXPECT_TRUE(got.page == expected.page) << FirstDifference(got.page, expected.page);
  }
}

TEST_F(KeyProfileActionsTest, ResetAsksBeforeItDeletesAnything) {
  PlugMouse();
  const fs::path colours = UserFolder() / "color_option_info.config";
  std::ofstream(colours) << "{}";
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageDpi);
  ChooseItem(CKeySetControlUI::ComboDpi, 1);
  Panel()->SetEditText(CKeySetControlUI::EditFireInterval, L"9");
  mouse_->SaveProfile();
  model_->ClearCapture();
  {
    BoxAnswers user({L"cancel_btn"});
    window_->ResetProfile();
    EXPECT_EQ(user.Texts(), std::vector<std::wstring>{Text(L"message_text_22")});
  }
  EXPECT_TRUE(fs::exists(colours));
  EXPECT_EQ(mouse_->GetKeyList()[3].Current.Packed(), 0x130200u);
  for (int id : CommandIds()) EXPECT_TRUE(id != 0x06 && id != 0x09) << id;

  {
    BoxAnswers user({L"confirm_btn"});
    window_->ResetProfile();
    EXPECT_EQ(user.Texts().size(), 1u);
  }
  Settle();
  EXPECT_FALSE(fs::exists(colours));
  EXPECT_EQ(mouse_->GetKeyList()[3].Current.Packed(), 0x100200u);
  EXPECT_EQ(CJsonFile::ReadJsonFile(mouse_->GetProfileName())["Device"][0u]["KeyList"][3u]["Assignment"].asInt(), 0x100200);
  const std::vector<int> ids = CommandIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x06), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x09), ids.end());
  EXPECT_FALSE(Panel()->IsKeySetLayoutShown());
  EXPECT_EQ(Panel()->GetEditText(CKeySetControlUI::EditFireInterval), CDuiString(L"50"));
  EXPECT_TRUE(mouse_->GetKeyButtons()[3]->IsKeySetImageHidden());
  EXPECT_FALSE(SaveButtonsEnabled());
}

TEST_F(KeyProfileActionsTest, ApplyWritesTheBlockThenTheKeyTableUnlessItsMacrosDoNotFit) {
  PlugMouse();
  WriteLongMacro();
  // Profile 0: key 3 as DPI down, kept in its file only; profile 1 from the template; profile 2: key 3
  // calling the long macro.
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageDpi);
  ChooseItem(CKeySetControlUI::ComboDpi, 1);
  mouse_->SaveProfile();
  for (int added : {1, 2}) {
    BoxAnswers user({L"confirm_btn"});
    window_->NewProfile();
    ASSERT_EQ(user.Texts().size(), 1u) << added;
  }
  Profiles()->SelectProfile(2, false);
  window_->ApplySelectedProfile();
  Settle();
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageMacro);
  ChooseItem(CKeySetControlUI::ComboMacro, 0);
  ASSERT_EQ(mouse_->GetKeyList()[3].Current.Type, 0x70);
  mouse_->SaveProfile();

  const size_t slot = 3 * static_cast<size_t>(mouse_->GetKeySlotMap().at(3));
  struct Case {
    const char* what;
    int profile;
    std::function<void()> arrange;
    std::wstring message;  // empty: none
    bool block, table;
    BYTE keyOnDevice;
    bool behind = false;  // the device did not take the profile
  };
  const Case cases[] = {
      {"the template", 1, [] {}, L"", true, true, 0x10},
      {"a reassigned key", 0, [] {}, L"", true, true, 0x13},
      // Told (the space read from the device just then); the block is written, the macros and the key
      // table calling them are not, and the device stays behind the profile: no second notice.
      {"a macro that does not fit", 2, [&] { model_->State().SetMacroSpace(0); }, LongMacroExcessText(), true,
       false, 0x13, true},
      // The block is written, the key table calling the macro is not. The device that refused is behind
      // the screen: its page tells the user once and brings it up when it takes a write again.
      {"a failed macro upload", 2,
       [&] {
         model_->State().SetMacroSpace(8);
         model_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x15, .count = -1});
       },
       Text(L"message_text_device_not_taken"), true, false, 0x13, true},
      // The device refuses the key table: the device keeps its keys, the page remembers it is behind.
      {"a key table the device refuses", 1,
       [&] {
         model_->ClearFaults();
         model_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x09, .count = -1});
       },
       L"", true, true, 0x13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Profiles()->SelectProfile(c.profile, false);
    model_->ClearCapture();
    {
      // The device's exchange thread writes it; what it did not take is told once it is back.
      apptest::BoxWatch user;
      window_->ApplySelectedProfile();
      Settle();
      apptest::Pump();
      if (!c.message.empty()) {
        ASSERT_TRUE(apptest::PumpUntil([&] { return !user.Texts().empty(); }));
      }
      EXPECT_EQ(user.Texts(), c.message.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.message});
    }
    const std::vector<int> ids = CommandIds();
    const auto block = std::find(ids.begin(), ids.end(), 0x06);
    const auto table = std::find(ids.begin(), ids.end(), 0x09);
    EXPECT_EQ(block != ids.end(), c.block);
    EXPECT_EQ(table != ids.end(), c.table);
    if (c.block && c.table) {
      EXPECT_LT(block - ids.begin(), table - ids.begin());
    }
    EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable)[slot], c.keyOnDevice);
    EXPECT_EQ(mouse_->IsBehindScreen(), c.behind);
  }
}

TEST_F(KeyProfileActionsTest, RestoreDefaultsAsksFirst) {
  PlugMouse();
  const size_t slot = 3 * static_cast<size_t>(mouse_->GetKeySlotMap().at(3));
  window_->OnKeyButtonClick(3);
  ChooseFunctionPage(CKeySetControlUI::PageDpi);
  ChooseItem(CKeySetControlUI::ComboDpi, 1);
  window_->UploadKeyAssignments();
  Settle();
  ASSERT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable)[slot], 0x13);
  struct Case {
    const wchar_t* button;
    bool writes;
    BYTE keyOnDevice;
  };
  for (const Case& c : {Case{L"cancel_btn", false, 0x13}, Case{L"confirm_btn", true, 0x10}}) {
    model_->ClearCapture();
    {
      BoxAnswers user({c.button});
      window_->RestoreDeviceDefaults();
      EXPECT_EQ(user.Texts().size(), 1u) << c.button;
    }
    Settle();
    // The power poll may run meanwhile: only the block and the key table tell.
    const std::vector<int> ids = CommandIds();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 0x06) != ids.end(), c.writes) << c.button;
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 0x09) != ids.end(), c.writes) << c.button;
    EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable)[slot], c.keyOnDevice) << c.button;
  }
}

TEST_F(KeyProfileActionsTest, OperationTabsAndTheProfileMenu) {
  ShowMousePage();
  window_->SelectOperationTab(3);
  EXPECT_EQ(mouse_->GetFunctionMode(), 3);
  auto* macroTab = dynamic_cast<COptionUI*>(window_->PaintManager().FindSubControlByName(mouse_, L"macro_Op_tab"));
  ASSERT_NE(macroTab, nullptr);
  EXPECT_TRUE(macroTab->IsSelected());
  const bool shown = Profiles()->IsProfileMenuVisible();
  window_->ToggleProfileMenu();
  EXPECT_NE(Profiles()->IsProfileMenuVisible(), shown);
  window_->ToggleProfileMenu();
  EXPECT_EQ(Profiles()->IsProfileMenuVisible(), shown);
}

// ---- Picture selection ----------------------------------------------------------------------------------

TEST_F(KeyProfileActionsTest, LightSelectionReloadsOnlyWhenEveryLedIsCovered) {
  PlugMouse();
  auto* panel = dynamic_cast<CContainerUI*>(mouse_->GetSelectPanel());
  ASSERT_NE(panel, nullptr);
  // The light buttons of the key picture by LED, in child order.
  std::vector<CDeviceKeyButtonUI*> lights;
  for (int i = 0; i < panel->GetCount(); ++i) {
    auto* b = dynamic_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i));
    if (b != nullptr && b->GetName() == CDuiString((L"light_" + std::to_wstring(lights.size())).c_str()))
      lights.push_back(b);
  }
  ASSERT_EQ(lights.size(), 15u);
  const std::string selectionFile = UserFolder().string() + "/.json";
  std::ofstream(selectionFile) << "{}";
  auto uploads = [&] {
    const std::vector<int> ids = CommandIds();
    model_->ClearCapture();
    return std::find(ids.begin(), ids.end(), 0x06) != ids.end();
  };
  constexpr size_t kLast = 14;
  struct Case {
    const char* what;
    std::vector<size_t> unmarked;  // LEDs the band leaves out; every other one it marks
    std::vector<size_t> hidden;
    const wchar_t* lastButtonData;  // user data of the last LED's button
    bool uploads;
  };
  const Case cases[] = {
      {"every light in the band", {}, {}, L"", true},
      {"a visible light left out", {3}, {}, L"", false},
      {"the left-out light hidden", {3}, {3}, L"", true},
      {"a band that marks nothing, all hidden", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, kLast},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, kLast}, L"", false},
      // A later button whose user data names the left-out LED covers it.
      {"another button standing for it", {3}, {}, L"light_3", true},
      {"a number past the LEDs", {}, {}, L"light_15", true},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < lights.size(); ++i) {
      const auto in = [i](const std::vector<size_t>& list) { return std::find(list.begin(), list.end(), i) != list.end(); };
      lights[i]->SetBandSelected(!in(c.unmarked));
      lights[i]->SetVisible(!in(c.hidden));
    }
    lights[kLast]->SetUserData(c.lastButtonData);
    model_->ClearCapture();
    window_->ApplyLightKeySelection(panel);
    Settle();
    EXPECT_EQ(uploads(), c.uploads) << c.what;
  }
  // Without the selection file nothing follows; the key picture's selection changes nothing either.
  for (CDeviceKeyButtonUI* light : lights) light->SetBandSelected(true), light->SetVisible(true);
  fs::remove(selectionFile);
  window_->ApplyLightKeySelection(panel);
  Settle();
  EXPECT_FALSE(uploads());
  std::ofstream(selectionFile) << "{}";
  window_->ApplyKeySelection(panel);
  EXPECT_FALSE(uploads());
}

}  // namespace
