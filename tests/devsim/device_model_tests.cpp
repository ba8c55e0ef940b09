// The keyboard, the mouse pad and the headset as the system's pages see them: identity on the bus,
// factory state, the settings layouts, the receiver link, events, and the headset's LED reports.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FactoryKeyTables.h"
#include "devsim/devsim.h"
#include "devsim_test_support.h"

namespace {

using devsim::Area;
using devsim::MakeCommand;
using devsim_test::Host;

class Devices : public devsim_test::PrivateDesktop {};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

std::vector<uint8_t> Payload(const std::vector<uint8_t>& reply, size_t length) {
  return std::vector<uint8_t>(reply.begin() + 8, reply.begin() + 8 + static_cast<long>(length));
}

// A read in chunks of `chunk` bytes, as the command builders cut it; empty when a chunk failed.
std::vector<uint8_t> ReadChunked(Host& host, uint8_t command, size_t total, size_t chunk, uint16_t base = 0) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < total; at += chunk) {
    const size_t n = std::min(chunk, total - at);
    auto reply = host.Exchange(MakeCommand(command, static_cast<uint8_t>(n), static_cast<uint16_t>(base + at)));
    if (!reply || (*reply)[7] != 0) return {};
    auto part = Payload(*reply, n);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The first usage of an event report, as the listeners decode it.
USAGE EventCode(Host& events) {
  auto report = events.Read(0, 3);
  if (!report) return 0;
  return static_cast<USAGE>((*report)[1] | ((*report)[2] << 8));
}

struct Identity {
  const char* name;
  std::wstring command, events;
  uint16_t vendor, product, version;
  std::string commandPath, eventPath;  // the path's ids, interface and collection
};

TEST_F(Devices, EachShowsItselfOnTheBusAsTheModelTablesFindIt) {
  auto keyboard = devsim::AttachWiredKeyboard();
  auto overTheAir = devsim::AttachReceiverKeyboard();
  auto pad = devsim::AttachMousePad();
  auto headset = devsim::AttachHeadset();
  const Identity cases[] = {
      {"keyboard", keyboard->CommandPath(), keyboard->EventPath(), 0, 0, 0x0100, "vid_0000&pid_0000&mi_01&col04#",
       "vid_0000&pid_0000&mi_01&col03#"},
      {"keyboard receiver", overTheAir->CommandPath(), overTheAir->EventPath(), 0, 0, 0x0100,
       "vid_0000&pid_0000&mi_01&col04#", "vid_0000&pid_0000&mi_01&col03#"},
      {"mouse pad", pad->CommandPath(), pad->EventPath(), 0x320F, 0x1004, 0x0100, "vid_320f&pid_1004&mi_01&col04#",
       "vid_320f&pid_1004&mi_01&col03#"},
      {"headset", headset->CommandPath(), headset->EventPath(), 0x0C76, 0x1630, 0x0100,
       "vid_0c76&pid_1630&mi_03&col02#", "vid_0c76&pid_1630&mi_03&col01#"},
  };
  EXPECT_NE(keyboard->CommandPath(), overTheAir->CommandPath());  // the instance tells them apart
  for (const auto& c : cases) {
    EXPECT_NE(Narrow(c.command).find(c.commandPath), std::string::npos) << c.name << " " << Narrow(c.command);
    EXPECT_NE(Narrow(c.events).find(c.eventPath), std::string::npos) << c.name << " " << Narrow(c.events);
    for (const auto& [path, page, usage, in, out] :
         {std::tuple{c.command, 0xFF1C, 0x92, 64, 64}, std::tuple{c.events, 0x0C, 0x01, 3, 0}}) {
      Host host(path, GENERIC_READ);
      ASSERT_TRUE(host.IsOpen()) << c.name;
      HIDD_ATTRIBUTES attr{};
      ASSERT_TRUE(HidD_GetAttributes(host.Handle(), &attr));
      EXPECT_EQ(attr.VendorID, c.vendor) << c.name;
      EXPECT_EQ(attr.ProductID, c.product) << c.name;
      EXPECT_EQ(attr.VersionNumber, c.version) << c.name;
      PHIDP_PREPARSED_DATA pp = nullptr;
      ASSERT_TRUE(HidD_GetPreparsedData(host.Handle(), &pp));
      HIDP_CAPS caps{};
      ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
      EXPECT_EQ(caps.UsagePage, page) << c.name;
      EXPECT_EQ(caps.Usage, usage) << c.name;
      EXPECT_EQ(caps.InputReportByteLength, in) << c.name;
      EXPECT_EQ(caps.OutputReportByteLength, out) << c.name;
      HidD_FreePreparsedData(pp);
    }
  }
  EXPECT_TRUE(overTheAir->IsReceiver());
  EXPECT_FALSE(keyboard->IsReceiver());
}

TEST_F(Devices, KeyboardFactoryStateAsItsConnectReadsIt) {
  auto keyboard = devsim::AttachWiredKeyboard();
  Host host(keyboard->CommandPath());
  auto info = ReadChunked(host, 0x03, 34, 56);
  ASSERT_EQ(info.size(), 34u);
  EXPECT_EQ(info[3], 170);  // LEDs
  EXPECT_EQ(info[5], 170);  // keys
  EXPECT_EQ(info[6], 32);   // macro space in 128-byte units
  EXPECT_EQ(keyboard->State().AreaBytes(Area::Macro).size(), 32u * 128);

  // The key table holds every position's factory function in the slot of the same number, and the
  // position table names that position: the page's key maps come out as the identity.
  auto table = ReadChunked(host, 0x07, 510, 56);
  ASSERT_EQ(table.size(), 510u);
  for (int k = 0; k < KeyboardPositionCount; ++k) {
    const FactoryKeyRow& row = KeyboardPositionTable[k];
    EXPECT_EQ(std::vector<int>(table.begin() + 3 * k, table.begin() + 3 * k + 3),
              (std::vector<int>{row.Type, row.Param1, row.Param2}))
        << "slot " << k;
  }
  auto positions = ReadChunked(host, 0x1B, 170, 56);
  ASSERT_EQ(positions.size(), 170u);
  for (int k = 0; k < 170; ++k) EXPECT_EQ(positions[k], k);

  auto block = ReadChunked(host, 0x05, 34, 56, 0);
  ASSERT_EQ(block.size(), 34u);
  EXPECT_EQ(block, keyboard->State().SettingsBlock(0));
  EXPECT_EQ(block[0], 0);  // the current profile
  EXPECT_EQ(block[1], 1);  // light mode (device value)
  EXPECT_EQ(block[3], 2);  // speed, inverted
  EXPECT_EQ(block[22], 3);  // polling rate
  EXPECT_EQ(ReadChunked(host, 0x05, 34, 56, 2 * 33)[0], 2);

  // A key count above the table's: the device says so, and cannot hand out that many keys.
  keyboard->State().SetKeyCount(171);
  EXPECT_EQ(ReadChunked(host, 0x03, 34, 56)[5], 171);
  EXPECT_TRUE(ReadChunked(host, 0x1B, 171, 56).empty());
}

TEST_F(Devices, KeyboardBlocksOverlapByOneByte) {
  auto keyboard = devsim::AttachWiredKeyboard();
  Host host(keyboard->CommandPath());
  // An upload of profile 1's block at 33 rewrites the last byte of profile 0's.
  auto block = Bytes(34, 0x60);
  ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 34, 33, block)));
  EXPECT_EQ(keyboard->State().SettingsBlock(1), block);
  EXPECT_EQ(keyboard->State().SettingsBlock(0)[33], 0x60);
  EXPECT_EQ(keyboard->State().WrittenBlock(1), block);
  // Offset 0 is the current profile and block 0's first byte.
  ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 34, 0, Bytes(34, 0))));
  EXPECT_EQ(keyboard->State().CurrentProfile(), 0);

  // The keyboard's own buttons: profile, then the second index in byte 17 of that profile's block.
  Host events(keyboard->EventPath());
  keyboard->SwitchProfile(1);
  keyboard->SwitchStage(2);
  keyboard->SendEvent(devsim::event::KeyPress(0x41));
  keyboard->SendEvent(devsim::event::KeyRelease(0x41));
  keyboard->SendEvent(devsim::event::kSyncProfile);
  for (USAGE code : {0x1001, 0x1121, 0x541, 0x641, 0x402}) EXPECT_EQ(EventCode(events), code);
  EXPECT_EQ(keyboard->State().CurrentProfile(), 1);
  EXPECT_EQ(keyboard->State().SettingsBlock(1)[17], 2);
}

