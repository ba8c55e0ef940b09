// The mice and receivers as the system's code sees them: paths, collections, commands, events, faults.
#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "FactoryKeyTables.h"
#include "devsim/devsim.h"
#include "devsim_test_support.h"
#include "plat/clock.h"

namespace {

using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;
using devsim::MakeCommand;
using devsim_test::Host;

class Models : public devsim_test::PrivateDesktop {};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The request with the light stream's CRC in place of the checksum (the 2.4 GHz framing of 0x12).
std::vector<uint8_t> WithCrc(std::vector<uint8_t> r) {
  uint16_t crc = devsim::Crc16Modbus(r.data() + 3, 29);
  r[1] = crc & 0xFF;
  r[2] = crc >> 8;
  return r;
}

TEST_F(Models, EnumerationFindsExactlyTheAttachedModels) {
  auto wired = devsim::AttachWiredMouse();
  auto receiver = devsim::AttachReceiverMouse();
  auto second = devsim::AttachSecondReceiver();
  std::vector<std::wstring> expected;
  for (auto* m : {wired.get(), receiver.get(), second.get()})
    for (auto& p : m->Paths()) expected.push_back(p);
  EXPECT_EQ(devsim_test::EnumerateHidPaths(), expected);

  std::regex form(R"(\\\\\?\\hid#vid_320f&pid_225a&mi_01&col04#7&[0-9a-f]{8}&0&0003#\{4d1e55b2-f16f-11cf-88cb-001111000030\})");
  EXPECT_TRUE(std::regex_match(Narrow(wired->CommandPath()), form)) << Narrow(wired->CommandPath());
  EXPECT_NE(Narrow(wired->EventPath()).find("pid_225a&mi_01&col03#"), std::string::npos);
  EXPECT_NE(Narrow(receiver->CommandPath()).find("pid_225b&mi_01&col04#"), std::string::npos);
  EXPECT_NE(Narrow(second->CommandPath()).find("pid_2260&mi_00&col05#"), std::string::npos);
  EXPECT_NE(Narrow(second->EventPath()).find("pid_2260&mi_00&col04#"), std::string::npos);

  wired->Unplug();
  expected.erase(expected.begin(), expected.begin() + 2);
  EXPECT_EQ(devsim_test::EnumerateHidPaths(), expected);
  receiver.reset();
  EXPECT_EQ(devsim_test::EnumerateHidPaths(), second->Paths());
  wired->Plug();
  EXPECT_EQ(devsim_test::EnumerateHidPaths().size(), 4u);
}

TEST_F(Models, CollectionsAttributesAndFirmwareVersion) {
  devsim::AttachOptions old;
  old.firmwareVersion = 0x0112;
  auto wired = devsim::AttachWiredMouse(old);
  struct Case {
    std::wstring path;
    USAGE page, usage;
    USHORT in, out;
  } cases[] = {{wired->CommandPath(), 0xFF1C, 0x92, 64, 64}, {wired->EventPath(), 0x0C, 0x01, 3, 0}};
  for (auto& c : cases) {
    // The discovery's trial open: read only, overlapped, shared.
    Host host(c.path, GENERIC_READ);
    ASSERT_TRUE(host.IsOpen());
    HIDD_ATTRIBUTES attr{};
    ASSERT_TRUE(HidD_GetAttributes(host.Handle(), &attr));
    EXPECT_EQ(attr.VendorID, 0x320F);
    EXPECT_EQ(attr.ProductID, 0x225A);
    EXPECT_EQ(attr.VersionNumber, 0x0112);
    PHIDP_PREPARSED_DATA pp = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(host.Handle(), &pp));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, c.page);
    EXPECT_EQ(caps.Usage, c.usage);
    EXPECT_EQ(caps.InputReportByteLength, c.in);
    EXPECT_EQ(caps.OutputReportByteLength, c.out);
    HidD_FreePreparsedData(pp);
  }
  wired->SetFirmwareVersion(0x0113);
  Host host(wired->CommandPath());
  HIDD_ATTRIBUTES attr{};
  ASSERT_TRUE(HidD_GetAttributes(host.Handle(), &attr));
  EXPECT_EQ(attr.VersionNumber, 0x0113);
  auto receiver = devsim::AttachReceiverMouse();
  auto second = devsim::AttachSecondReceiver();
  EXPECT_EQ(receiver->FirmwareVersion(), 0x0107);
  EXPECT_EQ(second->FirmwareVersion(), 0x0101);
}

