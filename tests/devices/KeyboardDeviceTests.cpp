// The keyboard page against the simulated keyboard on its cable and through its receiver: connect and sync
// byte for byte, the key maps, 170 and 171 keys, every upload byte for byte with its failures, the uploads
// that follow failed reads, the device events through the listener, the profile-list sync request, and the
// power poll.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <chrono>
#include <thread>

#include "EventListBlob.h"
#include "FactoryKeyTables.h"
#include "KeyboardPageTestSupport.h"
#include "WindowMessages.h"

using namespace keyboardtest;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

// A device block that differs from the factory's in every byte the page reads.
Bytes EditedDeviceBlock(const Bytes& factory) {
  Bytes b = factory;
  b[1] = 5;      // device value 5: light mode 5
  b[2] = 2;      // brightness
  b[3] = 1;      // speed 3
  b[4] = 1;      // direction
  b[5] = 0;      // one colour
  b[6] = 10, b[7] = 20, b[8] = 30;
  b[9] = 0x99, b[17] = 0x03, b[24] = 0x77;  // bytes the page keeps
  b[18] = 2;     // sub-mode
  b[19] = 1;     // W flag
  b[20] = 1;     // 6-key flag
  b[21] = 1;     // Win lock
  b[22] = 1;     // polling rate: not read back
  b[25] = 2;     // custom group
  return b;
}

// Pumps the test thread's messages until pred holds (the listener hands events to this thread).
template <class Pred>
bool PumpUntil(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + clocktest::kPatience;
  while (!pred()) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class KeyboardDeviceTest : public KeyboardPageTest {
 protected:
  // The connect's commands for a device with `keys` keys, the settings read of `profile` included.
  static std::vector<Bytes> ConnectCommands(Link link, int keys, int profile) {
    const size_t chunk = ChunkOf(link);
    return Join({{Request(0x01, 0, 0)}, ReadChunks(0x03, 34, chunk), ReadChunks(0x07, 3 * keys, chunk),
                 ReadChunks(0x1B, keys, chunk), {Request(0x02, 0, 0)}, SettingsRead(link, profile)});
  }
  static std::vector<Bytes> SettingsRead(Link link, int profile) {
    return Join({{Request(0x05, 1, 0)}, ReadChunks(0x05, 34, ChunkOf(link), static_cast<uint16_t>(33 * profile))});
  }
};

// ---- Connect and sync -----------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, ConnectAndSyncAreByteExactOnBothLinks) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(link == Link::Cable ? "cable" : "receiver");
    // Each link's first connect on a fresh folder.
    Discard();
    std::filesystem::remove_all(FolderPath());
    Build();
    Plug(Attach(link));
    model_->State().SetSettingsBlock(2, EditedDeviceBlock(DeviceBlock(2)));
    model_->State().SetCurrentProfile(2);
    Connect();
    // No 0xAA on the receiver: the keyboard is asked nothing of its link.
    EXPECT_EQ(Sent(), ConnectCommands(link, 170, 2));

    const KeyboardLightState& state = page_->GetLightState();
    EXPECT_EQ(state.profile.load(), 2);
    EXPECT_EQ(state.mode.load(), 5);
    EXPECT_EQ(state.brightness.load(), 2);
    EXPECT_EQ(state.speed.load(), 3);
    EXPECT_EQ(state.subMode.load(), 2);
    EXPECT_EQ(state.customGroup.load(), 2);
    const KeyboardSettingsBlock& copy = page_->GetBlockCopy();
    EXPECT_EQ(copy.bytes[0], 2);
    EXPECT_EQ(copy.bytes[16], 0);
    // The device's values are the profile's and in its file; repeat and polling rate stay the profile's.
    const Json::Value entry = ProfileFile()["Device"][0];
    EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5);
    EXPECT_EQ(entry["LightInfo"]["Speed"].asInt(), 3);
    EXPECT_EQ(entry["LightInfo"]["Fx"].asInt(), 1);
    EXPECT_EQ(entry["LightInfo"]["Red"].asInt(), 10);
    EXPECT_EQ(entry["LightInfo"]["ZZCCLedMode"].asInt(), 2);
    EXPECT_EQ(entry["LightInfo"]["CustomGroup"].asInt(), 2);
    EXPECT_EQ(entry["SystemStages"]["WFlag"].asInt(), 1);
    EXPECT_EQ(entry["SystemStages"]["Key6Flag"].asInt(), 1);
    EXPECT_EQ(entry["SystemStages"]["WinFlag"].asInt(), 1);
    EXPECT_EQ(entry["SystemStages"]["PollingRate"].asInt(), 3);
    EXPECT_EQ(entry["SystemStages"]["Repeat"].asInt(), 31);
    // The controls show them.
    EXPECT_TRUE(page_->IsWinLockChecked());
    EXPECT_TRUE(page_->Is6FlagChecked());
    EXPECT_TRUE(Find<COptionUI>(L"polling_rate_option_3")->IsSelected());

    // The factory table maps every key to its own slot and LED position.
    EXPECT_EQ(page_->GetKeySlotMap().at(0), 0);
    EXPECT_EQ(page_->GetKeySlotMap().at(125), 125);
    EXPECT_EQ(page_->GetLedPosition(64), 64);
    EXPECT_EQ(page_->GetKeySlotMap().at(19), 19);  // positions without a key, each in its own slot

    // The keyboard holds another polling rate than the profile on screen, which it never reads back: the
    // next read of the keyboard writes the profile's into it; the read after that only reads.
    model_->ClearCapture();
    Sync();
    EXPECT_EQ(DeviceBlock(0)[KeyboardSettingsBlock::kPollingRate], 3);
    EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["PollingRate"].asInt(), 3);
    model_->ClearCapture();
    Sync();
    EXPECT_EQ(Sent(), SettingsRead(link, 0));
  }
}

