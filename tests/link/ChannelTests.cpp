#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>

#include "CommandReport.h"
#include "HidCommandChannel.h"
#include "LinkTestSupport.h"
#include "OwedReplies.h"
#include "devsim/devsim.h"

using namespace linktest;

namespace {

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(static_cast<char>(c));  // the hex lines are ASCII
  return out;
}

// A channel opened on one model's command collection, with the virtual clock installed.
class ChannelTest : public testing::Test {
 protected:
  void Connect(bool receiver) {
    model_ = receiver ? devsim::AttachReceiverMouse() : devsim::AttachWiredMouse();
    ASSERT_TRUE(channel_.OpenDevice(model_->CommandPath().c_str(), receiver ? 6 : 2));
    model_->ClearCapture();
  }
  std::vector<Bytes> Sent() const { return model_->Commands(); }

  plat::ScopedVirtualClock clock_;
  std::unique_ptr<devsim::MouseModel> model_;
  CHidCommandChannel channel_;
};

TEST_F(ChannelTest, OpenSelectsTheLinkOfTheRow) {
  // Interface types 6 and 9 are rows behind the receiver; every other type is a cable row.
  const struct {
    USHORT interfaceType;
    bool receiver;
  } rows[] = {{1, false}, {2, false}, {3, false}, {7, false}, {6, true}, {9, true}};
  auto model = devsim::AttachWiredMouse();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.interfaceType);
    ASSERT_TRUE(channel_.OpenDevice(model->CommandPath().c_str(), row.interfaceType));
    EXPECT_TRUE(channel_.IsOpen());
    EXPECT_EQ(channel_.IsReceiverLink(), row.receiver);
    EXPECT_EQ(channel_.GetChunkSize(), row.receiver ? 24 : 56);
    EXPECT_EQ(channel_.ReceiverDevice().IsOpen(), row.receiver);
    EXPECT_EQ(channel_.CableDevice().IsOpen(), !row.receiver);
    channel_.CloseDevices();
    EXPECT_FALSE(channel_.IsOpen());
    EXPECT_FALSE(channel_.ReceiverDevice().IsOpen());
    EXPECT_FALSE(channel_.CableDevice().IsOpen());
  }
  // A path that does not open leaves the channel closed.
  model->Unplug();
  EXPECT_FALSE(channel_.OpenDevice(model->CommandPath().c_str(), 2));
  EXPECT_FALSE(channel_.IsOpen());
}

TEST_F(ChannelTest, ClosedChannelDoesNoIoAndLogsNothing) {
  Connect(false);
  channel_.CloseDevices();
  plat::DebugCapture log;
  BYTE request[64] = {0x04, 0, 0, 0x05};
  BYTE reply[64] = {};
  DWORD got = 3;
  EXPECT_EQ(channel_.Transact(request, 64, reply, 64, &got), HID_CMD_NO_REPLY);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(channel_.TransactCrc(request, 64, reply, 64, &got), HID_CMD_NO_REPLY);
  BYTE buffer[100];
  EXPECT_EQ(channel_.ReadConfig(buffer, 100, 0), HID_CMD_NO_REPLY);
  EXPECT_EQ(channel_.BeginSession(), HID_CMD_NO_REPLY);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(channel_.IsBusy());
}

TEST_F(ChannelTest, ShortRequestIsPaddedAndBothDirectionsAreLogged) {
  Connect(false);
  plat::DebugCapture log;
  Bytes full = Request(0x03, 34, 0);
  BYTE reply[64] = {};
  DWORD got = 0;
  EXPECT_EQ(channel_.Transact(full.data(), 8, reply, 64, &got), HID_CMD_OK);
  EXPECT_EQ(got, 64u);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], full);  // bytes 8-63 of the request are zero anyway
  EXPECT_EQ(reply[3], 0x03);

  auto replies = model_->Replies();
  ASSERT_EQ(replies.size(), 1u);
  std::vector<std::string> expected = {
      "命令", Utf8(FormatHexDumpLine(full.data())), Utf8(FormatHexDumpLine(full.data() + 32)),
      "返回", Utf8(FormatHexDumpLine(replies[0].data())), Utf8(FormatHexDumpLine(replies[0].data() + 32))};
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(log.Lines()[1].substr(0, 20), "04 25 00 03   22 00 ");
}