TEST_F(Models, WritesAreReadBackAndEveryReportIsCaptured) {
  auto mouse = devsim::AttachWiredMouse();
  Host host(mouse->CommandPath());
  ASSERT_TRUE(host.IsOpen());
  // The settings block of profile 1 in two chunks, as the cable's chunk rule cuts it.
  auto block = Bytes(96, 0x10);
  std::vector<std::vector<uint8_t>> sent = {
      MakeCommand(0x01, 0, 0),
      MakeCommand(0x06, 56, 128, std::vector<uint8_t>(block.begin(), block.begin() + 56)),
      MakeCommand(0x06, 40, 184, std::vector<uint8_t>(block.begin() + 56, block.end())),
      MakeCommand(0x02, 0, 0)};
  for (auto& r : sent) {
    auto reply = host.Exchange(r);
    ASSERT_TRUE(reply) << host.LastError();
    EXPECT_EQ((*reply)[0], 0x04);
    EXPECT_EQ((*reply)[3], r[3]);
    EXPECT_EQ((*reply)[4], r[4]);
    EXPECT_EQ((*reply)[5], r[5]);
    EXPECT_EQ((*reply)[6], r[6]);
    EXPECT_EQ((*reply)[7], 0);
    uint16_t sum = devsim::CommandChecksum(reply->data());
    EXPECT_EQ((*reply)[1] | ((*reply)[2] << 8), sum);
  }
  EXPECT_EQ(mouse->State().SettingsBlock(1), block);
  EXPECT_FALSE(mouse->State().SessionOpen());

  auto first = host.Exchange(MakeCommand(0x05, 56, 128));
  auto rest = host.Exchange(MakeCommand(0x05, 40, 184));
  ASSERT_TRUE(first && rest);
  std::vector<uint8_t> back(first->begin() + 8, first->end());
  back.insert(back.end(), rest->begin() + 8, rest->begin() + 48);
  EXPECT_EQ(back, block);

  sent.push_back(MakeCommand(0x05, 56, 128));
  sent.push_back(MakeCommand(0x05, 40, 184));
  EXPECT_EQ(mouse->Commands(), sent);
  EXPECT_EQ(mouse->Replies().size(), sent.size());
  mouse->ClearCapture();
  EXPECT_TRUE(mouse->Capture().empty());
}

TEST_F(Models, TheCaptureKeepsTheLastReportsItIsToldTo) {
  auto mouse = devsim::AttachWiredMouse();
  EXPECT_EQ(mouse->Device().CaptureLimit(), devsim::kDefaultCaptureLimit);
  Host host(mouse->CommandPath());
  auto exchange = [&](uint8_t profile) { ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 1, 0, {profile}))); };
  auto written = [&] {
    std::vector<int> profiles;
    for (const auto& c : mouse->Capture()) profiles.push_back(c.kind == devsim::ReportKind::Output ? c.bytes[8] : -1);
    return profiles;
  };
  mouse->SetCaptureLimit(5);
  for (uint8_t p = 1; p <= 4; ++p) exchange(p);
  // A ring: the oldest go first, request and reply alike (-1 marks a reply).
  EXPECT_EQ(written(), (std::vector<int>{-1, 3, -1, 4, -1}));
  mouse->SetCaptureLimit(2);  // a smaller limit drops the oldest at once
  EXPECT_EQ(written(), (std::vector<int>{4, -1}));
  mouse->ClearCapture();
  EXPECT_TRUE(mouse->Capture().empty());
  exchange(5);
  EXPECT_EQ(written(), (std::vector<int>{5, -1}));
  mouse->SetCaptureLimit(0);
  exchange(6);
  EXPECT_TRUE(mouse->Capture().empty());
  EXPECT_EQ(mouse->State().CurrentProfile(), 6);  // the device works on without a record
}

