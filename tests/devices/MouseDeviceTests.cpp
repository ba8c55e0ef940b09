// The mouse page against the simulated mouse on its cable and through both receivers: the connect and sync
// sequences and every upload byte for byte, the firmware notices, the failures of each step, the device
// events and the power poll.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <fstream>

#include "EventListBlob.h"
#include "FactoryKeyTables.h"
#include "MacroControlUI.h"
#include "MousePageTestSupport.h"
#include "MpDevicePowerUI.h"
#include "WindowMessages.h"

using namespace mousetest;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

enum class Link { Cable, Receiver, SecondReceiver };

std::unique_ptr<devsim::MouseModel> Attach(Link link, uint16_t firmware = 0) {
  devsim::AttachOptions options;
  options.firmwareVersion = firmware;
  switch (link) {
    case Link::Cable: return devsim::AttachWiredMouse(options);
    case Link::Receiver: return devsim::AttachReceiverMouse(options);
    case Link::SecondReceiver: return devsim::AttachSecondReceiver(options);
  }
  return nullptr;
}

size_t ChunkOf(Link link) { return link == Link::Cable ? 56 : 24; }

// A device block that differs from the factory's in every byte the page reads.
Bytes EditedDeviceBlock(const Bytes& factory) {
  Bytes b = factory;
  b[1] = 3;      // light mode value 3 = mode 3
  b[2] = 2;      // brightness
  b[3] = 1;      // speed 3
  b[5] = 0;      // one colour
  b[6] = 10, b[7] = 20, b[8] = 30;
  b[10] = 1;     // linear calibration
  b[11] = 2;     // polling item
  b[12] = 4;     // active DPI stage
  b[13] = 1;     // silent altitude
  b[68] = 20, b[69] = 1;
  b[70] = 0x58, b[71] = 0x02;  // dormancy 600 s: index 4
  b[72] = 7;     // key delay index 3
  b[74] = 1;     // motion sync
  b[93] = 1;     // deep sleep off
  b[94] = 4, b[95] = 5;
  return b;
}

class MouseDeviceTest : public MousePageTest {};

// ---- Connect and sync -----------------------------------------------------------------------------

TEST_F(MouseDeviceTest, ConnectAndSyncAreByteExactOnEveryLink) {
  for (Link link : {Link::Cable, Link::Receiver, Link::SecondReceiver}) {
    SCOPED_TRACE(static_cast<int>(link));
    Build();
    Plug(Attach(link));
    const Bytes factory = DeviceBlock(2);
    model_->State().SetSettingsBlock(2, EditedDeviceBlock(factory));
    model_->State().SetCurrentProfile(2);
    const bool receiver = link != Link::Cable;
    const size_t chunk = ChunkOf(link);
    Connect();
    std::vector<Bytes> head = receiver ? std::vector<Bytes>{Query()} : std::vector<Bytes>{};
    const std::vector<Bytes> read = Join({head, {Request(0x05, 1, 0)}, ReadChunks(0x05, 96, chunk, 256)});
    EXPECT_EQ(Sent(), Join({head, {Request(0x01, 0, 0)}, ReadChunks(0x03, 34, chunk), ReadChunks(0x07, 33, chunk),
                            {Request(0x02, 0, 0)}, read}));

    // The device's values are now the page's and the profile's, and in the profile file.
    EXPECT_EQ(page_->GetCurrentProfile(), 2);
    EXPECT_EQ(page_->GetLightMode(), 3);
    EXPECT_EQ(page_->GetBrightness(), 2);
    EXPECT_EQ(page_->GetSpeed(), 3);
    EXPECT_EQ(page_->GetLightColor(), 10u | 20u << 8 | 30u << 16);
    const MouseSettingsBlock& copy = page_->GetBlockCopy();
    EXPECT_EQ(copy.bytes[0], 2);
    EXPECT_EQ(copy.bytes[1], 3);  // the mode's index in the device-value list
    const Json::Value entry = ProfileFile()["Device"][0];
    EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 3);
    EXPECT_EQ(entry["LightInfo"]["Speed"].asInt(), 3);
    EXPECT_EQ(entry["LightInfo"]["Red"].asInt(), 10);
    EXPECT_EQ(entry["ReportStages"]["StageActive"].asInt(), 2);
    EXPECT_EQ(entry["SystemStages"]["DormancyTime"].asInt(), 4);
    EXPECT_EQ(entry["SystemStages"]["KeyDelay"].asInt(), 3);
    EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"].asInt(), 5);
    EXPECT_EQ(entry["DPIStages"]["StageActive"].asInt(), 4);
    // The DPI stages come from the profile only.
    EXPECT_EQ(entry["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 800);

    model_->ClearCapture();
    Run([&] {
      page_->OnSyncRequest();
      return 0;
    });
    EXPECT_EQ(Sent(), read);
  }
}

TEST_F(MouseDeviceTest, FirmwareNoticesArePostedOncePerCableAndAtEveryReceiverConnect) {
  struct Case {
    Link link;
    uint16_t firmware;
    int noticesAfterTwoConnects;
  };
  const std::vector<Case> cases = {
      {Link::Cable, 0x0112, 1},          {Link::Cable, 0x0113, 0},          {Link::Receiver, 0x0106, 2},
      {Link::Receiver, 0x0107, 0},       {Link::SecondReceiver, 0x0100, 2}, {Link::SecondReceiver, 0x0101, 0},
  };
  const UINT pid[] = {0x225A, 0x225B, 0x2260};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.link)) + " " + std::to_string(c.firmware));
    Build();
    Plug(Attach(c.link, c.firmware));
    main_.Take();
    for (int i = 0; i < 2; ++i) {
      Run([&] { return page_->ConnectSequence(); });
      // Posted: nothing arrived while the connect ran.
      EXPECT_TRUE(main_.seen.empty());
    }
    auto seen = main_.Take();
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.noticesAfterTwoConnects));
    for (const auto& m : seen)
      EXPECT_EQ(m, (std::vector<UINT_PTR>{WM_FIRMWARE_VERSION, pid[static_cast<int>(c.link)], c.firmware}));
  }
}