TEST_F(ChannelTest, LongRequestIsCutAt64Bytes) {
  Connect(false);
  Bytes longer = Request(0x03, 34, 0);
  longer.resize(80, 0xEE);
  BYTE reply[64];
  EXPECT_EQ(channel_.Transact(longer.data(), longer.size(), reply, 64, nullptr), HID_CMD_OK);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], Slice(longer, 0, 64));
}

TEST_F(ChannelTest, StrayReplyThenMatchingReply) {
  Connect(false);
  model_->InjectFault({.kind = devsim::FaultKind::StrayReply, .command = 0x05, .strayCommand = 0x12});
  plat::DebugCapture log;
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(reply[3], 0x05);
  auto replies = model_->Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0][3], 0x12);
  // The stray is dropped with a line; the matching reply is the one logged.
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], "a reply that answers no request asked is dropped");
  EXPECT_EQ(lines[5], Utf8(FormatHexDumpLine(replies[1].data())));
}

TEST_F(ChannelTest, TwoStrayRepliesAreNoReplyAndTheLateOneIsAbsorbedLater) {
  Connect(false);
  model_->InjectFault(
      {.kind = devsim::FaultKind::StrayReply, .command = 0x05, .strayCommand = 0x12, .strays = 2});
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_NO_REPLY);
  EXPECT_EQ(reply[3], 0x00);  // no stray is taken into the buffer

  // The real reply to 0x05 is still queued; the next exchange's second read absorbs it.
  Bytes next = Request(0x03, 34, 0);
  EXPECT_EQ(channel_.Transact(next.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(reply[3], 0x03);
}

// Reads that bring nothing, on both links and for both exchanges: how long the exchange waits and what it
// answers. A failed read is never a reply; when the buffer already answers the request's command (the
// previous chunk's reply), that one silent read ends the exchange and the buffer stays as it was. The
// light stream's exchange has one budget for its write and both reads: it ends with it, and a reply
// later than that is none.
TEST_F(ChannelTest, FailedReadsAreNoReplyAndAMatchingBufferEndsTheWait) {
  struct Case {
    const char* what;
    bool staleMatches;  // the buffer holds a reply to the same command before the exchange
    bool lateReply;     // the reply comes half a time-out into the second read; otherwise never
    uint64_t halfTimeouts;  // how long the exchange takes, in halves of the link's time-out
    HidCommandResult result;
  };
  const Case cases[] = {
      {"silent, the buffer answers the command", true, false, 2, HID_CMD_NO_REPLY},
      {"silent, the buffer answers another command", false, false, 4, HID_CMD_NO_REPLY},
      {"first read times out, then the reply", false, true, 3, HID_CMD_OK},
  };
  for (bool receiver : {false, true}) {
    for (bool light : {false, true}) {
      const DWORD timeout = light ? CHidCommandChannel::kLightStreamBudgetMs : !receiver ? 1000 : 5000;
      const uint8_t command = light ? 0x12 : 0x05;
      const Bytes request = light ? Request(0x12, 24, 0, Pattern(24)) : Request(0x05, 1, 0);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(receiver ? "receiver, " : "cable, ") + (light ? "light stream, " : "") + c.what);
        const uint64_t halfTimeouts = light ? 2 : c.halfTimeouts;
        const bool replied = c.lateReply && !light;
        Connect(receiver);
        if (c.lateReply)
          model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = command, .delayMs = 3 * timeout / 2});
        else
          model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = command});
        BYTE reply[64];
        for (int i = 0; i < 64; ++i) reply[i] = static_cast<BYTE>(0xA0 + i);
        reply[3] = c.staleMatches ? command : 0x7E;
        BYTE before[64];
        memcpy(before, reply, sizeof reply);

        clocktest::Call result([&] {
          return light ? channel_.TransactCrc(request.data(), 64, reply, 64, nullptr)
                       : channel_.Transact(request.data(), 64, reply, 64, nullptr);
        });
        // The exchange's read waits on the clock, and so does the late reply's delivery. Steps of half a
        // time-out meet every deadline exactly.
        ASSERT_TRUE(clocktest::WaitForWaiters(c.lateReply ? 2 : 1));
        ASSERT_TRUE(clocktest::Advance(halfTimeouts * timeout / 2 - 1, timeout / 2));
        EXPECT_FALSE(result.EndedByNow());
        ASSERT_TRUE(clocktest::Advance(1));
        const bool ended = result.Ends();
        EXPECT_TRUE(ended) << "the exchange waits on";
        if (!ended) channel_.CloseDevices();  // releases it
        EXPECT_EQ(result.Result(), replied || !c.lateReply ? c.result : HID_CMD_NO_REPLY);
        if (replied)
          EXPECT_EQ(reply[3], command);
        else
          EXPECT_EQ(memcmp(reply, before, sizeof reply), 0);
        EXPECT_EQ(Sent().size(), 1u);
        channel_.CloseDevices();
        ASSERT_TRUE(clocktest::Advance(timeout, timeout / 2));  // a reply still on its way arrives (and is dropped)
      }
    }
  }
}