TEST_F(KeyboardDeviceTest, TheMapsFollowTheDevicesTables) {
  Build();
  Plug(Attach(Link::Cable));
  Bytes table = AreaPrefix(Area::KeyTable, 512);
  std::swap_ranges(table.begin(), table.begin() + 3, table.begin() + 3 * 60);  // Esc and slot 60's key swap
  table[3 * 64 + 2] = 0x05;                                                   // A's slot holds B
  model_->State().SetKeyTable(table);
  Bytes positions(170);
  for (size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<BYTE>(169 - k);
  model_->State().SetAreaBytes(Area::KeyCodes, 0, positions);
  Connect();
  // Swapped keys stay in their own slots, with their own light positions.
  EXPECT_EQ(page_->GetKeySlotMap().at(0), 0);
  EXPECT_EQ(page_->GetKeySlotMap().at(60), 60);
  EXPECT_EQ(page_->GetLedPosition(0), 169);
  EXPECT_EQ(page_->GetLedPosition(60), 169 - 60);
  // A's slot holding B stays A's, with its light position; B keeps its own.
  EXPECT_EQ(page_->GetKeySlotMap().at(64), 64);
  EXPECT_EQ(page_->GetLedPosition(64), 169 - 64);
  EXPECT_EQ(page_->GetKeySlotMap().at(89), 89);
}

KeyFunction Fn(size_t key, BYTE type, BYTE p1, BYTE p2) { return KeyFunction{static_cast<WORD>(key), type, p1, p2, 0}; }

// Keys the user remapped before a reconnect of any kind keep their slots and light positions: every later
// upload writes each key into its own slot, and none into another key's.
TEST_F(KeyboardDeviceTest, RemappedKeysKeepTheirSlotsAndLightPositionsAfterEveryKindOfReconnect) {
  struct Action {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Action> actions = {
      {"keys changed", [&] { ChangeKeys([](auto& keys) {
         keys[64].Current = Fn(64, 0x20, 0, 0x06);  // B -> C
         keys[89].Current = Fn(89, 0x30, 0xE9, 0);  // the key whose factory function key 64 held -> Volume+
       }); }},
      {"keys set back to their defaults", [&] { ChangeKeys([](auto& keys) {
         keys[64].Current = keys[64].Default;
         keys[10].Current = keys[10].Default;  // one of the two disabled keys
       }); }},
      {"a profile with every key at its default", [&] {
         page_->SetProfileName(L"every-key-at-its-default");
         Run([&] { return page_->ReloadProfile(); });
       }},
      {"the defaults restored", [&] {
         Run([&] {
           page_->LoadDefaultProfile();
           return 0;
         });
       }},
  };
  for (Reconnect how : {Reconnect::PageRestart, Reconnect::Replug, Reconnect::CableToReceiver}) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(ReconnectName(how)) + ", " + action.name);
      const auto keyboard = std::make_shared<devsim::Keyboard>();
      RemapThenComeBack(
          how, [&](bool receiver) { return AttachKeyboard(keyboard, receiver); }, [&] { Build(); },
          [](std::vector<KeyAssignment>& keys) {
            keys[64].Current = Fn(64, 0x20, 0, 0x05);  // A -> B: key 89's factory function
            keys[3].Current = Fn(3, 0x20, 0, 0x29);    // Esc: key 0's
            keys[10].Current = Fn(10, 0xA0, 0, 0);     // two keys disabled
            keys[11].Current = Fn(11, 0xA0, 0, 0);
          },
          170);
      for (int j : {0, 3, 10, 11, 64, 89}) {
        EXPECT_EQ(page_->GetKeySlotMap().at(j), j) << "key " << j;
        EXPECT_EQ(page_->GetLedPosition(j), j) << "key " << j;
      }
      action.act();
      EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
      EXPECT_EQ(AreaPrefix(Area::KeyTable, 3 * 170), KeyTableOf(page_->GetKeyList(), 170));
    }
  }
}

