// A device that answers every request late, but within its link's time-out: a change made in the window
// while a poll waits for its answer makes the poll give way, and the poll's answer still comes. It is
// nobody's answer now; the change reaches the device whole, however late it answers. A reply later than its
// exchange's reads never puts its bytes in another read's place. The pages of each kind against the
// simulated devices, on the virtual clock; the page's thread is the window's.
#include <plat/debug.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "../common/ClockTestMessages.h"
#include "DevicePageTestSupport.h"
#include "PageKinds.h"

namespace {

using devicetest::Bytes;
using devsim::Area;

using Kind = devicetest::PageKind;
using devicetest::kCableMouse;
using devicetest::kReceiverKeyboard;
using devicetest::kReceiverMouse;

using devicetest::LoadSkinOnce;

// A kind, and how late its device answers each request.
struct Case {
  const Kind* kind;
  uint32_t delayMs;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.kind->name << " " << c.delayMs << " ms"; }

// The receiver's time-out is 5 s; the cable's 1 s, beyond which the cable mouse does not answer at all.
const Case kCases[] = {
    {&kReceiverMouse, 300},     {&kReceiverMouse, 600},     {&kReceiverMouse, 1000},  {&kReceiverMouse, 2500},
    {&kReceiverMouse, 4500},    {&kReceiverKeyboard, 300},  {&kReceiverKeyboard, 600}, {&kReceiverKeyboard, 1000},
    {&kReceiverKeyboard, 2500}, {&kReceiverKeyboard, 4500}, {&kCableMouse, 300},       {&kCableMouse, 600},
    {&kCableMouse, 900},
};

class LateReplyTest : public devicetest::DevicePageTest<CMoraventUSBDevice, devsim::DeviceModel>,
                      public testing::WithParamInterface<Case> {
 protected:
  LateReplyTest()
      : DevicePageTest(GetParam().kind->folder, GetParam().kind->cableType, GetParam().kind->receiverType) {}

  void SetUp() override {
    DevicePageTest::SetUp();
    LoadSkinOnce();
    const Kind& kind = *GetParam().kind;
    ASSERT_NE(BuildPage(kind.layout, [&](CMoraventUSBDevice& page) { kind.Configure(page); }), nullptr);
    Plug(kind.attach({}));
    Connect();
    // The light thread's steps would keep the clock moving; nothing here needs them.
    page_->StopLightThread();
    model_->ClearCapture();
  }

  CHidCommandChannel& Channel() { return page_->GetCommandChannel(); }

  // The list entry's periodic question, on the page's exchange thread: the link watch through a receiver,
  // the power poll on the cable. Returns once it waits for its answer.
  void StartPoll() {
    const size_t before = Sent().size();
    CMoraventUSBDevice* page = page_;
    const bool started =
        Channel().IsReceiverLink()
            ? page->RunPeriodicExchange(CExchangeWorker::LinkQuestion, [page] { page->IsLinkOnline(); }, [](bool) {})
            : page->RunPeriodicExchange(CExchangeWorker::PowerPoll, [page] { page->ReadPowerReading(); }, [](bool) {});
    ASSERT_TRUE(started);
    ASSERT_TRUE(clocktest::WaitUntil([&] { return Sent().size() > before && Channel().LinkDevice().IsReadPending(); }));
  }

  // A colour picked in the window, as the main window's light actions make it: saved, then the settings
  // block written, on this thread (the window's). The clock stands still until the window's first
  // request has reached the device (the poll gave way to it), then moves in steps, every thread at rest
  // before each.
  int PickColour(BYTE red) {
    LightParams params = page_->GetLightParams();
    params.Red = red;
    params.Green = static_cast<BYTE>(red ^ 0x5A);
    DWORD words[4];
    params.ToWords(words);
    page_->SetLightParams(words[0], words[1], words[2], words[3]);
    page_->SaveProfile();
    page_->ApplyLightSettings();
    const size_t asked = Sent().size();
    std::atomic<bool> done{false};
    std::thread driver([&] {
      while (!done.load() && Sent().size() <= asked) std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_TRUE(clocktest::AdvanceUntil([&] { return done.load(); }, 5));
    });
    const int result = page_->UploadProfileBlock(0, 0, 1, 0, 0);
    done.store(true);
    driver.join();
    return result;
  }

  static std::string Lines(const plat::DebugCapture& log) {
    std::string all;
    for (const std::string& line : log.Lines()) all += line + "\n";
    return all;
  }
};

TEST_P(LateReplyTest, AChangeMadeWhileAPollWaitsForItsLateAnswerReachesTheDevice) {
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = GetParam().delayMs});
  plat::DebugCapture log;
  for (BYTE red : {0x41, 0x87}) {
    SCOPED_TRACE(static_cast<int>(red));
    StartPoll();
    model_->ClearCapture();
    EXPECT_EQ(PickColour(red), HID_CMD_OK) << Lines(log);
    // The settings block went out whole inside its session: 0x01, the chunks of 0x06, 0x02.
    const std::vector<Bytes> sent = model_->Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[3], 0x02);
    EXPECT_GE(std::count_if(sent.begin(), sent.end(), [](const Bytes& r) { return r[3] == 0x06; }), 2);
    EXPECT_FALSE(Channel().IsSilent());
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return page_->ArePeriodicExchangesIdle(); }, 50, 20000,
                                        clocktest::HandleMessages));
  }
  EXPECT_EQ(Count(log, "not uploaded"), 0u);
  EXPECT_EQ(Count(log, "the device does not answer"), 0u);
  EXPECT_EQ(Channel().OwedReplyCount(), 0u) << "every reply has come and found its request";

  // The device holds what the screen shows: the page's block written again, on time, changes nothing.
  const Bytes held = model_->Engine().AreaBytes(Area::Config);
  model_->ClearFaults();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0, 1, 0, 0); }), HID_CMD_OK);
  EXPECT_EQ(model_->Engine().AreaBytes(Area::Config), held);
  EXPECT_EQ(page_->GetLightParams().Red, 0x87);
}