TEST_F(Models, InformationPowerKeyTableAndFactoryReset) {
  auto mouse = devsim::AttachWiredMouse();
  Host host(mouse->CommandPath());
  auto info = host.Exchange(MakeCommand(0x03, 34, 0));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)[8 + 5], 11);           // key count
  EXPECT_EQ((*info)[8 + 6] * 128u, mouse->State().AreaBytes(Area::Macro).size());
  mouse->SetBattery(57, 1);
  auto power = host.Exchange(MakeCommand(0x1A, 6, 0));
  ASSERT_TRUE(power);
  EXPECT_EQ((*power)[8], 57);
  EXPECT_EQ((*power)[9], 1);
  auto keys = host.Exchange(MakeCommand(0x07, 33, 0));
  ASSERT_TRUE(keys);
  for (int k = 0; k < 11; ++k) {
    const FactoryKeyRow& row = MouseDefaultKeyTable[k];
    EXPECT_EQ(std::vector<int>(keys->begin() + 8 + 3 * k, keys->begin() + 11 + 3 * k),
              (std::vector<int>{row.Type, row.Param1, row.Param2})) << "slot " << k;
  }
  auto current = host.Exchange(MakeCommand(0x05, 1, 0));
  ASSERT_TRUE(current);
  EXPECT_EQ((*current)[8], 0);

  ASSERT_TRUE(host.Exchange(MakeCommand(0x09, 3, 0, {0x70, 0x01, 0x00})));
  ASSERT_TRUE(host.Exchange(MakeCommand(0x15, 4, 0, {0xAA, 0x55, 0x04, 0x00})));
  EXPECT_EQ(mouse->State().AreaBytes(Area::KeyTable)[0], 0x70);
  EXPECT_EQ(mouse->State().AreaBytes(Area::Macro)[1], 0x55);
  mouse->State().FactoryReset();
  EXPECT_EQ(mouse->State().AreaBytes(Area::KeyTable)[0], 0x10);
  EXPECT_EQ(mouse->State().AreaBytes(Area::Macro)[1], 0x00);
}

TEST_F(Models, MalformedRequestsAreRefusedWithStatusFF) {
  auto mouse = devsim::AttachWiredMouse();
  Host host(mouse->CommandPath());
  auto before = mouse->State().AreaBytes(Area::Config);
  auto badSum = MakeCommand(0x06, 4, 0, {1, 2, 3, 4});
  badSum[1] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> request;
  } cases[] = {
      {"wrong checksum", badSum},
      {"length above 56", MakeCommand(0x06, 57, 0)},
      {"beyond the area", MakeCommand(0x05, 8, 2044)},
      {"information beyond 34 bytes", MakeCommand(0x03, 10, 30)},
  };
  for (auto& c : cases) {
    auto reply = host.Exchange(c.request);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ((*reply)[3], c.request[3]) << c.name;
    EXPECT_EQ((*reply)[7], 0xFF) << c.name;
  }
  EXPECT_EQ(mouse->State().AreaBytes(Area::Config), before);
  // An unknown command is echoed with status 0.
  auto unknown = host.Exchange(MakeCommand(0x77, 0, 0));
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)[3], 0x77);
  EXPECT_EQ((*unknown)[7], 0);
}

TEST_F(Models, ReceiverAnswersQueriesAndReportsAnUnreachableMouse) {
  devsim::AttachOptions kind;
  kind.receiverKind = 1;
  auto receiver = devsim::AttachReceiverMouse(kind);
  Host host(receiver->CommandPath());
  auto query = host.Exchange(MakeCommand(0xAA, 0, 0));
  ASSERT_TRUE(query);
  EXPECT_EQ((*query)[3], 0xAA);
  EXPECT_EQ((*query)[7], 0);
  EXPECT_EQ((*query)[8], 0xFF);
  EXPECT_EQ((*query)[9], 1);
  auto info = host.Exchange(MakeCommand(0x03, 24, 0));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)[3], 0x03);
  EXPECT_EQ((*info)[8 + 5], 11);

  receiver->SetLinkUp(false);
  query = host.Exchange(MakeCommand(0xAA, 0, 0));
  ASSERT_TRUE(query);
  EXPECT_EQ((*query)[8], 0x00);
  auto refused = host.Exchange(MakeCommand(0x06, 4, 0, {3, 3, 3, 3}));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)[3], 0xAA);
  EXPECT_EQ(receiver->State().CurrentProfile(), 0);
  receiver->SetLinkUp(true);

  // The light stream is framed with the CRC through the receiver, both ways.
  auto frame = WithCrc(MakeCommand(0x12, 24, 0, Bytes(24, 1)));
  auto reply = host.Exchange(frame);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[7], 0);
  uint16_t crc = devsim::Crc16Modbus(reply->data() + 3, 29);
  EXPECT_EQ((*reply)[1], crc & 0xFF);
  EXPECT_EQ((*reply)[2], crc >> 8);
  EXPECT_EQ(receiver->State().AreaBytes(Area::LightFrame)[23], 24);
  auto checksummed = host.Exchange(MakeCommand(0x12, 24, 0, Bytes(24, 1)));
  ASSERT_TRUE(checksummed);
  EXPECT_EQ((*checksummed)[7], 0xFF);

  // The cable keeps the checksum on the light stream.
  devsim::AttachOptions shared;
  shared.mouse = receiver->SharedState();
  auto wired = devsim::AttachWiredMouse(shared);
  Host cable(wired->CommandPath());
  auto onCable = cable.Exchange(MakeCommand(0x12, 4, 0, {9, 9, 9, 9}));
  ASSERT_TRUE(onCable);
  EXPECT_EQ((*onCable)[7], 0);
  EXPECT_EQ(receiver->State().AreaBytes(Area::LightFrame)[0], 9);  // one mouse behind both
  uint8_t crcBytes[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(devsim::Crc16Modbus(crcBytes, 9), 0x4B37);
}