TEST_F(Devices, KeyboardThroughItsReceiver) {
  auto receiver = devsim::AttachReceiverKeyboard();
  devsim::AttachOptions shared;
  shared.keyboard = receiver->SharedState();
  auto cable = devsim::AttachWiredKeyboard(shared);
  Host air(receiver->CommandPath());
  auto query = air.Exchange(MakeCommand(0xAA, 0, 0));
  ASSERT_TRUE(query);
  EXPECT_EQ((*query)[8], 0xFF);
  EXPECT_EQ((*query)[9], 0);

  // Light stream, colour banks, host light control and the second key table, each taken as sent.
  auto frame = MakeCommand(0x12, 24, 48, Bytes(24, 0x10));
  const uint16_t crc = devsim::Crc16Modbus(frame.data() + 3, 29);
  frame[1] = crc & 0xFF;
  frame[2] = crc >> 8;
  struct Step {
    const char* name;
    std::vector<uint8_t> request;
  } steps[] = {
      {"light stream", frame},
      {"colour bank 1", MakeCommand(0x0B, 24, 512 + 24, Bytes(24, 0x80))},
      {"host light", MakeCommand(0x1C, 0, 0)},
      {"second key table", MakeCommand(0x27, 3, 6, {0x20, 0x02, 0x04})},
  };
  for (const auto& s : steps) {
    auto reply = air.Exchange(s.request);
    ASSERT_TRUE(reply) << s.name;
    EXPECT_EQ((*reply)[3], s.request[3]) << s.name;
    EXPECT_EQ((*reply)[7], 0) << s.name;
  }
  auto& state = cable->State();  // one keyboard behind both links
  const auto light = state.AreaBytes(Area::LightFrame);
  EXPECT_EQ(std::vector<uint8_t>(light.begin() + 48, light.begin() + 72), Bytes(24, 0x10));
  EXPECT_TRUE(state.HostLightMode());
  EXPECT_EQ(state.AreaBytes(Area::KeyTableAlt)[8], 0x04);
  Host wired(cable->CommandPath());
  EXPECT_EQ(ReadChunked(wired, 0x0A, 24, 24, 512 + 24), Bytes(24, 0x80));
  // The keyboard has no recoil area: a recoil write is refused.
  EXPECT_EQ((*wired.Exchange(MakeCommand(0x17, 4, 0, {1, 2, 3, 4})))[7], 0xFF);

  receiver->SetLinkDownFor(1);
  EXPECT_EQ((*air.Exchange(MakeCommand(0x05, 1, 0)))[3], 0xAA);
  EXPECT_EQ((*air.Exchange(MakeCommand(0x05, 1, 0)))[3], 0x05);
  receiver->SetLinkUp(false);
  Host events(receiver->EventPath());
  receiver->SendEvent(devsim::event::kSyncRequest);
  EXPECT_FALSE(events.Read(0, 3));
}