TEST_F(KeyboardDeviceTest, A171KeyDeviceGetsNoKeyTableReadAndKeepsTheOldMaps) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(link == Link::Cable ? "cable" : "receiver");
    Build();
    Plug(Attach(link));
    Connect();
    const auto maps = page_->GetKeySlotMap();
    model_->State().SetKeyCount(171);
    model_->ClearCapture();
    Connect();
    // The session is closed; the settings are read all the same.
    EXPECT_EQ(Sent(), Join({{Request(0x01, 0, 0)}, ReadChunks(0x03, 34, ChunkOf(link)), {Request(0x02, 0, 0)},
                            SettingsRead(link, 0)}));
    EXPECT_EQ(page_->GetKeySlotMap(), maps);
    EXPECT_EQ(page_->GetLedPosition(5), 5);
    // No table of this connection: nothing is uploaded over the device's table.
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_NO_REPLY);
    EXPECT_EQ(Sent(), ReadChunks(0x03, 34, ChunkOf(link)));
  }
}

// ---- Settings block upload --------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, AKeySwitchUploadsTheBlockToSlotZeroWithTheKeptBytes) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(link == Link::Cable ? "cable" : "receiver");
    Build();
    Plug(Attach(link));
    model_->State().SetSettingsBlock(2, EditedDeviceBlock(DeviceBlock(2)));
    model_->State().SetCurrentProfile(2);
    Connect();
    const Bytes deviceBlock = DeviceBlock(2);

    // The main window's handlers: the polling rate, then the Win lock off, each saved and uploaded.
    DWORD words[3];
    page_->GetSystemStages(words);
    KeyboardSystemStages stages = KeyboardSystemStages::FromWords(words[0], words[1], words[2]);
    stages.PollingRate = 4;
    stages.WinFlag = 0;
    stages.ToWords(words);
    page_->SetSystemStages(words[0], words[1], words[2]);
    page_->SaveProfile();
    // The device switches its second index meanwhile (event 0x1125: profile 5, index 2).
    page_->OnDeviceEvent(0x1125);
    EXPECT_EQ(page_->GetLightState().profile.load(), 5);
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);

    Bytes expected = deviceBlock;  // kept bytes as read from profile 2
    expected[0] = 0;               // the value argument: also the device's current profile
    expected[1] = 5;               // mode 5's device value
    expected[16] = 0;
    expected[17] = 2;              // the second index of the event
    expected[21] = 0;
    expected[22] = 4;
    EXPECT_EQ(DeviceBlock(0), expected);
    EXPECT_EQ(model_->State().CurrentProfile(), 0);
    EXPECT_EQ(Sent(), Join({{Request(0x01, 0, 0)}, WriteChunks(0x06, expected, ChunkOf(link)), {Request(0x02, 0, 0)}}));
    // The file holds the new settings.
    EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["PollingRate"].asInt(), 4);
  }
}

TEST_F(KeyboardDeviceTest, AHostDrivenModeStaysThePagesAndGoesBackAsFE) {
  Build();
  Plug(Attach(Link::Cable));
  Connect();
  // The user picks mode 29 (music): its device value is 29.
  LightParams light = page_->GetLightParams();
  light.LightMode = 29;
  DWORD w[4];
  light.ToWords(w);
  page_->SetLightParams(w[0], w[1], w[2], w[3]);
  page_->SaveProfile();
  page_->ApplyLightSettings();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);
  EXPECT_EQ(DeviceBlock(0)[1], 0xFE);
  // The device reports 0xFE back: the page keeps mode 29.
  Sync();
  EXPECT_EQ(page_->GetLightState().mode.load(), 29);
  EXPECT_EQ(page_->GetLightParams().LightMode, 29);
  EXPECT_EQ(ProfileFile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 29);
}