TEST_F(Models, ReceiverComesBackAfterTheTriesItMisses) {
  auto receiver = devsim::AttachSecondReceiver();
  Host host(receiver->CommandPath());
  receiver->SetLinkDownFor(3);
  EXPECT_FALSE(receiver->IsLinkUp());
  // Every request counts as one try: queries and commands alike.
  struct Step {
    std::vector<uint8_t> request;
    uint8_t command, byte8;
  } steps[] = {
      {MakeCommand(0xAA, 0, 0), 0xAA, 0x00},
      {MakeCommand(0x05, 1, 0), 0xAA, 0x00},
      {MakeCommand(0xAA, 0, 0), 0xAA, 0x00},
      {MakeCommand(0xAA, 0, 0), 0xAA, 0xFF},
      {MakeCommand(0x05, 1, 0), 0x05, 0x00},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    auto reply = host.Exchange(steps[i].request);
    ASSERT_TRUE(reply) << "step " << i;
    EXPECT_EQ((*reply)[3], steps[i].command) << "step " << i;
    EXPECT_EQ((*reply)[8], steps[i].byte8) << "step " << i;
  }
  EXPECT_TRUE(receiver->IsLinkUp());
  receiver->SetLinkDownFor(0);
  EXPECT_TRUE(receiver->IsLinkUp());
  auto wired = devsim::AttachWiredMouse();
  wired->SetLinkDownFor(5);  // a cable has no link to lose
  EXPECT_EQ((*Host(wired->CommandPath()).Exchange(MakeCommand(0x05, 1, 0)))[3], 0x05);
}

TEST_F(Models, TestsStartFromAnyDeviceState) {
  auto mouse = devsim::AttachWiredMouse();
  Host host(mouse->CommandPath());
  auto block = Bytes(96, 0x40);
  ASSERT_TRUE(mouse->State().SetSettingsBlock(3, block));
  mouse->State().SetCurrentProfile(3);
  auto current = host.Exchange(MakeCommand(0x05, 1, 0));
  auto first = host.Exchange(MakeCommand(0x05, 56, 3 * 128));
  ASSERT_TRUE(current && first);
  EXPECT_EQ((*current)[8], 3);
  EXPECT_EQ(std::vector<uint8_t>(first->begin() + 8, first->end()), std::vector<uint8_t>(block.begin(), block.begin() + 56));

  // The factory rows in reverse slot order, and a key count the table cannot hold.
  std::vector<uint8_t> reversed;
  for (int k = MouseDefaultKeyCount - 1; k >= 0; --k) {
    const FactoryKeyRow& row = MouseDefaultKeyTable[k];
    reversed.insert(reversed.end(), {static_cast<uint8_t>(row.Type), static_cast<uint8_t>(row.Param1),
                                     static_cast<uint8_t>(row.Param2)});
  }
  ASSERT_TRUE(mouse->State().SetKeyTable(reversed));
  auto keys = host.Exchange(MakeCommand(0x07, 36, 0));
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<uint8_t>(keys->begin() + 8, keys->begin() + 44), reversed);
  mouse->State().SetKeyCount(171);
  EXPECT_EQ((*host.Exchange(MakeCommand(0x03, 34, 0)))[8 + 5], 171);
  EXPECT_EQ((*host.Exchange(MakeCommand(0x07, 3, 510)))[7], 0xFF);  // slot 170 is beyond the table

  auto macro = Bytes(20, 1);
  ASSERT_TRUE(mouse->State().SetAreaBytes(Area::Macro, 100, macro));
  ASSERT_TRUE(mouse->State().SetAreaBytes(Area::Recoil, 8192 - 4, {1, 2, 3, 4}));
  EXPECT_EQ(mouse->State().AreaBytes(Area::Recoil)[8191], 4);
  // Bytes past an area's end change nothing: the device keeps its sizes.
  const auto recoil = mouse->State().AreaBytes(Area::Recoil);
  EXPECT_FALSE(mouse->State().SetAreaBytes(Area::Recoil, 8190, {9, 9, 9}));
  EXPECT_FALSE(mouse->State().SetSettingsBlock(0, Bytes(97, 0)));
  EXPECT_FALSE(mouse->State().SetKeyTable(Bytes(513, 0)));
  EXPECT_EQ(mouse->State().AreaBytes(Area::Recoil), recoil);
  EXPECT_EQ(mouse->State().AreaBytes(Area::Recoil).size(), 8192u);
}