TEST_F(MouseDeviceTest, AFailedConnectStepEndsTheSessionAndKeepsTheOldTable) {
  Build();
  Plug(Attach(Link::Cable));
  EXPECT_TRUE(Run([&] { return page_->ConnectSequence(); }));
  const Bytes before(page_->GetKeyTableCopy(), page_->GetKeyTableCopy() + 512);

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Bytes> sent;
  };
  const std::vector<Case> cases = {
      {"171 keys: no key table is read", [&] { model_->State().SetKeyCount(171); },
       {Request(0x01, 0, 0), Request(0x03, 34, 0), Request(0x02, 0, 0)}},
      {"the key table read fails",
       [&] {
         model_->State().SetKeyCount(11);
         model_->InjectFault({FaultKind::StatusFF, 0x07});
       },
       {Request(0x01, 0, 0), Request(0x03, 34, 0), Request(0x07, 33, 0), Request(0x02, 0, 0)}},
      {"the information read fails", [&] { model_->InjectFault({FaultKind::StatusFE, 0x03}); },
       {Request(0x01, 0, 0), Request(0x03, 34, 0), Request(0x02, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    model_->ClearCapture();
    EXPECT_FALSE(Run([&] { return page_->ConnectSequence(); }));
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Bytes(page_->GetKeyTableCopy(), page_->GetKeyTableCopy() + 512), before);
    // A table read before the failure never reaches the device again.
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_NO_REPLY);
    for (const Bytes& r : Sent()) EXPECT_NE(r[3], 0x09);
    model_->ClearFaults();
  }
}