TEST_F(Devices, MousePadReadsAndWritesItsOwnLayoutAndTellsThePhone) {
  auto pad = devsim::AttachMousePad();
  Host host(pad->CommandPath());
  auto info = ReadChunked(host, 0x03, 34, 56);
  ASSERT_EQ(info.size(), 34u);
  EXPECT_EQ(info[3], 15);
  EXPECT_EQ(info[5], 0);
  EXPECT_EQ(ReadChunked(host, 0x05, 34, 56, 0)[1], 1);  // factory light mode

  // Profile 2 is read as 34 bytes at 66 and written as 21 bytes at 128.
  pad->State().SetCurrentProfile(2);
  EXPECT_EQ(ReadChunked(host, 0x05, 1, 56)[0], 2);
  auto block = Bytes(21, 0x30);
  ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 21, 128, block)));
  EXPECT_EQ(pad->State().WrittenBlock(2), block);
  EXPECT_EQ(pad->State().AreaBytes(Area::Config)[128], 0x30);
  EXPECT_EQ(pad->State().SettingsBlock(2).size(), 34u);

  // The phone lying on the pad, in power byte 5; no battery.
  const uint8_t kinds[] = {1, 2, 3, 0};
  for (uint8_t kind : kinds) {
    pad->State().SetPhone(kind);
    auto power = host.Exchange(MakeCommand(0x1A, 6, 0));
    ASSERT_TRUE(power);
    EXPECT_EQ((*power)[8 + 5], kind);
    EXPECT_EQ((*power)[8], 0);
  }
  // Areas the pad lacks refuse their commands; the session commands are echoed.
  EXPECT_EQ((*host.Exchange(MakeCommand(0x07, 3, 0)))[7], 0xFF);
  EXPECT_EQ((*host.Exchange(MakeCommand(0x01, 0, 0)))[7], 0);
  EXPECT_TRUE(pad->State().SessionOpen());

  Host events(pad->EventPath());
  pad->SendEvent(devsim::event::kSyncRequest);
  pad->SendEvent(devsim::event::kCounted);
  EXPECT_EQ(EventCode(events), 0x401);
  EXPECT_EQ(EventCode(events), 0x404);
}