TEST_F(KeyboardDeviceTest, AFailedUploadStepIsReportedAndTheSessionStillEnds) {
  struct Case {
    const char* name;
    Link link;
    Fault fault;
    HidCommandResult result;
  };
  const std::vector<Case> cases = {
      {"status FF on the block", Link::Cable, {FaultKind::StatusFF, 0x06}, HID_CMD_STATUS_FF},
      {"no reply to the second chunk", Link::Receiver, Fault{FaultKind::NoReply, 0x06, 1}, HID_CMD_NO_REPLY},
      {"the keyboard is out of reach", Link::Receiver, Fault{FaultKind::LinkDown, 0x06}, HID_CMD_NOT_REACHABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildAndConnect(c.link);
    model_->InjectFault(c.fault);
    EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), c.result);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().front(), Request(0x01, 0, 0));
    EXPECT_EQ(Sent().back(), Request(0x02, 0, 0));
  }
  // A closed channel sends nothing and says so.
  Build();
  EXPECT_EQ(page_->UploadProfileBlock(0, 0), HID_CMD_NO_REPLY);
}

TEST_F(KeyboardDeviceTest, TheSettingsControlsWriteTheProfileAndUploadWhatTheDeviceKeeps) {
  BuildAndConnect(Link::Receiver);
  struct Case {
    const wchar_t* control;
    const wchar_t* type;
    std::function<void()> user;  // what the user did to the control before it notified
    const char* key;
    int value;
    bool uploaded;
  };
  const std::vector<Case> cases = {
      {L"polling_rate_option_1", DUI_MSGTYPE_SELECTCHANGED, [] {}, "PollingRate", 1, true},
      {L"winlockflag_option", DUI_MSGTYPE_SELECTCHANGED, [&] { page_->SetWinLockOption(true); }, "WinFlag", 1, true},
      {L"wflag_option", DUI_MSGTYPE_SELECTCHANGED, [&] { page_->SetWFlagOption(true); }, "WFlag", 1, true},
      {L"6flag_option", DUI_MSGTYPE_SELECTCHANGED, [&] { page_->Set6FlagOption(true); }, "Key6Flag", 1, true},
      {L"repeat_delay_check_3", DUI_MSGTYPE_SELECTCHANGED, [] {}, "RepeatDelay", 3, false},
      {L"repeat_rate_slider", DUI_MSGTYPE_VALUECHANGED, [&] { page_->SetRepeatRate(9); }, "Repeat", 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.control)));
    c.user();
    TNotifyUI msg;
    msg.pSender = Find<CControlUI>(c.control);
    msg.sType = c.type;
    model_->ClearCapture();
    EXPECT_TRUE(Run([&] { return page_->OnSettingsNotify(msg); }));
    EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"][c.key].asInt(), c.value);
    // The page's exchange thread writes it.
    AwaitCatchUp();
    bool block = false;
    for (const Bytes& r : Sent()) block = block || r[3] == 0x06;
    EXPECT_EQ(block, c.uploaded);
  }
  const Bytes written = DeviceBlock(0);
  EXPECT_EQ(written[19], 1);
  EXPECT_EQ(written[20], 1);
  EXPECT_EQ(written[21], 1);
  EXPECT_EQ(written[22], 1);
  // The reset button empties the repeat field; other controls and other notifications are not the page's.
  Find<CControlUI>(L"repeat_input_richedit")->SetText(L"xx");
  TNotifyUI click;
  click.pSender = Find<CControlUI>(L"reset_repeat_btn");
  click.sType = DUI_MSGTYPE_CLICK;
  EXPECT_TRUE(page_->OnSettingsNotify(click));
  EXPECT_EQ(std::wstring(Find<CControlUI>(L"repeat_input_richedit")->GetText()), L"");
  click.sType = DUI_MSGTYPE_SELECTCHANGED;
  EXPECT_FALSE(page_->OnSettingsNotify(click));
  CButtonUI stranger;
  stranger.SetName(L"polling_rate_option_2");
  click.pSender = &stranger;
  EXPECT_FALSE(page_->OnSettingsNotify(click));
}