// The page's connect goes on with the settings block whatever its tables gave, as the connect sequence
// is followed by the settings read: the device's block still reaches the page and the profile. A mouse
// out of the receiver's reach is asked twice, once before each.
TEST_F(MouseDeviceTest, TheConnectReadsTheSettingsBlockAfterAFailedTableRead) {
  struct Case {
    const char* name;
    Link link;
    std::function<void(devsim::MouseModel&)> arrange;
    std::vector<Bytes> tables;  // what the connect sends before the block
    bool blockRead;
  };
  const std::vector<Bytes> session = {Request(0x01, 0, 0), Request(0x03, 34, 0)};
  const std::vector<Case> cases = {
      {"171 keys: no key table is read", Link::Cable, [](devsim::MouseModel& m) { m.State().SetKeyCount(171); },
       Join({session, {Request(0x02, 0, 0)}}), true},
      {"the key table read is refused", Link::Cable,
       [](devsim::MouseModel& m) { m.InjectFault({FaultKind::StatusFF, 0x07}); },
       Join({session, {Request(0x07, 33, 0), Request(0x02, 0, 0)}}), true},
      {"the information read is refused", Link::Cable,
       [](devsim::MouseModel& m) { m.InjectFault({FaultKind::StatusFE, 0x03}); },
       Join({session, {Request(0x02, 0, 0)}}), true},
      {"the mouse is out of the receiver's reach", Link::Receiver, [](devsim::MouseModel& m) { m.SetLinkUp(false); },
       {Query()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(FolderPath());
    Build();
    Plug(Attach(c.link));
    const Bytes edited = EditedDeviceBlock(DeviceBlock(0));
    model_->State().SetSettingsBlock(0, edited);
    c.arrange(*model_);
    Connect();
    const std::vector<Bytes> block =
        c.blockRead ? Join({{Request(0x05, 1, 0)}, ReadChunks(0x05, 96, ChunkOf(c.link))}) : std::vector<Bytes>{Query()};
    EXPECT_EQ(Sent(), Join({c.tables, block}));
    EXPECT_FALSE(page_->IsConnectFinished());
    // The block the device holds is the page's and the profile's.
    if (c.blockRead) {
      EXPECT_EQ(page_->GetBrightness(), 2);
      EXPECT_EQ(ProfileFile()["Device"][0]["ReportStages"]["StageActive"].asInt(), 2);
    }
    model_->ClearFaults();
  }
}

TEST_F(MouseDeviceTest, AnUnreachableMouseGetsOnlyTheQuery) {
  Build();
  Plug(Attach(Link::Receiver));
  model_->SetLinkUp(false);
  EXPECT_FALSE(Run([&] { return page_->ConnectSequence(); }));
  EXPECT_EQ(Sent(), std::vector<Bytes>{Query()});
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->ReadProfileSettings(); }), 0);
  EXPECT_EQ(Sent(), std::vector<Bytes>{Query()});
  model_->ClearCapture();
  // Without a block read on this connection no block is built: nothing is sent.
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_NO_REPLY);
  EXPECT_TRUE(Sent().empty());
  // With the block read while in reach, an upload out of reach gets only the query.
  model_->SetLinkUp(true);
  ASSERT_EQ(Run([&] { return page_->ReadProfileSettings(); }), 1);
  model_->SetLinkUp(false);
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_NOT_REACHABLE);
  EXPECT_EQ(Sent(), std::vector<Bytes>{Query()});
}

// ---- Settings block upload ------------------------------------------------------------------------

TEST_F(MouseDeviceTest, AnEditUploadsTheWholeBlockToProfileZero) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(static_cast<int>(link));
    Build();
    Plug(Attach(link));
    model_->State().SetCurrentProfile(2);
    Connect();
    const Bytes deviceBlock = DeviceBlock(2);

    // The main window's polling-rate handler: the record, one field, back, save, upload.
    MouseSystemStages stages = page_->GetSystemStages();
    stages.StageActive = 1;
    stages.ReportSelectItemUSB = 1;
    page_->SetSystemStages(stages);
    page_->SaveProfile();
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);

    Bytes expected = deviceBlock;  // kept bytes as read from profile 2
    expected[0] = 0;
    expected[11] = 1;
    expected[95] = 1;
    EXPECT_EQ(DeviceBlock(0), expected);
    EXPECT_EQ(model_->State().CurrentProfile(), 0);  // slot 0 carries the current-profile byte
    const size_t chunk = ChunkOf(link);
    if (link == Link::Cable) {
      EXPECT_EQ(Sent(), Join({{Request(0x01, 0, 0)}, WriteChunks(0x06, expected, chunk), {Request(0x02, 0, 0)}}));
    } else {
      EXPECT_EQ(Sent(), Join({{Query(), Request(0x01, 0, 0), Query()}, WriteChunks(0x06, expected, chunk),
                              {Query(), Request(0x02, 0, 0)}}));
    }
  }
}