TEST_F(ChannelTest, NotReachableOnTheReceiverWithoutSecondRead) {
  Connect(true);
  model_->SetLinkUp(false);
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  // The clock is not moved: a second read would wait for ever.
  clocktest::Call result([&] { return channel_.Transact(request.data(), 64, reply, 64, nullptr); });
  ASSERT_TRUE(result.Ends());
  EXPECT_EQ(result.Result(), HID_CMD_NOT_REACHABLE);
  EXPECT_EQ(reply[3], 0xAA);
}

TEST_F(ChannelTest, AaReplyOnTheCableIsJustAnotherStrayReply) {
  Connect(false);
  model_->InjectFault({.kind = devsim::FaultKind::StrayReply, .command = 0x05, .strayCommand = 0xAA});
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(reply[3], 0x05);
}

TEST_F(ChannelTest, WriteFailureSkipsTheReadAndItsLog) {
  Connect(false);
  model_->InjectFault({.kind = devsim::FaultKind::Unplug, .command = 0x05});
  plat::DebugCapture log;
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_WRITE_FAILED);
  // "命令" and the request, then the one line of the device gone.
  ASSERT_EQ(log.Lines().size(), 4u);
  EXPECT_NE(log.Lines()[3].find("the device is gone: a write on the cable link failed"), std::string::npos);
  EXPECT_FALSE(log.Contains("返回"));
}

// A write or read into an interface that has left (the device unplugged, or unplugged and back on the same
// path, which is another interface) ends the connection once: one line, the listener told; every later
// exchange of that connection fails at once without I/O or a line, and no silence is taken from it. The
// channel stays open for the owner's detach to close; the next open is a new connection.
TEST_F(ChannelTest, AWriteOrReadIntoARemovedInterfaceEndsTheConnectionOnce) {
  enum class How { WriteUnplugged, WriteReplugged, ReadWhileWaiting, ReceiverWrite };
  for (How how : {How::WriteUnplugged, How::WriteReplugged, How::ReadWhileWaiting, How::ReceiverWrite}) {
    SCOPED_TRACE(static_cast<int>(how));
    CHidCommandChannel channel;
    int told = 0;
    channel.SetGoneListener([&] { ++told; });
    auto model = how == How::ReceiverWrite ? devsim::AttachReceiverMouse() : devsim::AttachWiredMouse();
    ASSERT_TRUE(channel.OpenDevice(model->CommandPath().c_str(), how == How::ReceiverWrite ? 6 : 2));
    const unsigned connection = channel.GetConnectionCount();
    if (how == How::ReadWhileWaiting) {
      // The request is taken and the device leaves before it answers: the read waiting fails.
      model->InjectFault({.kind = devsim::FaultKind::Unplug, .command = 0x05, .afterReceive = true});
    } else {
      model->Unplug();
      if (how == How::WriteReplugged) model->Plug();  // the same path opens again: this handle does not
    }
    plat::DebugCapture log;
    Bytes request = Request(0x05, 1, 0);
    BYTE reply[64] = {};
    EXPECT_EQ(channel.Transact(request.data(), 64, reply, 64, nullptr),
              how == How::ReadWhileWaiting ? HID_CMD_NO_REPLY : HID_CMD_WRITE_FAILED);
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_TRUE(channel.IsGone());
    EXPECT_EQ(channel.GetConnectionCount(), connection);
    EXPECT_EQ(channel.GetGoneCount(), 1u);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(channel.IsSilent());
    const std::string line = how == How::ReadWhileWaiting ? "the device is gone: a read on the cable link failed"
                             : how == How::ReceiverWrite   ? "the device is gone: a write on the receiver link failed"
                                                           : "the device is gone: a write on the cable link failed";
    const std::vector<std::string> said = log.Lines();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) { return l.find("the device is gone") != std::string::npos; }),
              1);
    EXPECT_TRUE(log.Contains(line));
    // Nothing more reaches the handle, and nothing more is said.
    const size_t lines = log.Lines().size();
    model->ClearCapture();
    EXPECT_EQ(channel.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_WRITE_FAILED);
    EXPECT_EQ(channel.TransactCrc(request.data(), 64, reply, 64, nullptr), HID_CMD_WRITE_FAILED);
    EXPECT_EQ(log.Lines().size(), lines);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(channel.IsSilent());
    EXPECT_TRUE(model->Commands().empty());
    // The detach closes it; opened again on what is there now: a new connection that answers.
    channel.CloseDevices();
    EXPECT_FALSE(channel.IsGone());
    if (!model->IsPlugged()) model->Plug();
    ASSERT_TRUE(channel.OpenDevice(model->CommandPath().c_str(), how == How::ReceiverWrite ? 6 : 2));
    EXPECT_EQ(channel.GetConnectionCount(), connection + 1);
    EXPECT_FALSE(channel.IsGone());
    EXPECT_EQ(channel.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
    EXPECT_EQ(channel.GetGoneCount(), 1u);
  }
}