// ---- Uploads after failed reads ---------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, UploadsSendNoKeptBytesThatWereNotReadOnThisConnection) {
  struct Case {
    const char* name;
    Fault fault;
    bool blockSent, keyTableSent;
  };
  const std::vector<Case> cases = {
      {"the key table read fails", {FaultKind::StatusFF, 0x07}, true, false},
      {"the device information read fails", {FaultKind::StatusFE, 0x03}, true, false},
      {"the settings block read fails", Fault{FaultKind::NoReply, 0x05, 1}, false, true},
      {"the current-profile read fails", {FaultKind::StatusFF, 0x05}, false, true},
      {"the position table read fails", {FaultKind::StatusFF, 0x1B}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Plug(Attach(Link::Cable));
    model_->InjectFault(c.fault);
    Connect();
    model_->ClearFaults();
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), c.blockSent ? HID_CMD_OK : HID_CMD_NO_REPLY);
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), c.keyTableSent ? HID_CMD_OK : HID_CMD_NO_REPLY);
    EXPECT_EQ(Run([&] { return page_->UploadCurrentAltKeyTable(0); }), c.keyTableSent ? HID_CMD_OK : HID_CMD_NO_REPLY);
    bool block = false, table = false, alt = false;
    for (const Bytes& r : Sent()) {
      block = block || r[3] == 0x06;
      table = table || r[3] == 0x09;
      alt = alt || r[3] == 0x27;
    }
    EXPECT_EQ(block, c.blockSent);
    EXPECT_EQ(table, c.keyTableSent);
    EXPECT_EQ(alt, c.keyTableSent);
  }
  // A later good connect lifts the refusal; the copies of an earlier connection do not serve a new one.
  Connect();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);
  page_->GetCommandChannel().CloseDevices();
  ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(model_->CommandPath().c_str(), 1));
  model_->InjectFault({FaultKind::StatusFF, 0x05, 0, -1});
  model_->InjectFault({FaultKind::StatusFF, 0x07});
  Connect();
  model_->ClearFaults();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_NO_REPLY);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_NO_REPLY);
}

// ---- Key tables and macros --------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, KeyTableCallsTheMacrosInTheOrderTheyAreSent) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(link == Link::Cable ? "cable" : "receiver");
    BuildAndConnect(link);
    WriteMacros({0, 3, 0, 0, 2});
    std::vector<KeyAssignment> keys = page_->GetKeyList();
    ASSERT_EQ(keys.size(), 170u);
    AssignMacro(keys, 2, 4);
    AssignMacro(keys, 5, 4, 0x71);
    AssignMacro(keys, 3, 1);
    AssignMacro(keys, 6, 7);    // no macro 7: the key's default goes
    AssignMacro(keys, 130, 0);  // beyond key 125: neither uploaded nor counted
    keys[64].Current = KeyFunction{64, 0x20, 0x02, 0x05, 0};  // A -> Shift+B
    page_->SetKeyList(keys);

    const std::vector<int> refs = page_->GetMacroRefs();
    EXPECT_EQ(refs, (std::vector<int>{4, 1}));
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadMacros(refs); }), 0);
    const Bytes blob = EventListBlob::Build(
        {EventListBlob::FromJsonEvents(ParseEvents(
             R"({"Events":[{"Type":1,"Action":"down","Button":4,"Delay":"10"},{"Type":1,"Action":"down","Button":5,"Delay":"20"}]})")),
         EventListBlob::FromJsonEvents(ParseEvents(
             R"({"Events":[{"Type":1,"Action":"down","Button":4,"Delay":"10"},{"Type":1,"Action":"down","Button":5,"Delay":"20"},)"
             R"({"Type":1,"Action":"down","Button":6,"Delay":"30"}]})"))});
    ASSERT_EQ(blob.size(), 16u + 6 * 2 + 4 * 5);
    EXPECT_EQ(Bytes(blob.begin() + 16, blob.begin() + 20), (Bytes{20, 0, 32, 0}));  // offsets of the two lists
    const size_t chunk = ChunkOf(link);
    EXPECT_EQ(Sent(), Join({ReadChunks(0x03, 34, chunk), {Request(0x01, 0, 0)}, WriteChunks(0x15, blob, chunk),
                            {Request(0x02, 0, 0)}}));
    EXPECT_EQ(AreaPrefix(Area::Macro, blob.size()), blob);

    const Bytes before = AreaPrefix(Area::KeyTable, 510);
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
    Bytes expected = before;
    auto put = [&](int slot, Bytes f) { std::copy(f.begin(), f.end(), expected.begin() + 3 * slot); };
    put(2, {0x70, 0, 0});
    put(5, {0x71, 0, 0});
    put(3, {0x70, 1, 0});
    put(64, {0x20, 0x02, 0x05});
    EXPECT_EQ(AreaPrefix(Area::KeyTable, 510), expected);
    EXPECT_EQ(Sent(), Join({ReadChunks(0x03, 34, chunk), {Request(0x01, 0, 0)}, WriteChunks(0x09, expected, chunk),
                            {Request(0x02, 0, 0)}}));
    // The profile keeps what the user assigned.
    EXPECT_EQ(page_->GetKeyList()[6].Current.P1, 7);
  }
}