TEST_F(MouseDeviceTest, AFailedUploadStepIsReportedAndTheSessionStillEnds) {
  struct Case {
    const char* name;
    Link link;
    Fault fault;
    HidCommandResult result;
  };
  const std::vector<Case> cases = {
      {"status FF on the block", Link::Cable, {FaultKind::StatusFF, 0x06}, HID_CMD_STATUS_FF},
      {"no reply to the second chunk", Link::Cable, Fault{FaultKind::NoReply, 0x06, 1}, HID_CMD_NO_REPLY},
      {"the mouse leaves after the session opened", Link::Receiver, Fault{FaultKind::LinkDown, 0xAA, 1},
       HID_CMD_NOT_REACHABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Plug(Attach(c.link));
    // The bytes the profile does not own, as the connect reads them.
    ASSERT_EQ(Run([&] { return page_->ReadProfileSettings(); }), 1);
    model_->ClearCapture();
    model_->InjectFault(c.fault);
    EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), c.result);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back(), Request(0x02, 0, 0));
    EXPECT_EQ(Sent()[c.link == Link::Cable ? 0 : 1], Request(0x01, 0, 0));
  }
  // A closed channel sends nothing and says so.
  Build();
  EXPECT_EQ(page_->UploadProfileBlock(0, 0), HID_CMD_NO_REPLY);
}

// ---- Key table ------------------------------------------------------------------------------------

TEST_F(MouseDeviceTest, KeyTableUploadWritesEachMappedKeyInItsSlot) {
  struct Case {
    const char* name;
    int keys;
  };
  for (const Case& c : {Case{"11 keys", 11}, Case{"170 keys", 170}}) {
    SCOPED_TRACE(c.name);
    Build();
    Plug(Attach(Link::Cable));
    // The factory rows in reverse order over the first twelve slots (a device that keeps its keys in
    // another order), a foreign function in the others.
    Bytes table(512, 0);
    for (int k = 0; k < c.keys; ++k) table[3 * k] = 0x20, table[3 * k + 2] = static_cast<BYTE>(4 + k % 30);
    const int rows = std::min(c.keys, MouseDefaultKeyCount);
    for (int j = 0; j < rows; ++j) {
      const FactoryKeyRow& row = MouseDefaultKeyTable[j];
      const int slot = rows - 1 - j;
      table[3 * slot] = static_cast<BYTE>(row.Type);
      table[3 * slot + 1] = static_cast<BYTE>(row.Param1);
      table[3 * slot + 2] = static_cast<BYTE>(row.Param2);
    }
    model_->State().SetKeyCount(static_cast<uint8_t>(c.keys));
    model_->State().SetKeyTable(table);
    Connect();
    // Each key sits in its own slot whatever the device holds there: the reversed rows are remaps.
    for (int j = 0; j < 11; ++j) EXPECT_EQ(page_->GetKeySlotMap().at(j), j);

    std::vector<KeyAssignment> keys = page_->GetKeyList();
    ASSERT_EQ(keys.size(), 11u);
    keys[3].Current = KeyFunction{3, 0x20, 0x02, 0x04, 0};  // right button -> Shift+A
    page_->SetKeyList(keys);
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);

    // Every key of the list in its own slot (key 3 with its new function), the slots past the list kept.
    Bytes expected(table.begin(), table.begin() + 3 * c.keys);
    for (int j = 0; j < 11; ++j) {
      const KeyFunction& f = keys[static_cast<size_t>(j)].Current;
      expected[3 * j] = f.Type, expected[3 * j + 1] = f.P1, expected[3 * j + 2] = f.P2;
    }
    ASSERT_EQ(keys[3].Current.Type, 0x20);
    EXPECT_EQ(AreaPrefix(Area::KeyTable, static_cast<size_t>(3 * c.keys)),
              expected);
    EXPECT_EQ(Sent(), Join({{Request(0x03, 34, 0), Request(0x01, 0, 0)}, WriteChunks(0x09, expected, 56),
                            {Request(0x02, 0, 0)}}));
  }
}