// A failure that is not the device's leaving (no reply within the time-out) leaves the connection as it is.
TEST_F(ChannelTest, OtherFailuresLeaveTheConnection) {
  int told = 0;
  channel_.SetGoneListener([&] { ++told; });
  Connect(false);
  Bytes request = Request(0x05, 1, 0);
  BYTE reply[64] = {};
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x05});
  {
    clocktest::Call result([&] { return channel_.Transact(request.data(), 64, reply, 64, nullptr); });
    EXPECT_TRUE(result.EndsAsTimePasses(100));
    EXPECT_EQ(result.Result(), HID_CMD_NO_REPLY);
  }
  EXPECT_TRUE(channel_.IsOpen());
  EXPECT_EQ(channel_.GetGoneCount(), 0u);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(channel_.Transact(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
}

TEST_F(ChannelTest, CrcOnTheReceiverRequestAndReply) {
  Connect(true);
  Bytes request = Request(0x12, 24, 0, Pattern(24));
  BYTE reply[64] = {};
  plat::DebugCapture log;
  EXPECT_EQ(channel_.TransactCrc(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_TRUE(log.Lines().empty());  // the light stream is not logged
  ASSERT_EQ(Sent().size(), 1u);
  uint16_t crc = devsim::Crc16Modbus(Sent()[0].data() + 3, 29);
  EXPECT_EQ(Sent()[0][1], crc & 0xFF);
  EXPECT_EQ(Sent()[0][2], crc >> 8);
  EXPECT_EQ(Slice(Sent()[0], 3, 61), Slice(request, 3, 61));

  for (int wrongByte : {1, 2}) {
    SCOPED_TRACE(wrongByte);
    model_->InjectFault({.kind = devsim::FaultKind::BadCrc, .command = 0x12, .crcByte = wrongByte});
    EXPECT_EQ(channel_.TransactCrc(request.data(), 64, reply, 64, nullptr), HID_CMD_NOT_REACHABLE);
  }
}

TEST_F(ChannelTest, CableLightExchangeKeepsTheChecksum) {
  Connect(false);
  Bytes request = Request(0x12, 24, 0, Pattern(24));
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.TransactCrc(request.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], request);
}

TEST_F(ChannelTest, IoLockSpansTheWholeExchange) {
  Connect(false);
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = 0x05, .delayMs = 300});
  Bytes first = Request(0x05, 1, 0);
  Bytes second = Request(0x03, 34, 0);
  BYTE replyA[64] = {}, replyB[64] = {};
  clocktest::Call a([&] { return channel_.Transact(first.data(), 64, replyA, 64, nullptr); });
  ASSERT_TRUE(WaitUntil([&] { return channel_.CableDevice().IsReadPending(); }));
  clocktest::Call b([&] { return channel_.Transact(second.data(), 64, replyB, 64, nullptr); });
  // While the first exchange waits for its reply, the second cannot even write.
  ASSERT_TRUE(clocktest::Settle());
  EXPECT_EQ(Sent().size(), 1u);
  ASSERT_TRUE(clocktest::Advance(300, 100));
  ASSERT_TRUE(a.Ends());
  ASSERT_TRUE(b.Ends());
  EXPECT_EQ(a.Result(), HID_CMD_OK);
  EXPECT_EQ(b.Result(), HID_CMD_OK);
  EXPECT_EQ(replyA[3], 0x05);
  EXPECT_EQ(replyB[3], 0x03);
  EXPECT_EQ(Sent().size(), 2u);
}