TEST_F(KeyboardDeviceTest, KeyTableUploadResults) {
  BuildAndConnect(Link::Cable);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int bank;
    std::vector<Bytes> sent;
    HidCommandResult result;
  };
  const std::vector<Case> cases = {
      {"bank 1 is refused inside a closed session", [] {}, 1,
       {Request(0x03, 34, 0), Request(0x01, 0, 0), Request(0x02, 0, 0)}, HID_CMD_BAD_BANK},
      {"the device now reports 171 keys", [&] { model_->State().SetKeyCount(171); }, 0, {Request(0x03, 34, 0)},
       HID_CMD_NO_REPLY},
      {"the device now reports 100 keys", [&] { model_->State().SetKeyCount(100); }, 0, {Request(0x03, 34, 0)},
       HID_CMD_NO_REPLY},
      {"the information cannot be read", [&] {
         model_->State().SetKeyCount(170);
         model_->InjectFault({FaultKind::StatusFF, 0x03});
       }, 0, {Request(0x03, 34, 0)}, HID_CMD_STATUS_FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(c.bank); }), c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(KeyboardDeviceTest, MacroUploadResults) {
  BuildAndConnect(Link::Cable);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<int> refs;
    int result;
    bool io;
  };
  // The measure before an upload (MacroExcess) tells what the upload would report as too large.
  const std::vector<Case> cases = {
      {"nothing referenced", [] {}, {}, 0, false},
      {"no macro list", [&] { std::filesystem::remove(FolderPath("macro.config")); }, {0}, 0, false},
      // The measure finds the list damaged and sets it aside: the upload then finds no list at all.
      {"an unreadable macro list", [&] { WriteUserFile("macro.config", "{\"MacroInfo\": [ broken"); }, {0}, 0, false},
      // 16 + 6 + 40 = 62 bytes in no space: ((62 - 0) >> 2) + 1.
      {"too large for a macro space of 0", [&] {
         WriteMacros({10});
         model_->State().SetMacroSpace(0);
       }, {0}, 16, true},
      {"fits", [&] { model_->State().SetMacroSpace(1); }, {0}, 0, true},
      {"the write fails", [&] { model_->InjectFault({FaultKind::StatusFF, 0x15}); }, {0}, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(Run([&] { return page_->MacroExcess(c.refs); }), std::max(c.result, 0));
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadMacros(c.refs); }), c.result);
    EXPECT_EQ(!Sent().empty(), c.io);
    if (c.result == -1 && c.io) {
      EXPECT_EQ(Sent().back(), Request(0x02, 0, 0));
    }
  }
  // A closed channel is a failure, not a success.
  page_->GetCommandChannel().CloseDevices();
  EXPECT_EQ(page_->UploadMacros({0}), -1);
}

TEST_F(KeyboardDeviceTest, AfterAFailedMacroUploadNoKeyTableCallsAMacro) {
  BuildAndConnect(Link::Cable);
  WriteMacros({2});
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  AssignMacro(keys, 10, 0);
  page_->SetKeyList(keys);
  model_->InjectFault({FaultKind::NoReply, 0x15});
  EXPECT_EQ(Run([&] { return page_->UploadMacros(page_->GetMacroRefs()); }), -1);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
  Bytes table = AreaPrefix(Area::KeyTable, 510);
  EXPECT_EQ(Bytes(table.begin() + 30, table.begin() + 33), (Bytes{0x20, 0, 0x43}));  // F10, its default
  // Once the macros are on the device the key calls its macro again.
  EXPECT_EQ(Run([&] { return page_->UploadMacros(page_->GetMacroRefs()); }), 0);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
  table = AreaPrefix(Area::KeyTable, 510);
  EXPECT_EQ(Bytes(table.begin() + 30, table.begin() + 33), (Bytes{0x70, 0, 0}));
}