TEST_F(MouseDeviceTest, KeyTableUploadIsRefusedWhenTheTableCannotBeTrusted) {
  Build();
  Plug(Attach(Link::Cable));
  Connect();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Bytes> sent;
    HidCommandResult result;
  };
  const std::vector<Case> cases = {
      {"the device now reports 171 keys", [&] { model_->State().SetKeyCount(171); }, {Request(0x03, 34, 0)},
       HID_CMD_NO_REPLY},
      {"the device now reports 12 keys", [&] { model_->State().SetKeyCount(12); }, {Request(0x03, 34, 0)},
       HID_CMD_NO_REPLY},
      {"bank 1 is refused inside a closed session", [&] { model_->State().SetKeyCount(11); },
       {Request(0x03, 34, 0), Request(0x01, 0, 0), Request(0x02, 0, 0)}, HID_CMD_BAD_BANK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    model_->ClearCapture();
    const int bank = c.result == HID_CMD_BAD_BANK ? 1 : 0;
    EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(bank); }), c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
  // Before any connect there is nothing to build on.
  Build();
  Plug(Attach(Link::Cable));
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_NO_REPLY);
}

// ---- Remapped keys ----------------------------------------------------------------------------------

KeyFunction Fn(size_t key, BYTE type, BYTE p1, BYTE p2 = 0) {
  return KeyFunction{static_cast<WORD>(key), type, p1, p2, 0};
}

// Keys the user remapped before a reconnect of any kind stay the user's to change: every later upload
// writes each key into its own slot, and none into another key's.
TEST_F(MouseDeviceTest, RemappedKeysReachTheDeviceAfterEveryKindOfReconnect) {
  struct Action {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Action> actions = {
      {"keys changed", [&] { ChangeKeys([](auto& keys) {
         keys[4].Current = Fn(4, 0x10, 0x10);  // Ctrl+C -> forward
         keys[6].Current = Fn(6, 0x30, 0xEA);  // the key whose factory function key 3 holds -> Volume-
       }); }},
      {"keys set back to their defaults", [&] { ChangeKeys([](auto& keys) {
         keys[3].Current = keys[3].Default;
         keys[7].Current = keys[7].Default;  // one of the two disabled keys
       }); }},
      {"a profile with every key at its default", [&] {
         page_->SetProfileName(L"every-key-at-its-default");
         page_->ReloadProfile();
       }},
      {"the defaults restored", [&] { page_->LoadDefaultProfile(); }},
  };
  for (Reconnect how : {Reconnect::PageRestart, Reconnect::Replug, Reconnect::CableToReceiver}) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(ReconnectName(how)) + ", " + action.name);
      const auto mouse = std::make_shared<devsim::Mouse>();
      RemapThenComeBack(
          how, [&](bool receiver) { return AttachMouse(mouse, receiver); }, [&] { Build(); },
          [](std::vector<KeyAssignment>& keys) {
            keys[3].Current = Fn(3, 0x13, 0x02);        // DPI down: key 6's factory function
            keys[4].Current = Fn(4, 0x20, 0x10, 0x06);  // Ctrl+C
            keys[5].Current = Fn(5, 0x30, 0xE9);        // Volume+
            keys[7].Current = Fn(7, 0xA0, 0);           // two keys disabled
            keys[8].Current = Fn(8, 0xA0, 0);
          },
          11);
      for (int j = 0; j < 11; ++j) EXPECT_EQ(page_->GetKeySlotMap().at(j), j) << "key " << j;
      action.act();
      EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
      EXPECT_EQ(AreaPrefix(Area::KeyTable, 33), KeyTableOf(page_->GetKeyList(), 11));
    }
  }
}

// A key the device has no slot for is logged once, however often the device connects, and an upload
// that could not write a change of it says so.
TEST_F(MouseDeviceTest, AKeyWithoutASlotIsLoggedOnceAndNoUploadClaimsIt) {
  plat::DebugCapture log;
  Build();
  Plug(Attach(Link::Cable));
  model_->State().SetKeyCount(9);
  Connect();
  Connect();
  const auto lines = log.Lines();
  const auto untied = [](const std::string& l) { return l.find("mouse keys without a slot") != std::string::npos; };
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), untied), 1);
  EXPECT_TRUE(log.Contains("mouse keys without a slot on this device: 9, 10"));

  std::vector<KeyAssignment> keys = page_->GetKeyList();
  keys[2].Current = Fn(2, 0x10, 0x10);
  keys[10].Current = Fn(10, 0x30, 0xE9);
  page_->SetKeyList(keys);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_NO_REPLY);
  EXPECT_EQ(AreaPrefix(Area::KeyTable, 27), KeyTableOf(keys, 9));  // the others are written
  EXPECT_TRUE(log.Contains("mouse key table written without keys 10"));
  keys[10].Current = keys[10].Default;  // nothing of it is lost now
  page_->SetKeyList(keys);
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
}