TEST_F(Models, FaultsOnDemand) {
  auto receiver = devsim::AttachReceiverMouse();
  Host host(receiver->CommandPath());
  auto read = MakeCommand(0x05, 1, 0);

  receiver->InjectFault({.kind = FaultKind::NoReply, .command = 0x05});
  EXPECT_EQ(host.Write(read), 0u);
  EXPECT_FALSE(host.Read(0));
  EXPECT_EQ(host.LastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(host.Exchange(read));  // one request only

  receiver->InjectFault({.kind = FaultKind::StrayReply, .strayCommand = 0x1A, .strays = 2});
  ASSERT_EQ(host.Write(read), 0u);
  EXPECT_EQ((*host.Read(0))[3], 0x1A);
  EXPECT_EQ((*host.Read(0))[3], 0x1A);
  EXPECT_EQ((*host.Read(0))[3], 0x05);

  receiver->InjectFault({.kind = FaultKind::StatusFE, .command = 0x06});
  receiver->InjectFault({.kind = FaultKind::StatusFF, .command = 0x06, .skip = 1});
  EXPECT_EQ((*host.Exchange(MakeCommand(0x06, 1, 0, {4})))[7], 0xFE);
  EXPECT_EQ((*host.Exchange(MakeCommand(0x06, 1, 0, {4})))[7], 0xFF);
  EXPECT_EQ(receiver->State().CurrentProfile(), 0);  // refused requests change nothing
  EXPECT_EQ((*host.Exchange(MakeCommand(0x06, 1, 0, {4})))[7], 0);
  EXPECT_EQ(receiver->State().CurrentProfile(), 4);

  receiver->InjectFault({.kind = FaultKind::BadCrc, .crcByte = 1});
  auto stream = host.Exchange(WithCrc(MakeCommand(0x12, 4, 0, {1, 2, 3, 4})));
  ASSERT_TRUE(stream);
  uint16_t crc = devsim::Crc16Modbus(stream->data() + 3, 29);
  EXPECT_NE((*stream)[1], crc & 0xFF);
  EXPECT_EQ((*stream)[2], crc >> 8);

  // Every light-stream reply through the receiver carries the CRC, a refused or a stray one too: the host
  // takes a wrong CRC for an unreachable mouse, not for the status the reply carries.
  auto hasCrc = [](const std::vector<uint8_t>& r) {
    uint16_t c = devsim::Crc16Modbus(r.data() + 3, 29);
    return r[1] == (c & 0xFF) && r[2] == (c >> 8);
  };
  receiver->InjectFault({.kind = FaultKind::StatusFE, .command = 0x12});
  auto refused = host.Exchange(WithCrc(MakeCommand(0x12, 4, 0, {1, 2, 3, 4})));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)[7], 0xFE);
  EXPECT_TRUE(hasCrc(*refused));
  receiver->InjectFault({.kind = FaultKind::StrayReply, .command = 0x05, .strayCommand = 0x12});
  ASSERT_EQ(host.Write(read), 0u);
  auto stray = host.Read(0);
  ASSERT_TRUE(stray);
  EXPECT_EQ((*stray)[3], 0x12);
  EXPECT_TRUE(hasCrc(*stray));
  auto answer = host.Read(0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(devsim::CommandChecksum(answer->data()), (*answer)[1] | ((*answer)[2] << 8));

  receiver->InjectFault({.kind = FaultKind::LinkDown, .command = 0x03});
  EXPECT_EQ((*host.Exchange(MakeCommand(0x03, 24, 0)))[3], 0xAA);
  EXPECT_FALSE(receiver->IsLinkUp());
  receiver->SetLinkUp(true);

  // Unplug in the middle of a transfer: at the second chunk the write fails; with afterReceive the write
  // is taken and the read fails.
  receiver->InjectFault({.kind = FaultKind::Unplug, .command = 0x06, .skip = 1});
  EXPECT_TRUE(host.Exchange(MakeCommand(0x06, 24, 0, Bytes(24, 0))));
  EXPECT_EQ(host.Write(MakeCommand(0x06, 24, 24, Bytes(24, 0))), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_FALSE(receiver->IsPlugged());
  EXPECT_FALSE(Host(receiver->CommandPath()).IsOpen());
  receiver->Plug();
  Host again(receiver->CommandPath());
  receiver->InjectFault({.kind = FaultKind::Unplug, .afterReceive = true});
  EXPECT_EQ(again.Write(read), 0u);
  EXPECT_FALSE(again.Read(1000));
  EXPECT_EQ(again.LastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST_F(Models, LateReplyComesOnTheOneClock) {
  plat::ScopedVirtualClock clock;
  auto mouse = devsim::AttachWiredMouse();
  Host host(mouse->CommandPath());
  mouse->InjectFault({.kind = FaultKind::LateReply, .delayMs = 1500});
  ASSERT_EQ(host.Write(MakeCommand(0x05, 1, 0)), 0u);
  EXPECT_FALSE(host.Read(0));  // not there yet
  std::optional<std::vector<uint8_t>> reply;
  std::atomic<bool> finished{false};
  std::thread reader([&] {
    reply = host.Read(5000);
    finished = true;
  });
  ASSERT_TRUE(plat::WaitForVirtualClockWaiters(2));  // the read and the bus scheduler
  clock.Advance(1499);
  clock.Advance(1);
  for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!finished) clock.Advance(5000);  // release the reader rather than hang
  reader.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x05);

  // Without a delay of its own, a late reply misses even the receiver's 5000 ms and comes after it.
  mouse->InjectFault({.kind = FaultKind::LateReply, .command = 0x03});
  ASSERT_EQ(host.Write(MakeCommand(0x03, 34, 0)), 0u);
  std::thread missed([&] { reply = host.Read(5000); });
  ASSERT_TRUE(plat::WaitForVirtualClockWaiters(2));
  clock.Advance(5000);
  missed.join();
  EXPECT_FALSE(reply);
  EXPECT_EQ(host.LastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  finished = false;
  std::thread after([&] {
    reply = host.Read(5000);
    finished = true;
  });
  ASSERT_TRUE(plat::WaitForVirtualClockWaiters(2));
  clock.Advance(devsim::kLateReplyMs - 5000);
  for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!finished) clock.Advance(5000);
  after.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x03);
}