INSTANTIATE_TEST_SUITE_P(KindsAndDelays, LateReplyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.kind->name) + "_" + std::to_string(info.param.delayMs) + "ms";
                         });

// The connect's read of the settings block (three or four chunks) whose first chunk is answered later than
// both reads of its exchange: the connect cannot read the device whole and is finished when the device
// answers again, with a read of the block whose second chunk is slow. The first chunk's late reply comes
// into that read, before it or after it, as late as it is; the block the page takes is the device's in
// every place, and so is its key table.
struct LateChunkCase {
  const Kind* kind;
  uint32_t lateMs;
};

void PrintTo(const LateChunkCase& c, std::ostream* out) { *out << c.kind->name << " " << c.lateMs << " ms"; }

// The cable's time-out is 1 s, the receiver's 5 s: each reply is later than the two reads of its exchange.
const LateChunkCase kLateChunkCases[] = {
    {&kCableMouse, 2500},     {&kCableMouse, 3000},     {&kCableMouse, 3500},     {&kCableMouse, 4000},
    {&kCableMouse, 5000},     {&kReceiverMouse, 12500}, {&kReceiverMouse, 14000}, {&kReceiverMouse, 16000},
    {&kReceiverMouse, 18000},
};

class LateChunkTest : public devicetest::DevicePageTest<CMoraventUSBDevice, devsim::DeviceModel>,
                      public testing::WithParamInterface<LateChunkCase> {
 protected:
  LateChunkTest()
      : DevicePageTest(GetParam().kind->folder, GetParam().kind->cableType, GetParam().kind->receiverType) {}

  void SetUp() override {
    DevicePageTest::SetUp();
    LoadSkinOnce();
  }

  // Runs this thread (the page's, so the window's) until `done` holds, while another thread moves the
  // clock on whenever a thread waits on it: what the page is handed runs here, and its exchanges wait out
  // their time-outs as in the program.
  bool RunWindowUntil(const std::function<bool()>& done) {
    const clocktest::ClockDriver clock;
    const DWORD start = GetTickCount();
    bool reached = false;
    while (!(reached = done()) && GetTickCount() - start < 120000) {
      clocktest::HandleMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return reached;
  }

  CMoraventMouseDevice* Mouse() { return dynamic_cast<CMoraventMouseDevice*>(page_); }

  // The page's copy of the block against the device's, but for the bytes the page keeps its own way.
  void ExpectBlockIsTheDevices() {
    Bytes copy(Mouse()->GetBlockCopy().bytes, Mouse()->GetBlockCopy().bytes + MouseSettingsBlock::kSize);
    Bytes device = model_->Engine().SettingsBlock(0);
    ASSERT_EQ(device.size(), copy.size());
    for (size_t at : {MouseSettingsBlock::kProfileByte, MouseSettingsBlock::kLightMode, MouseSettingsBlock::kZero})
      copy[at] = device[at] = 0;
    EXPECT_EQ(copy, device);
  }
};

TEST_P(LateChunkTest, TheBlockReadAfterALateChunkHoldsTheDevicesBytesInTheirPlaces) {
  const Kind& kind = *GetParam().kind;
  ASSERT_NE(BuildPage(kind.layout, [&](CMoraventUSBDevice& page) { kind.Configure(page); }), nullptr);
  Plug(kind.attach({}));
  CHidCommandChannel& channel = page_->GetCommandChannel();
  const DWORD timeout = channel.IsReceiverLink() ? CHidCommandChannel::kReceiverTimeoutMs
                                                 : CHidCommandChannel::kCableTimeoutMs;
  const size_t chunk = channel.GetChunkSize();
  // Chunks that differ, so that one in another's place shows.
  const Bytes block = model_->Engine().SettingsBlock(0);
  ASSERT_NE(linktest::Slice(block, 0, MouseSettingsBlock::kSize - chunk),
            linktest::Slice(block, chunk, MouseSettingsBlock::kSize - chunk));

  // The block's reads: the current profile (1 byte at 0), then its chunks. The connect's first chunk is
  // late; the next read's second chunk is slow, three quarters of a time-out.
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = 0x05, .skip = 1, .delayMs = GetParam().lateMs});
  model_->InjectFault(
      {.kind = devsim::FaultKind::LateReply, .command = 0x05, .skip = 4, .delayMs = 3 * timeout / 4});
  plat::DebugCapture log;
  const uint64_t start = plat::ClockNowMs();
  Connect();
  EXPECT_FALSE(page_->IsConnectFinished());
  ASSERT_TRUE(RunWindowUntil([&] {
    return page_->IsConnectFinished() && !channel.IsSilent() && page_->ArePeriodicExchangesIdle() &&
           plat::ClockNowMs() > start + GetParam().lateMs + timeout;
  })) << Count(log, "the device answers again");
  EXPECT_EQ(Count(log, "the connect could not read the device whole"), 1u);
  ExpectBlockIsTheDevices();
  const size_t tableSize = 3 * static_cast<size_t>(kind.keys);
  Bytes deviceTable = model_->Engine().AreaBytes(Area::KeyTable);
  deviceTable.resize(tableSize);
  EXPECT_EQ(Bytes(Mouse()->GetKeyTableCopy(), Mouse()->GetKeyTableCopy() + tableSize), deviceTable);

  // Read once more, with every reply come: the same, and nothing is owed any more.
  EXPECT_EQ(Run([&] { return Mouse()->ReadProfileSettings(); }), 1);
  ExpectBlockIsTheDevices();
  EXPECT_EQ(channel.OwedReplyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(KindsAndDelays, LateChunkTest, testing::ValuesIn(kLateChunkCases),
                         [](const testing::TestParamInfo<LateChunkCase>& info) {
                           return std::string(info.param.kind->name) + "_" + std::to_string(info.param.lateMs) + "ms";
                         });

}  // namespace