// ---- Macros and recoil data -------------------------------------------------------------------------

std::string MacroFile(int events) {
  std::string text = R"({"Events":[)";
  for (int i = 0; i < events; ++i)
    text += std::string(i ? "," : "") + R"({"Type":2,"Action":"down","Button":)" + std::to_string(4 + i) +
            R"(,"Delay":")" + std::to_string(100 * (i + 1)) + "\"}";
  return text + "]}";
}

TEST_F(MouseDeviceTest, MacrosGoInTheOrderTheKeysCallThem) {
  Build();
  Plug(Attach(Link::Cable));
  WriteUserFile("macro.config",
                R"({"MacroInfo":[{"MacroName":"A","Guid":"ga"},{"MacroName":"B","Guid":"gb"},)"
                R"({"MacroName":"C","Guid":"../escape"}]})");
  WriteUserFile("ga.mac", MacroFile(0));
  WriteUserFile("gb.mac", MacroFile(3));
  Connect();
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  keys[2].Current = KeyFunction{2, 0x70, 1, 0, 0};  // B
  keys[5].Current = KeyFunction{5, 0x71, 0, 2, 0};  // A
  keys[6].Current = KeyFunction{6, 0x70, 1, 1, 0};  // B again
  page_->SetKeyList(keys);
  const std::vector<int> refs = page_->GetMacroRefs();
  EXPECT_EQ(refs, (std::vector<int>{1, 0}));

  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadMacros(refs); }), 0);
  const Bytes blob = EventListBlob::Build({EventListBlob::FromJsonEvents(ParseEvents(MacroFile(3))), {}});
  ASSERT_EQ(blob.size(), 16u + 6 * 2 + 12);
  EXPECT_EQ(Sent(), Join({{Request(0x03, 34, 0), Request(0x01, 0, 0)}, WriteChunks(0x15, blob, 56),
                          {Request(0x02, 0, 0)}}));
  EXPECT_EQ(AreaPrefix(Area::Macro, blob.size()),
            blob);
  // The key table calls B as 0 and A as 1.
  EXPECT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
  const Bytes table = model_->State().AreaBytes(Area::KeyTable);
  EXPECT_EQ(Bytes(table.begin() + 6, table.begin() + 9), (Bytes{0x70, 0, 0}));
  EXPECT_EQ(Bytes(table.begin() + 15, table.begin() + 18), (Bytes{0x71, 1, 2}));

  // A macro named by a path is sent empty, never read from outside the folder.
  plat::DebugCapture log;
  EXPECT_EQ(Run([&] { return page_->UploadMacros({2}); }), 0);
  EXPECT_TRUE(log.Contains("no usable file name"));
  EXPECT_EQ(AreaPrefix(Area::Macro, 22),
            EventListBlob::Build({{}}));
}