TEST_F(KeyboardDeviceTest, WithoutAMacroListTheTableSendsDefaultsAndTheProfileKeepsItsMacros) {
  BuildAndConnect(Link::Cable);
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  AssignMacro(keys, 10, 0);
  page_->SetKeyList(keys);
  page_->SaveProfile();
  EXPECT_TRUE(page_->GetMacroRefs().empty());
  EXPECT_EQ(Run([&] { return page_->UploadMacros({}); }), 0);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
  const Bytes table = AreaPrefix(Area::KeyTable, 510);
  EXPECT_EQ(Bytes(table.begin() + 30, table.begin() + 33), (Bytes{0x20, 0, 0x43}));
  // Applying the profile changes no macro key: the list is missing, not empty.
  page_->OnMacroListChanged();
  EXPECT_EQ(page_->GetKeyList()[10].Current.Type, 0x70);
  WriteUserFile("macro.config", "not json");
  page_->OnMacroListChanged();
  EXPECT_EQ(page_->GetKeyList()[10].Current.Type, 0x70);
  // An empty list says there is no macro 0.
  WriteUserFile("macro.config", R"({"MacroInfo":[]})");
  page_->OnMacroListChanged();
  EXPECT_EQ(page_->GetKeyList()[10].Current.Type, 0x20);
}

TEST_F(KeyboardDeviceTest, MacroNamesThatAreNotPlainFileNamesAreSentEmpty) {
  BuildAndConnect(Link::Cable);
  WriteUserFile("macro.config", R"({"MacroInfo":[{"MacroName":"A","Guid":"../outside"},{"MacroName":"B","Guid":"C:\\x"}]})");
  WriteUserFile("../outside.mac", R"({"Events":[{"Type":1,"Action":"down","Button":4,"Delay":"10"}]})");
  plat::DebugCapture log;
  EXPECT_EQ(Run([&] { return page_->UploadMacros({0, 1}); }), 0);
  EXPECT_TRUE(log.Contains("no usable file name"));
  EXPECT_EQ(AreaPrefix(Area::Macro, 28), EventListBlob::Build({{}, {}}));
}

TEST_F(KeyboardDeviceTest, SecondKeyTableWritesTheSecondListOverTheConnectsTable) {
  BuildAndConnect(Link::Receiver);
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  keys[1].Current = KeyFunction{1, 0x30, 0xE9, 0x00, 0};  // F1 -> volume up
  keys[100].Current = KeyFunction{100, 0x20, 0, 0x04, 0};
  page_->SetAltKeyList(keys);
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadCurrentAltKeyTable(0); }), HID_CMD_OK);
  Bytes expected = AreaPrefix(Area::KeyTable, 510);
  expected[3] = 0x30, expected[4] = 0xE9, expected[5] = 0;
  expected[3 * 100 + 2] = 0x04;
  EXPECT_EQ(AreaPrefix(Area::KeyTableAlt, 510), expected);
  EXPECT_EQ(Sent(), Join({ReadChunks(0x03, 34, 24), {Request(0x01, 0, 0)}, WriteChunks(0x27, expected, 24),
                          {Request(0x02, 0, 0)}}));
  EXPECT_EQ(Run([&] { return page_->UploadCurrentAltKeyTable(1); }), HID_CMD_BAD_BANK);
}

// ---- Device events ----------------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, DeviceEventsChangeTheProfileNumberAndTheSecondIndex) {
  BuildAndConnect(Link::Cable);
  const BYTE index = page_->GetBlockCopy().bytes[17];
  struct Case {
    USHORT code;
    BYTE profile;
    BYTE secondIndex;
  };
  const std::vector<Case> cases = {
      {0x1125, 5, 2}, {0x1007, 7, 2}, {0x1200, 7, 2}, {0x0500, 7, 2}, {0x10F3, 3, 2}, {0x11F0, 0, 15},
  };
  ASSERT_NE(index, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    page_->OnDeviceEvent(c.code);
    EXPECT_EQ(page_->GetLightState().profile.load(), c.profile);
    EXPECT_EQ(page_->GetBlockCopy().bytes[17], c.secondIndex);
  }
  // Nothing changes while the command channel is closed.
  page_->GetCommandChannel().CloseDevices();
  page_->OnDeviceEvent(0x1104);
  EXPECT_EQ(page_->GetLightState().profile.load(), 0);
  EXPECT_EQ(page_->GetBlockCopy().bytes[17], 15);
}