// The twelve LED reports of one frame in the order the page sends them; each value tells where it belongs
// (target, colour and LED).
uint8_t LedValue(uint8_t target, int colour, size_t led) {
  return static_cast<uint8_t>((target == 0x22 ? 0 : 100) + colour * 30 + static_cast<int>(led));
}

std::vector<std::vector<uint8_t>> FrameReports() {
  const std::pair<uint8_t, uint8_t> order[12] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                                                 {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                                                 {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
  std::vector<std::vector<uint8_t>> out;
  for (auto [target, tag] : order) {
    std::vector<uint8_t> r(17, 0);
    r[0] = 0xFF;
    r[1] = target;
    r[2] = tag;
    const int colour = (tag - 0xAA) % 3;
    if (tag < 0xAD) {
      for (size_t n = 0; n < 7; ++n) r[4 + n] = LedValue(target, colour, n);
    } else {
      for (size_t n = 7; n < 13; ++n) r[4 + n - 7] = LedValue(target, colour, n);
      r[10] = LedValue(target, colour, 6);
    }
    out.push_back(r);
  }
  return out;
}

TEST_F(Devices, HeadsetTakesItsLedReportsBesideTheCommands) {
  auto headset = devsim::AttachHeadset();
  Host host(headset->CommandPath());
  // Each report at its own report id's length.
  const auto led = FrameReports()[0];
  struct Send {
    const char* name;
    std::vector<uint8_t> report;
    bool taken;
  } sends[] = {
      {"LED report", led, true},
      {"command report", MakeCommand(0x05, 1, 0), true},
      {"LED report cut short", std::vector<uint8_t>(led.begin(), led.begin() + 16), false},
      {"command id at the LED length", std::vector<uint8_t>(17, 0x04), false},
      {"unknown report id", std::vector<uint8_t>(17, 0x05), false},
  };
  for (auto& s : sends)
    EXPECT_EQ(HidD_SetOutputReport(host.Handle(), s.report.data(), static_cast<ULONG>(s.report.size())) != 0, s.taken)
        << s.name;
  EXPECT_EQ((*host.Read(0))[3], 0x05);  // the command report's reply
  headset->ClearCapture();

  for (const auto& r : FrameReports()) ASSERT_TRUE(HidD_SetOutputReport(host.Handle(), const_cast<uint8_t*>(r.data()), 17));
  EXPECT_EQ(headset->State().CompleteFrames(), 1);
  EXPECT_EQ(headset->LedReports(), FrameReports());
  EXPECT_TRUE(headset->Commands().empty());
  for (uint8_t target : {0x22, 0x44}) {
    auto leds = headset->State().Leds(target);
    ASSERT_EQ(leds.size(), 13u);
    for (size_t n = 0; n < 13; ++n)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(leds[n][c], LedValue(target, c, n)) << "target " << +target << " LED " << n;
  }

  // Out of order: the colours still change, the frame is not counted; a report it cannot read is refused.
  auto reports = FrameReports();
  std::swap(reports[2], reports[3]);
  for (const auto& r : reports) HidD_SetOutputReport(host.Handle(), const_cast<uint8_t*>(r.data()), 17);
  EXPECT_EQ(headset->State().CompleteFrames(), 1);
  for (const auto& r : FrameReports()) HidD_SetOutputReport(host.Handle(), const_cast<uint8_t*>(r.data()), 17);
  EXPECT_EQ(headset->State().CompleteFrames(), 2);
  std::vector<uint8_t> strange = FrameReports()[0];
  strange[1] = 0x33;
  EXPECT_TRUE(HidD_SetOutputReport(host.Handle(), strange.data(), 17));
  EXPECT_EQ(headset->State().RefusedLedReports(), 1);
  EXPECT_EQ(headset->State().Leds(0x33).size(), 0u);

  // The settings: read at profile x 33, written at profile x 64; power without a battery.
  auto block = Bytes(21, 0x50);
  ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 21, 64, block)));
  EXPECT_EQ(headset->State().WrittenBlock(1), block);
  auto read = host.Exchange(MakeCommand(0x05, 34, 33));
  ASSERT_TRUE(read);
  EXPECT_EQ(Payload(*read, 34), headset->State().SettingsBlock(1));
  EXPECT_EQ(headset->Commands().size(), 2u);
  Host events(headset->EventPath());
  headset->SendEvent(devsim::event::kCounted);
  headset->SendEvent(devsim::event::kSyncRequest);
  EXPECT_EQ(EventCode(events), 0x404);
  EXPECT_EQ(EventCode(events), 0x401);
  EXPECT_NE(headset->Dump().find("leds (frames 2, refused reports 1)"), std::string::npos) << headset->Dump();
}

}  // namespace