TEST_F(MouseDeviceTest, MacroUploadResults) {
  Build();
  Plug(Attach(Link::Receiver));
  WriteUserFile("macro.config", R"({"MacroInfo":[{"MacroName":"A","Guid":"ga"}]})");
  WriteUserFile("ga.mac", MacroFile(10));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<int> refs;
    int result;
  };
  const std::vector<Case> cases = {
      {"nothing referenced", [] {}, {}, 0},
      {"too large for a macro space of 0", [&] { model_->State().SetMacroSpace(0); }, {0}, 16},
      {"fits", [&] { model_->State().SetMacroSpace(1); }, {0}, 0},
      {"the mouse is out of reach", [&] { model_->SetLinkUp(false); }, {0}, -1},
      {"the mouse leaves inside the session", [&] {
         model_->SetLinkUp(true);
         model_->InjectFault(Fault{FaultKind::LinkDown, 0xAA, 2});
       }, {0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    model_->ClearCapture();
    EXPECT_EQ(Run([&] { return page_->UploadMacros(c.refs); }), c.result);
  }
  // The session opened before the mouse left was closed.
  EXPECT_EQ(Sent().back(), Request(0x02, 0, 0));
}

// What the macro panel records and saves in the page's folder is what the page uploads, byte for byte.
TEST_F(MouseDeviceTest, ARecordedMacroIsUploadedAsThePanelSavedIt) {
  Build();
  Plug(Attach(Link::Cable));
  Connect();
  CPaintManagerUI panelManager;
  CDialogBuilder builder;
  auto* panel = dynamic_cast<CMacroControlUI*>(
      builder.Create(L"XML\\CustomControlXML\\MacroControl.xml", nullptr, nullptr, &panelManager));
  ASSERT_NE(panel, nullptr);
  panelManager.AttachDialog(panel);
  panel->SetMacroFolder(page_->GetDeviceDataFolder());
  panel->LoadMacroList();
  ASSERT_FALSE(panel->AddNewMacro().IsEmpty());
  panel->StartRecording(MACRO_DELAY_CONSTANT);
  KBDLLHOOKSTRUCT key{};
  key.vkCode = 'A';
  key.scanCode = 0x1E;
  panel->RecordKeyEvent(WM_KEYDOWN, reinterpret_cast<LPARAM>(&key));
  MOUSEHOOKSTRUCTEX button{};
  panel->RecordMouseEvent(WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&button));
  panel->RecordMouseEvent(WM_LBUTTONUP, reinterpret_cast<LPARAM>(&button));
  key.flags = LLKHF_UP;
  panel->RecordKeyEvent(WM_KEYUP, reinterpret_cast<LPARAM>(&key));
  panel->StopRecording();
  ASSERT_TRUE(panel->SaveCurrentMacro());
  const Json::Value saved = CJsonFile::ReadJsonFile(panel->MacroFilePath(panel->GetMacroGuid(0)))["Events"];
  ASSERT_EQ(saved.size(), 4u);
  page_->LoadNameLists();

  std::vector<KeyAssignment> keys = page_->GetKeyList();
  keys[3].Current = KeyFunction{3, 0x70, 0, 0, 0};
  page_->SetKeyList(keys);
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadMacros(page_->GetMacroRefs()); }), 0);
  const Bytes blob = EventListBlob::Build({EventListBlob::FromJsonEvents(saved)});
  ASSERT_GT(blob.size(), EventListBlob::Build({{}}).size());
  EXPECT_EQ(AreaPrefix(Area::Macro, blob.size()), blob);
}

TEST_F(MouseDeviceTest, RecoilDataAreTheFourShootFiles) {
  Build();
  Plug(Attach(Link::Receiver));
  // No files: four empty lists.
  EXPECT_EQ(Run([&] { return page_->UploadShootData(); }), HID_CMD_OK);
  const Bytes empty = {0xAA, 0x55, 40, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 28, 0, 32, 0, 36, 0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(AreaPrefix(Area::Recoil, 40),
            empty);

  // The shipped patterns: 180 events a gun, 56-byte chunks through the receiver too.
  std::vector<EventListBlob::EventList> lists;
  for (int gun = 0; gun < 4; ++gun) {
    const std::string name = "ShootData_" + std::to_string(gun) + ".Shoot";
    std::ifstream in(std::string(PERICONF_DEFAULT_DATA_DIR) + "/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteUserFile(name, text);
    lists.push_back(EventListBlob::FromJsonEvents(ParseEvents(text)));
    ASSERT_EQ(lists.back().size(), 180u);
  }
  const Bytes blob = EventListBlob::Build(lists);
  ASSERT_EQ(blob.size(), 2920u);
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadShootData(); }), HID_CMD_OK);
  EXPECT_EQ(Sent(), Join({{Query(), Request(0x03, 24, 0), Request(0x03, 10, 24), Query(), Request(0x01, 0, 0), Query()},
                          WriteChunks(0x17, blob, 56), {Query(), Request(0x02, 0, 0)}}));
  EXPECT_EQ(AreaPrefix(Area::Recoil, blob.size()),
            blob);

  // More than the device's space: refused before any session.
  model_->State().SetMacroSpace(16);  // 2048 bytes
  model_->ClearCapture();
  EXPECT_EQ(Run([&] { return page_->UploadShootData(); }), HID_CMD_NO_REPLY);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Query(), Request(0x03, 24, 0), Request(0x03, 10, 24)}));
}

// ---- Device events -------------------------------------------------------------------------------