// A poll (a give-way scope on another thread) waits for its late reply when the window needs the channel:
// the poll gives way, but its reply is on its way all the same. It is dropped when it comes, and every
// exchange of the window gets its own reply, however late the device answers within its time-out: on the
// receiver a link question answered late is not taken for "not reachable" by the request after it.
TEST_F(ChannelTest, AReplyToAnExchangeThatGaveWayIsDroppedAndEachLaterExchangeGetsItsOwn) {
  const Bytes query = Request(0xAA, 0, 0), power = Request(0x1A, 6, 0), begin = Request(0x01, 0, 0),
              end = Request(0x02, 0, 0), first = Request(0x06, 24, 0, Pattern(24)),
              second = Request(0x06, 24, 24, Pattern(24, 0x50));
  struct Case {
    const char* what;
    bool receiver;
    uint32_t delayMs;
    Bytes poll;
    std::vector<Bytes> window;
  };
  const Case cases[] = {
      {"receiver, a link question gives way to an upload", true, 600, query,
       {query, begin, query, first, second, query, end}},
      {"receiver, a power poll gives way, the device at the edge of its time-out", true, 4500, power,
       {query, begin, first, end}},
      {"receiver, a link question gives way to an upload without questions", true, 2500, query,
       {begin, first, second, end}},
      {"cable, a power poll gives way to an upload", false, 900, power, {begin, first, second, end}},
      {"cable, to the same request", false, 300, power, {power, begin, end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect(c.receiver);
    model_->InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = c.delayMs});
    plat::DebugCapture log;
    clocktest::Call poll([&] {
      CHidCommandChannel::GiveWayScope scope(channel_);
      BYTE reply[64] = {};
      const HidCommandResult result = channel_.Transact(c.poll.data(), 64, reply, 64, nullptr);
      return std::make_pair(result, scope.GaveWay());
    });
    ASSERT_TRUE(WaitUntil([&] { return channel_.LinkDevice().IsReadPending(); }));
    clocktest::Call window([&] {
      channel_.SetWaitlessThread(GetCurrentThreadId());
      std::vector<std::pair<HidCommandResult, Bytes>> replies;
      for (const Bytes& request : c.window) {
        BYTE reply[64] = {};
        const HidCommandResult result = channel_.Transact(request.data(), 64, reply, 64, nullptr);
        replies.emplace_back(result, Bytes(reply, reply + 64));
      }
      return replies;
    });
    ASSERT_TRUE(window.EndsAsTimePasses(c.delayMs / 10));
    channel_.SetWaitlessThread(0);
    EXPECT_EQ(poll.Result(), std::make_pair(HID_CMD_NO_REPLY, true));
    const auto replies = window.Result();
    ASSERT_EQ(replies.size(), c.window.size());
    for (size_t i = 0; i < replies.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(replies[i].first, HID_CMD_OK);
      // The reply answers its own request: command, length and offset.
      EXPECT_EQ(Slice(replies[i].second, 3, 4), Slice(c.window[i], 3, 4));
    }
    // The poll's request and each of the window's, once; nothing is left owed.
    ASSERT_EQ(Sent().size(), 1 + c.window.size());
    EXPECT_EQ(Sent()[0], c.poll);
    EXPECT_EQ(channel_.OwedReplyCount(), 0u);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a late reply to an earlier request is dropped"), 1);
    channel_.CloseDevices();
  }
}