namespace {

// A device's memory kept off the bus is held as what differs from the factory, and comes back whole at
// the first look, whatever changed: nothing, single bytes, whole rows, the ends of areas, a macro space
// grown or shrunk; a factory reset of a packed memory is a factory memory.
TEST(DeviceStatePack, TheMemoryComesBackWholeWhateverChanged) {
  using Change = std::function<void(devsim::DeviceState&)>;
  struct Case {
    const char* what;
    Change change;
  };
  const Case cases[] = {
      {"untouched", [](devsim::DeviceState&) {}},
      {"a byte and a key row",
       [](devsim::DeviceState& s) {
         s.SetAreaBytes(Area::Config, 11, {0x02});
         s.SetAreaBytes(Area::KeyTable, 9, {0x20, 0x00, 0x04});
       }},
      {"the ends of the areas",
       [](devsim::DeviceState& s) {
         for (Area a : {Area::Config, Area::Recoil, Area::Colors, Area::Power}) {
           const size_t size = s.AreaBytes(a).size();
           if (size > 0) s.SetAreaBytes(a, size - 1, {0x5A});
           if (size > 0) s.SetAreaBytes(a, 0, {static_cast<uint8_t>(~s.AreaBytes(a)[0])});
         }
       }},
      {"a macro space grown and written to its end",
       [](devsim::DeviceState& s) {
         s.SetMacroSpace(40);
         s.SetAreaBytes(Area::Macro, 40 * 128 - 2, {0x01, 0x02});
       }},
      {"no macro space", [](devsim::DeviceState& s) { s.SetMacroSpace(0); }},
  };
  for (const Case& c : cases) {
    for (bool keyboard : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (keyboard ? ", keyboard" : ", mouse"));
      std::unique_ptr<devsim::DeviceState> state;
      if (keyboard) state = std::make_unique<devsim::Keyboard>();
      else state = std::make_unique<devsim::Mouse>();
      c.change(*state);
      std::vector<std::vector<uint8_t>> before;
      for (int a = 0; a <= static_cast<int>(Area::Power); ++a) before.push_back(state->AreaBytes(static_cast<Area>(a)));
      state->Pack();
      EXPECT_TRUE(state->IsPacked());
      for (int a = 0; a <= static_cast<int>(Area::Power); ++a)
        EXPECT_EQ(state->AreaBytes(static_cast<Area>(a)), before[static_cast<size_t>(a)]) << "area " << a;
      EXPECT_FALSE(state->IsPacked());
      // The engine answers from it as before.
      state->Pack();
      const auto reply = state->Execute(MakeCommand(0x05, 4, 8), false);
      ASSERT_GE(reply.size(), 12u);
      EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 8, reply.begin() + 12),
                std::vector<uint8_t>(before[0].begin() + 8, before[0].begin() + 12));
    }
  }
  devsim::Mouse reset;
  const std::vector<uint8_t> factory = reset.AreaBytes(Area::Config);
  reset.SetAreaBytes(Area::Config, 0, {0x03});
  reset.Pack();
  reset.FactoryReset();
  EXPECT_EQ(reset.AreaBytes(Area::Config), factory);
}

}  // namespace