TEST_F(MouseDeviceTest, DeviceEventCodesChangeTheProfileAndStage) {
  Build();
  Plug(Attach(Link::Cable));
  Connect();
  struct Case {
    USHORT code;
    BYTE profile;
    BYTE blockStage;
    int activeStage;
  };
  const BYTE stage0 = page_->GetBlockCopy().bytes[12];
  const int active0 = page_->Profile().GetStageActive();
  const std::vector<Case> cases = {
      {0x1125, 5, 2, 2},  // profile 5, stage 2
      {0x1007, 7, 2, 2},  // profile only
      {0x1200, 7, 2, 2},  // other high bytes change nothing
      {0x0500, 7, 2, 2},
      {0x0403, 7, 2, 2},
      {0x11F3, 3, 15, 2},  // a stage the mouse does not have reaches the block copy only
  };
  EXPECT_NE(active0, 2);
  EXPECT_NE(stage0, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    page_->OnDeviceEvent(c.code);
    EXPECT_EQ(page_->GetCurrentProfile(), c.profile);
    EXPECT_EQ(page_->GetBlockCopy().bytes[12], c.blockStage);
    EXPECT_EQ(page_->Profile().GetStageActive(), c.activeStage);
  }
  // The refresh shows the stage the mouse switched to.
  page_->OnDeviceEvent(0x1141);
  EXPECT_TRUE(Find<COptionUI>(L"DPI_select_check_4")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(L"DPI_select_check_2")->IsSelected());

  // With the channel closed nothing changes.
  page_->GetCommandChannel().CloseDevices();
  page_->OnDeviceEvent(0x1132);
  EXPECT_EQ(page_->GetCurrentProfile(), 1);
}

TEST_F(MouseDeviceTest, ADeviceEventReachesThePageThroughItsListener) {
  for (Link link : {Link::Cable, Link::Receiver}) {
    SCOPED_TRACE(static_cast<int>(link));
    Build();
    Plug(Attach(link));
    const int type = link == Link::Cable ? 2 : 6;
    ASSERT_TRUE(page_->OpenListenerInterface(model_->EventPath().c_str(), type));
    model_->SendEvent(devsim::event::StageSwitch(3, 4));
    EXPECT_TRUE(usertest::PumpUntil([&] { return page_->GetCurrentProfile() == 4; }));
    EXPECT_EQ(page_->GetBlockCopy().bytes[12], 3);
    page_->CloseListenerInterface(type);
    EXPECT_FALSE(page_->IsListenerInterfaceOpen(type));
  }
}

// ---- Power ------------------------------------------------------------------------------------------

TEST_F(MouseDeviceTest, ThePowerPollFillsThePanelAndTellsTheMainWindow) {
  struct Case {
    Link link;
    BYTE battery, charge;
    bool wireless;
  };
  for (const Case& c : {Case{Link::Cable, 80, 0, false}, Case{Link::Receiver, 35, 1, true}}) {
    SCOPED_TRACE(static_cast<int>(c.link));
    Build();
    CPaintManagerUI panelManager;
    CDialogBuilder builder;
    auto* panel = dynamic_cast<CMpDevicePowerUI*>(
        builder.Create(L"XML\\CustomControlXML\\MpDevicePower.xml", nullptr, nullptr, &panelManager));
    ASSERT_NE(panel, nullptr);
    panelManager.AttachDialog(panel);
    panel->SetDeviceKind(page_->GetDeviceType(), 0);
    page_->SetPowerControl(panel);
    EXPECT_TRUE(panelManager.FindControl(L"device_power_Layout")->IsVisible());
    Plug(Attach(c.link));
    model_->State().SetAreaBytes(Area::Power, 0, {c.battery, c.charge, 0, 0, 9, 0});
    main_.Take();
    page_->PollPowerStatus();
    EXPECT_EQ(std::wstring(panelManager.FindControl(L"device_power_value")->GetText()),
              std::to_wstring(c.battery) + L"%");
    EXPECT_EQ(panelManager.FindControl(L"device_wuxian_logo_text")->IsVisible(), c.wireless);
    EXPECT_EQ(panelManager.FindControl(L"device_powering_status_text")->IsVisible(), c.charge == 1);
    EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_POWER_STATUS, 9, 0}}));
    // Paused (the window is hidden) or out of reach: no poll.
    page_->SetPowerPollPaused(1);
    model_->ClearCapture();
    page_->PollPowerStatus();
    EXPECT_TRUE(Sent().empty());
    page_->SetPowerPollPaused(0);
    page_->SetPowerControl(nullptr);
  }
}

}  // namespace