// An exchange takes only the reply that echoes its own request's command, length and offset, here the
// second chunk of a key-table read on either link. A reply of another length, offset or command is dropped
// with a line and counts as one of the two reads. The first chunk's reply, come after its exchange gave
// up, is dropped without counting while the request is kept, however much later than the exchange's two
// reads it comes; beyond that it is dropped as a stray. Alone, each leaves the exchange without a reply and
// the buffer as it was; followed by the right reply, the exchange takes that one. The receiver's word that
// the device is out of reach ends the exchange as not reachable when it comes, whichever request it echoes
// (the first chunk's still owed, or another offset): the device is out of reach now. On the cable a 0xAA
// reply is just another stray.
TEST_F(ChannelTest, AnExchangeTakesOnlyTheReplyOfItsOwnRequest) {
  enum class Other { None, Stray, Earlier };
  const std::string unasked = "a reply that answers no request asked is dropped",
                    late = "a late reply to an earlier request is dropped";
  struct Row {
    const char* what;
    Other other;
    uint8_t command = 0x07;    // Stray: its command
    bool otherLength = false;  // Stray: one byte shorter than the chunk asked
    bool otherOffset = false;  // Stray: the first chunk's offset
    int64_t lateBy = 0;        // Earlier: how much later than its exchange's two reads its reply comes
    bool kept = true;          // Earlier: the request is still kept when its reply comes
    bool outOfReach = false;   // Earlier, through the receiver: its reply is the word that the device is out of reach
  };
  for (bool receiver : {false, true}) {
    const DWORD timeout = receiver ? CHidCommandChannel::kReceiverTimeoutMs : CHidCommandChannel::kCableTimeoutMs;
    const int64_t keep = OwedReplies::KeepMs(timeout);
    const Row rows[] = {
        {"its own reply", Other::None},
        {"another length", Other::Stray, 0x07, true},
        {"another offset", Other::Stray, 0x07, false, true},
        {"another command", Other::Stray, 0x7F},
        {"the out-of-reach word for another offset", Other::Stray, 0xAA, false, true},
        {"the first chunk's, half a time-out late", Other::Earlier, 0, false, false, timeout / 2},
        {"the first chunk's, at the end of its keep", Other::Earlier, 0, false, false, keep - 2 * timeout},
        {"the first chunk's, after its keep", Other::Earlier, 0, false, false, keep - 2 * timeout + timeout / 2,
         false},
        {"the out-of-reach word for the first chunk, half a time-out late", Other::Earlier, 0, false, false,
         timeout / 2, true, true},
    };
    const uint8_t chunk = receiver ? 24 : 56;
    const Bytes table = Pattern(2 * chunk);
    const Bytes first = Request(0x07, chunk, 0), asked = Request(0x07, chunk, chunk);
    for (const Row& row : rows) {
      if (row.outOfReach && !receiver) continue;
      for (bool followed : {false, true}) {
        if (row.other == Other::None && !followed) continue;
        SCOPED_TRACE(std::string(receiver ? "receiver, " : "cable, ") + row.what +
                     (followed ? ", then the right reply" : ", alone"));
        Connect(receiver);
        ASSERT_TRUE(model_->Engine().SetKeyTable(table));
        BYTE reply[64];
        for (int i = 0; i < 64; ++i) reply[i] = static_cast<BYTE>(0xA0 + i);
        BYTE before[64];
        memcpy(before, reply, sizeof reply);

        if (row.other == Other::Earlier) {
          // The first chunk's exchange gives up after its two reads; its reply comes lateBy after that,
          // a quarter of a time-out into the exchange of the second chunk, whose own reply (if any) comes a
          // quarter later.
          const uint64_t start = plat::ClockNowMs();
          if (row.outOfReach) model_->SetLinkDownFor(1);
          model_->InjectFault({.kind = devsim::FaultKind::LateReply,
                               .command = 0x07,
                               .delayMs = static_cast<uint32_t>(2 * timeout + row.lateBy)});
          BYTE firstReply[64] = {};
          clocktest::Call gaveUp([&] { return channel_.Transact(first.data(), 64, firstReply, 64, nullptr); });
          ASSERT_TRUE(gaveUp.EndsAsTimePasses(timeout / 4));
          EXPECT_EQ(gaveUp.Result(), HID_CMD_NO_REPLY);
          ASSERT_FALSE(model_->Replies().empty());
          EXPECT_EQ(model_->Replies()[0][3], row.outOfReach ? 0xAA : 0x07);
          const uint64_t askAt = start + 2 * timeout + static_cast<uint64_t>(row.lateBy) - timeout / 4;
          ASSERT_TRUE(clocktest::Advance(askAt - plat::ClockNowMs(), timeout / 4));
          if (followed)
            model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = 0x07, .delayMs = timeout / 2});
          else
            model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x07});
        } else if (row.other == Other::Stray) {
          model_->InjectFault({.kind = devsim::FaultKind::StrayReply,
                               .command = 0x07,
                               .strayCommand = row.command,
                               .strayLength = row.otherLength ? chunk - 1 : -1,
                               .strayOffset = row.otherOffset ? 0 : -1,
                               .dropReply = !followed});
        }
        plat::DebugCapture log;
        clocktest::Call exchange([&] { return channel_.Transact(asked.data(), 64, reply, 64, nullptr); });
        ASSERT_TRUE(exchange.EndsAsTimePasses(timeout / 4));
        const Bytes got(reply, reply + 64);
        const bool outOfReach = receiver && (row.outOfReach || (row.other == Other::Stray && row.command == 0xAA));
        if (outOfReach) {
          EXPECT_EQ(exchange.Result(), HID_CMD_NOT_REACHABLE);
          EXPECT_EQ(got[3], 0xAA);
          const auto lines = log.Lines();
          EXPECT_EQ(std::count(lines.begin(), lines.end(), late), 0);
          EXPECT_EQ(std::count(lines.begin(), lines.end(), unasked), 0);
          // The word settles nothing owed: the first chunk's request stays until its time.
          EXPECT_EQ(channel_.OwedReplyCount(), row.outOfReach ? 1u : 0u);
          channel_.CloseDevices();
          continue;
        }
        if (followed) {
          EXPECT_EQ(exchange.Result(), HID_CMD_OK);
          EXPECT_EQ(Slice(got, 3, 4), Slice(asked, 3, 4));
          EXPECT_EQ(Slice(got, 8, chunk), Slice(table, chunk, chunk));
        } else {
          EXPECT_EQ(exchange.Result(), HID_CMD_NO_REPLY);
          EXPECT_EQ(memcmp(reply, before, sizeof reply), 0);
        }
        const bool dropsLate = row.other == Other::Earlier && row.kept;
        const bool dropsUnasked = row.other == Other::Stray || (row.other == Other::Earlier && !row.kept);
        const auto lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), late), dropsLate ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), unasked), dropsUnasked ? 1 : 0);
        // Without its reply, the request asked is owed now; the first chunk's is settled or forgotten.
        EXPECT_EQ(channel_.OwedReplyCount(), followed ? 0u : 1u);
        channel_.CloseDevices();
      }
    }
  }
}