TEST_F(KeyboardDeviceTest, TheListenersHandTheirEventsToThePageOnEitherLink) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(link == Link::Cable ? "cable" : "receiver");
    BuildAndConnect(link);
    const int type = link == Link::Cable ? 1 : 9;
    ASSERT_TRUE(page_->OpenListenerInterface(model_->EventPath().c_str(), type));
    EXPECT_TRUE(page_->IsListenerInterfaceOpen(type));
    // Opening the same type again leaves one running thread.
    ASSERT_TRUE(page_->OpenListenerInterface(model_->EventPath().c_str(), type));
    model_->SendEvent(0x541);
    model_->SendEvent(0x1123);
    EXPECT_TRUE(PumpUntil([&] { return page_->GetLightState().profile.load() == 3; }));
    EXPECT_EQ(page_->GetBlockCopy().bytes[17], 2);
    // A reopen stops the thread that reads the object before it closes it, then starts a new one.
    ASSERT_TRUE(page_->ReopenListenerInterface(model_->EventPath().c_str(), type));
    model_->SendEvent(0x1006);
    EXPECT_TRUE(PumpUntil([&] { return page_->GetLightState().profile.load() == 6; }));
    page_->CloseListenerInterface(type);
    EXPECT_FALSE(page_->IsListenerInterfaceOpen(type));
    // Closing again does nothing.
    page_->CloseListenerInterface(type);
  }
}

TEST_F(KeyboardDeviceTest, AProfileSyncRequestResetsTheProfileOnceAndOnlyOnItsPage) {
  BuildAndConnect(Link::Cable);
  CMoraventKeyboardDevice other;
  // The user's own assignment, saved.
  auto reassign = [&] {
    std::vector<KeyAssignment> keys = page_->GetKeyList();
    keys[64].Current = KeyFunction{64, 0x20, 0, 0x05, 0};
    page_->SetKeyList(keys);
    page_->SaveProfile();
  };
  reassign();
  ASSERT_TRUE(page_->OpenListenerInterface(model_->EventPath().c_str(), 1));
  model_->SendEvent(0x402);
  ASSERT_TRUE(PumpUntil([&] { return page_->HasProfileSyncRequest(); }));
  EXPECT_FALSE(other.HasProfileSyncRequest());
  page_->CloseListenerInterface(1);

  // The device asked for its profile again: the profile goes back to the template, once.
  Sync();
  EXPECT_EQ(page_->GetKeyList()[64].Current.P2, 0x04);
  EXPECT_EQ(ProfileFile()["Device"][0]["KeyList"][64]["Assignment"].asInt(), 0x200004);
  reassign();
  for (int i = 0; i < 3; ++i) Sync();
  EXPECT_EQ(page_->GetKeyList()[64].Current.P2, 0x05);
  EXPECT_EQ(ProfileFile()["Device"][0]["KeyList"][64]["Assignment"].asInt(), 0x200005);
}

// ---- Power and link ---------------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, PowerPollAndLinkCheck) {
  // The cable: no query, the power block, its byte 4 to the main window.
  BuildAndConnect(Link::Cable);
  main_.Take();
  EXPECT_EQ(page_->IsLinkOnline(), 0);
  EXPECT_TRUE(Sent().empty());
  model_->State().SetAreaBytes(Area::Power, 0, {80, 1, 0, 0, 7, 0});
  page_->PollPowerStatus();
  EXPECT_EQ(Sent(), std::vector<Bytes>{Request(0x1A, 6, 0)});
  EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_POWER_STATUS, 7, 0}}));

  // The receiver with the keyboard out of reach: only the query.
  BuildAndConnect(Link::Receiver);
  EXPECT_EQ(page_->IsLinkOnline(), 1);
  model_->SetLinkUp(false);
  model_->ClearCapture();
  EXPECT_EQ(page_->IsLinkOnline(), 0);
  page_->PollPowerStatus();
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Query(), Query()}));
  // A paused poll sends nothing.
  model_->SetLinkUp(true);
  page_->SetHasPowerStatus(1);
  page_->SetPowerPollPaused(1);
  model_->ClearCapture();
  page_->PollPowerStatus();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