TEST_F(Models, DeviceEventsOnTheConsumerCollection) {
  auto mouse = devsim::AttachWiredMouse();
  Host events(mouse->EventPath());
  ASSERT_TRUE(events.IsOpen());
  PHIDP_PREPARSED_DATA pp = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(events.Handle(), &pp));
  auto code = [&](const std::vector<uint8_t>& report) -> USAGE {
    USAGE list[1] = {0};
    ULONG n = HidP_MaxUsageListLength(HidP_Input, 0x0C, pp);
    EXPECT_EQ(n, 1u);
    std::vector<uint8_t> copy(report);
    EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, list, &n, pp, reinterpret_cast<PCHAR>(copy.data()),
                             static_cast<ULONG>(copy.size())),
              HIDP_STATUS_SUCCESS);
    return n ? list[0] : 0;
  };
  mouse->SendEvent(devsim::event::kSyncRequest);
  mouse->SendEvent(devsim::event::KeyPress(3));
  mouse->SwitchProfile(2);
  mouse->SwitchStage(4);
  const USAGE expected[] = {0x401, 0x503, 0x1002, 0x1142};
  for (USAGE e : expected) {
    auto r = events.Read(0, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(code(*r), e);
  }
  EXPECT_EQ(mouse->State().CurrentProfile(), 2);
  EXPECT_EQ(mouse->State().SettingsBlock(2)[12], 4);
  HidD_FreePreparsedData(pp);

  // Through the receiver, events are lost while the mouse is out of reach.
  auto receiver = devsim::AttachReceiverMouse();
  Host air(receiver->EventPath());
  receiver->SetLinkUp(false);
  receiver->SendEvent(devsim::event::kSyncRequest);
  EXPECT_FALSE(air.Read(0, 3));
  receiver->SetLinkUp(true);
  receiver->SendEvent(devsim::event::ProfileSwitch(1));
  EXPECT_TRUE(air.Read(0, 3));
}

}  // namespace