// A reply later than both reads of its exchange is not the answer of a later request either, on the link
// it was asked on; the link's new handle owes nothing of the old one's.
TEST_F(ChannelTest, AReplyLaterThanItsExchangeIsDroppedByTheExchangesAfterIt) {
  Connect(false);
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = 0x05, .delayMs = 2500});
  const Bytes late = Request(0x05, 1, 0), info = Request(0x03, 34, 0), keys = Request(0x07, 56, 0);
  BYTE reply[64] = {};
  clocktest::Call first([&] { return channel_.Transact(late.data(), 64, reply, 64, nullptr); });
  ASSERT_TRUE(first.EndsAsTimePasses(100));
  EXPECT_EQ(first.Result(), HID_CMD_NO_REPLY);
  EXPECT_EQ(channel_.OwedReplyCount(), 1u);
  // The next request is answered before the late reply comes; the one after that meets it.
  EXPECT_EQ(channel_.Transact(info.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(Slice(Bytes(reply, reply + 64), 3, 4), Slice(info, 3, 4));
  ASSERT_TRUE(clocktest::Advance(500, 100));
  EXPECT_EQ(channel_.Transact(keys.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(Slice(Bytes(reply, reply + 64), 3, 4), Slice(keys, 3, 4));
  EXPECT_EQ(channel_.OwedReplyCount(), 0u);

  // Owed on a handle that goes: the new one owes nothing.
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x05});
  clocktest::Call lost([&] { return channel_.Transact(late.data(), 64, reply, 64, nullptr); });
  ASSERT_TRUE(lost.EndsAsTimePasses(100));
  EXPECT_EQ(channel_.OwedReplyCount(), 1u);
  channel_.CloseDevices();
  ASSERT_TRUE(channel_.OpenDevice(model_->CommandPath().c_str(), 2));
  EXPECT_EQ(channel_.OwedReplyCount(), 0u);
}

// A request whose reply never came is known as owed for its own keep, however often a request just like it
// is asked and answered meanwhile (each of those answers may as well have been its reply); then it is
// forgotten, on either link.
TEST_F(ChannelTest, ARequestNeverAnsweredIsForgottenOnItsOwnTimeWhateverIsAnsweredMeanwhile) {
  for (bool receiver : {false, true}) {
    SCOPED_TRACE(receiver ? "receiver" : "cable");
    const DWORD timeout = receiver ? CHidCommandChannel::kReceiverTimeoutMs : CHidCommandChannel::kCableTimeoutMs;
    const uint64_t keep = OwedReplies::KeepMs(timeout);
    const uint8_t chunk = receiver ? 24 : 56;
    const Bytes write = Request(0x06, chunk, 0, Pattern(chunk));
    Connect(receiver);
    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x06});
    BYTE reply[64] = {};
    const uint64_t lostAt = plat::ClockNowMs();
    clocktest::Call lost([&] { return channel_.Transact(write.data(), 64, reply, 64, nullptr); });
    ASSERT_TRUE(lost.EndsAsTimePasses(timeout / 4));
    EXPECT_EQ(lost.Result(), HID_CMD_NO_REPLY);
    EXPECT_EQ(channel_.OwedReplyCount(), 1u);
    for (bool past = false; !past;) {
      ASSERT_TRUE(clocktest::Advance(timeout, timeout / 4));
      past = plat::ClockNowMs() - lostAt > keep;
      EXPECT_EQ(channel_.Transact(write.data(), 64, reply, 64, nullptr), HID_CMD_OK);
      EXPECT_EQ(channel_.OwedReplyCount(), past ? 0u : 1u);
    }
    channel_.CloseDevices();
  }
}

// A give-way's cancel never outlives the exchange it was for: whichever exchange takes the channel after
// it (the scope's next one, which sends nothing, the window's, the light stream's, on either link), none
// fails for a cancel left behind. The scope's exchange is made to give way as the exchange thread's stop
// does it, from a thread that takes no lock, so that the exchange thread's next job takes the channel
// first, then the light stream's and the window's exchanges.
TEST_F(ChannelTest, AGiveWaysCancelIsClearedWhoeverTakesTheChannelNext) {
  auto receiverMouse = devsim::AttachReceiverMouse();
  Connect(false);
  ASSERT_TRUE(channel_.OpenDevice(receiverMouse->CommandPath().c_str(), 6));
  channel_.SetLinkMode(CHidCommandChannel::LINK_KIND_CABLE);
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x1A});
  const Bytes power = Request(0x1A, 6, 0), begin = Request(0x01, 0, 0), light = Request(0x12, 24, 0, Pattern(24));
  clocktest::Call poll([&] {
    BYTE reply[64] = {};
    HidCommandResult cut, next;
    {
      CHidCommandChannel::GiveWayScope scope(channel_);
      cut = channel_.Transact(power.data(), 64, reply, 64, nullptr);
    }
    // The exchange thread's next job, while the give-way is still asked: it takes the I/O lock first and
    // gives way before it sends anything.
    CHidCommandChannel::GiveWayScope scope(channel_);
    next = channel_.Transact(begin.data(), 64, reply, 64, nullptr);
    EXPECT_TRUE(scope.GaveWay());
    return std::make_pair(cut, next);
  });
  ASSERT_TRUE(WaitUntil([&] { return channel_.CableDevice().IsReadPending(); }));
  {
    CHidCommandChannel::GiveWayRequest stop(channel_);
    ASSERT_TRUE(poll.Ends());
  }
  EXPECT_EQ(poll.Result(), std::make_pair(HID_CMD_NO_REPLY, HID_CMD_NO_REPLY));
  ASSERT_EQ(Sent().size(), 1u);
  BYTE reply[64] = {};
  EXPECT_EQ(channel_.TransactCrc(light.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  channel_.SetLinkMode(CHidCommandChannel::LINK_KIND_RECEIVER);
  EXPECT_EQ(channel_.Transact(begin.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  channel_.SetLinkMode(CHidCommandChannel::LINK_KIND_CABLE);
  EXPECT_EQ(channel_.Transact(begin.data(), 64, reply, 64, nullptr), HID_CMD_OK);
  EXPECT_EQ(Sent().size(), 3u);  // the stream's chunk and 0x01 on the cable
  EXPECT_EQ(receiverMouse->Commands().size(), 1u);
  channel_.CloseDevices();
}

TEST_F(ChannelTest, CloseDevicesReleasesARunningExchange) {
  Connect(true);
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x05});
  BYTE buffer[8];
  clocktest::Call read([&] { return channel_.ReadConfig(buffer, 1, 0); });
  ASSERT_TRUE(WaitUntil([&] { return channel_.ReceiverDevice().IsReadPending(); }));
  channel_.CloseDevices();  // no clock moved: the exchange ends because it is released
  ASSERT_TRUE(read.Ends());
  EXPECT_EQ(read.Result(), HID_CMD_NO_REPLY);
  EXPECT_FALSE(channel_.IsOpen());
  EXPECT_FALSE(channel_.IsBusy());
}

}  // namespace
