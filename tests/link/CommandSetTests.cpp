#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "DeviceBlocks.h"
#include "HidCommandChannel.h"
#include "LinkTestSupport.h"
#include "devsim/devsim.h"

using namespace linktest;

namespace {

const Bytes D = Pattern(128);

// The light stream through the receiver carries the CRC of bytes 3-31 instead of the checksum.
Bytes WithCrc(Bytes report) {
  uint16_t crc = devsim::Crc16Modbus(report.data() + 3, 29);
  report[1] = static_cast<uint8_t>(crc & 0xFF);
  report[2] = static_cast<uint8_t>(crc >> 8);
  return report;
}

class CommandSetTest : public testing::Test {
 protected:
  void Connect(bool receiver) {
    model_ = receiver ? devsim::AttachReceiverMouse() : devsim::AttachWiredMouse();
    model_->State().SetMacroSpace(4);
    ASSERT_TRUE(channel_.OpenDevice(model_->CommandPath().c_str(), receiver ? 6 : 2));
    model_->ClearCapture();
  }
  std::vector<Bytes> Sent() const { return model_->Commands(); }

  plat::ScopedVirtualClock clock_;
  std::unique_ptr<devsim::MouseModel> model_;
  CHidCommandChannel channel_;
};

struct BuilderCase {
  const char* name;
  bool receiver;
  std::function<int(CHidCommandChannel&)> call;
  std::vector<Bytes> expected;
};

TEST_F(CommandSetTest, BytesOnTheWireForEveryLinkAndLength) {
  static BYTE readBuffer[600];
  const std::vector<BuilderCase> cases = {
      // The settings block of 34 bytes at base 66: one report on the cable ...
      {"WriteConfig 34 at 66, cable", false, [](auto& c) { return c.WriteConfig(D.data(), 34, 66); },
       {Request(0x06, 34, 66, Slice(D, 0, 34))}},
      // ... two on the receiver; the second carries D10..D23 of the first behind its own ten bytes.
      {"WriteConfig 34 at 66, receiver", true, [](auto& c) { return c.WriteConfig(D.data(), 34, 66); },
       {Request(0x06, 0x18, 0x42, Slice(D, 0, 24)),
        Request(0x06, 0x0A, 0x5A, Concat({Slice(D, 24, 10), Slice(D, 10, 14)}))}},
      {"WriteMacroData 56, cable", false, [](auto& c) { return c.WriteMacroData(D.data(), 56); },
       {Request(0x15, 56, 0, Slice(D, 0, 56))}},
      {"WriteKeyTable 57, cable", false,
       [](auto& c) {
         c.SetTableSize(57);
         return c.WriteKeyTable(D.data(), 0);
       },
       {Request(0x09, 56, 0, Slice(D, 0, 56)), Request(0x09, 1, 56, Concat({Slice(D, 56, 1), Slice(D, 1, 55)}))}},
      {"WriteKeyTable 33, receiver", true,
       [](auto& c) {
         c.SetTableSize(33);
         return c.WriteKeyTable(D.data(), 0);
       },
       {Request(0x09, 24, 0, Slice(D, 0, 24)), Request(0x09, 9, 24, Concat({Slice(D, 24, 9), Slice(D, 9, 15)}))}},
      {"WriteKeyTableAlt 30, cable", false,
       [](auto& c) {
         c.SetTableSize(30);
         return c.WriteKeyTableAlt(D.data(), 0);
       },
       {Request(0x27, 30, 0, Slice(D, 0, 30))}},
      // The shoot data keeps 56-byte chunks through the receiver.
      {"WriteShootData 100, receiver", true, [](auto& c) { return c.WriteShootData(D.data(), 100); },
       {Request(0x17, 56, 0, Slice(D, 0, 56)), Request(0x17, 44, 56, Concat({Slice(D, 56, 44), Slice(D, 44, 12)}))}},
      {"ReadKeyTable 0 bytes", false,
       [](auto& c) {
         c.SetTableSize(0);
         return c.ReadKeyTable(readBuffer);
       },
       {}},
      {"ReadKeyTableAlt 330 -> 110, cable", false,
       [](auto& c) {
         c.SetTableSize(330);
         return c.ReadKeyTableAlt(readBuffer);
       },
       {Request(0x1B, 56, 0), Request(0x1B, 54, 56)}},
      {"ReadKeyTable 60, receiver", true,
       [](auto& c) {
         c.SetTableSize(60);
         return c.ReadKeyTable(readBuffer);
       },
       {Request(0x07, 24, 0), Request(0x07, 24, 24), Request(0x07, 12, 48)}},
      {"ReadDeviceInfo, cable", false, [](auto& c) { return c.ReadDeviceInfo(readBuffer); },
       {Request(0x03, 34, 0)}},
      {"ReadDeviceInfo, receiver", true, [](auto& c) { return c.ReadDeviceInfo(readBuffer); },
       {Request(0x03, 24, 0), Request(0x03, 10, 24)}},
      {"ReadConfig 96 at 128, receiver", true, [](auto& c) { return c.ReadConfig(readBuffer, 96, 128); },
       {Request(0x05, 24, 128), Request(0x05, 24, 152), Request(0x05, 24, 176), Request(0x05, 24, 200)}},
      {"WriteProfileColors bank 2, cable", false,
       [](auto& c) { return c.WriteProfileColors(D.data(), 30, 2, 100); }, {Request(0x0B, 30, 200, Slice(D, 0, 30))}},
      {"ReadProfileColors bank 1, receiver", true, [](auto& c) { return c.ReadProfileColors(readBuffer, 30, 1, 600); },
       {Request(0x0A, 24, 600), Request(0x0A, 6, 624)}},
      {"StreamLightFrame 48, receiver", true, [](auto& c) { return c.StreamLightFrame(D.data(), 48); },
       {WithCrc(Request(0x12, 24, 0, Slice(D, 0, 24))), WithCrc(Request(0x12, 24, 24, Slice(D, 24, 24)))}},
      {"StreamLightFrame 45, cable", false, [](auto& c) { return c.StreamLightFrame(D.data(), 45); },
       {Request(0x12, 45, 0, Slice(D, 0, 45))}},
      {"ReadPowerStatus", true, [](auto& c) { return c.ReadPowerStatus(readBuffer, 6, 0); }, {Request(0x1A, 6, 0)}},
      {"BeginSession", false, [](auto& c) { return c.BeginSession(); }, {Request(0x01, 0, 0)}},
      {"EnterHostLightMode", true, [](auto& c) { return c.EnterHostLightMode(); }, {Request(0x1C, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.receiver);
    EXPECT_EQ(c.call(channel_), HID_CMD_OK);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), c.expected.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], c.expected[i]) << "report " << i;
    channel_.CloseDevices();
  }
}

TEST_F(CommandSetTest, WritesLandInTheDeviceAndReadsComeBack) {
  Connect(true);
  ASSERT_EQ(channel_.WriteConfig(D.data(), 34, 66), HID_CMD_OK);
  EXPECT_EQ(Slice(model_->State().AreaBytes(devsim::Area::Config), 66, 34), Slice(D, 0, 34));
  BYTE back[34] = {};
  ASSERT_EQ(channel_.ReadConfig(back, 34, 66), HID_CMD_OK);
  EXPECT_EQ(Bytes(back, back + 34), Slice(D, 0, 34));

  channel_.SetTableSize(330);
  BYTE codes[200];
  memset(codes, 0xCC, sizeof(codes));
  ASSERT_EQ(channel_.ReadKeyTableAlt(codes), HID_CMD_OK);
  EXPECT_EQ(Bytes(codes, codes + 110), Slice(model_->State().AreaBytes(devsim::Area::KeyCodes), 0, 110));
  EXPECT_EQ(codes[110], 0xCC);

  BYTE info[DeviceInfoBlock::kSize] = {};
  ASSERT_EQ(channel_.ReadDeviceInfo(info), HID_CMD_OK);
  DeviceInfoBlock block;
  memcpy(block.bytes, info, sizeof(info));
  EXPECT_EQ(Bytes(info, info + 34), model_->State().AreaBytes(devsim::Area::DeviceInfo));
  EXPECT_EQ(block.KeyCount(), 11);
  EXPECT_EQ(block.KeyTableSize(), 33);
  EXPECT_EQ(block.MacroSpaceBytes(), 4u * 128);

  model_->SetBattery(87, 1);
  PowerStatusBlock power;
  ASSERT_EQ(channel_.ReadPowerStatus(reinterpret_cast<BYTE*>(&power), PowerStatusBlock::kSize, 0), HID_CMD_OK);
  EXPECT_EQ(power.battery, 87);
  EXPECT_EQ(power.chargeState, 1);
}

TEST_F(CommandSetTest, ReadPowerStatusCopiesAtMost56Bytes) {
  Connect(false);
  BYTE buffer[256];
  memset(buffer, 0xCC, sizeof(buffer));
  // The device refuses the length; the status is not looked at, and no more than a payload is copied.
  EXPECT_EQ(channel_.ReadPowerStatus(buffer, 200, 0), HID_CMD_OK);
  EXPECT_EQ(buffer[56], 0xCC);
  EXPECT_EQ(buffer[255], 0xCC);
}

TEST_F(CommandSetTest, StatusOnTheSecondChunkOfARead) {
  for (auto [kind, code] : {std::pair{devsim::FaultKind::StatusFE, HID_CMD_STATUS_FE},
                            std::pair{devsim::FaultKind::StatusFF, HID_CMD_STATUS_FF}}) {
    Connect(false);
    model_->State().SetAreaBytes(devsim::Area::Config, 0, Slice(D, 0, 100));
    model_->InjectFault({.kind = kind, .command = 0x05, .skip = 1});
    BYTE buffer[120];
    memset(buffer, 0xCC, sizeof(buffer));
    EXPECT_EQ(channel_.ReadConfig(buffer, 100, 0), code);
    EXPECT_EQ(Bytes(buffer, buffer + 56), Slice(D, 0, 56));  // the first chunk stays
    EXPECT_EQ(buffer[56], 0xCC);
    EXPECT_EQ(Sent().size(), 2u);
    channel_.CloseDevices();
  }
}

// A read of three chunks whose first chunk is answered later than both reads of its exchange (2.5 time-outs
// late: 2.5 s on the cable, 12.5 s through the receiver), read again a moment later while a later chunk of
// the new read is slow: the late reply comes while that chunk waits, or between the reads, or into the read
// after. Wherever it comes, no chunk takes another's bytes: the read that gave up copied nothing, and each
// read after it brings the device's bytes in their places, with no request left owed.
TEST_F(CommandSetTest, AChunksLateReplyNeverLandsInAnotherChunksPlace) {
  for (bool receiver : {false, true}) {
    const uint32_t timeout = receiver ? CHidCommandChannel::kReceiverTimeoutMs : CHidCommandChannel::kCableTimeoutMs;
    const uint32_t quarter = timeout / 4;
    const size_t chunk = receiver ? 24 : 56, total = 3 * chunk;
    const Bytes area = Pattern(total, 0x21);
    for (uint32_t gap : {0u, 1u, 2u, 3u}) {  // quarters of a time-out between the read that gave up and the next
      for (int slowChunk : {1, 2}) {
        for (uint32_t slow : {1u, 3u}) {  // how late the slow chunk's reply comes, in quarters
          SCOPED_TRACE(std::string(receiver ? "receiver" : "cable") + ", gap " + std::to_string(gap) +
                       "/4, chunk " + std::to_string(slowChunk) + " " + std::to_string(slow) + "/4 late");
          Connect(receiver);
          ASSERT_TRUE(model_->State().SetAreaBytes(devsim::Area::Config, 0, area));
          model_->InjectFault({.kind = devsim::FaultKind::LateReply, .command = 0x05, .delayMs = 10 * quarter});
          model_->InjectFault(
              {.kind = devsim::FaultKind::LateReply, .command = 0x05, .skip = 1 + slowChunk, .delayMs = slow * quarter});
          BYTE buffer[3 * 56];
          auto read = [&] { return channel_.ReadConfig(buffer, static_cast<int>(total), 0); };
          memset(buffer, 0xCC, sizeof buffer);
          clocktest::Call gaveUp(read);
          ASSERT_TRUE(gaveUp.EndsAsTimePasses(quarter));
          EXPECT_EQ(gaveUp.Result(), HID_CMD_NO_REPLY);
          EXPECT_EQ(Bytes(buffer, buffer + total), Bytes(total, 0xCC));
          ASSERT_TRUE(clocktest::Advance(gap * quarter, quarter));
          // The read after, and one more once the late reply has surely come.
          for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again);
            memset(buffer, 0xCC, sizeof buffer);
            clocktest::Call next(read);
            ASSERT_TRUE(next.EndsAsTimePasses(quarter));
            EXPECT_EQ(next.Result(), HID_CMD_OK);
            EXPECT_EQ(Bytes(buffer, buffer + total), area);
            ASSERT_TRUE(clocktest::Advance(timeout, quarter));
          }
          EXPECT_EQ(channel_.OwedReplyCount(), 0u);
          channel_.CloseDevices();
        }
      }
    }
  }
}

// Through the receiver, its word that the mouse is out of reach ends a settings write or a light frame at
// once as not reachable, on the first chunk: whatever length and offset the word carries, and whatever the
// link still owes: the lost reply of the same request (asked and answered again since, or not), or a link
// question's. Nothing owed takes the word, and the word settles nothing owed.
TEST_F(CommandSetTest, TheOutOfReachWordEndsTheExchangeAtOnceWhateverItEchoesAndWhateverIsOwed) {
  const uint32_t quarter = CHidCommandChannel::kReceiverTimeoutMs / 4;
  const struct {
    const char* what;
    uint8_t command;
    std::function<int(CHidCommandChannel&)> call;
  } exchanges[] = {
      {"settings write", 0x06, [](CHidCommandChannel& c) { return c.WriteConfig(D.data(), 96, 0); }},
      {"light frame", 0x12, [](CHidCommandChannel& c) { return c.StreamLightFrame(D.data(), 48); }},
  };
  const struct {
    const char* what;
    int length, offset;  // -1: the request's
  } words[] = {{"echoing the request", -1, -1}, {"of zeros", 0, 0},          {"of another length", 23, -1},
               {"of another offset", -1, 0x1234}, {"of all ones", 0xFF, 0xFFFF}};
  enum class Owed { Nothing, LostReply, LostReplyAnsweredSince, LostLinkQuestion };
  const struct {
    const char* what;
    Owed owed;
  } states[] = {{"nothing owed", Owed::Nothing},
                {"its first chunk's reply lost", Owed::LostReply},
                {"its first chunk's reply lost, the same asked and answered since", Owed::LostReplyAnsweredSince},
                {"a link question's reply lost", Owed::LostLinkQuestion}};
  for (const auto& exchange : exchanges) {
    for (const auto& state : states) {
      for (const auto& word : words) {
        SCOPED_TRACE(std::string(exchange.what) + ", " + state.what + ", the word " + word.what);
        Connect(true);
        model_->SetOutOfReachWord(word.length, word.offset);
        if (state.owed != Owed::Nothing) {
          const bool question = state.owed == Owed::LostLinkQuestion;
          model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = question ? 0xAA : exchange.command});
          clocktest::Call lost([&] { return question ? int{channel_.QueryLinkOnline()} : exchange.call(channel_); });
          ASSERT_TRUE(lost.EndsAsTimePasses(quarter));
          EXPECT_EQ(lost.Result(), question ? int{false} : HID_CMD_NO_REPLY);
        }
        if (state.owed == Owed::LostReplyAnsweredSince) {
          for (int again = 0; again < 3; ++again) EXPECT_EQ(exchange.call(channel_), HID_CMD_OK);
        }
        const size_t owed = channel_.OwedReplyCount();
        EXPECT_EQ(owed, state.owed == Owed::Nothing ? 0u : 1u);

        model_->InjectFault({.kind = devsim::FaultKind::LinkDown, .command = exchange.command});
        model_->ClearCapture();
        clocktest::Call refused([&] { return exchange.call(channel_); });
        const bool atOnce = refused.EndedByNow();  // the clock stands still: no read waits out its time
        ASSERT_TRUE(refused.EndsAsTimePasses(quarter));
        EXPECT_TRUE(atOnce);
        EXPECT_EQ(refused.Result(), HID_CMD_NOT_REACHABLE);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0][3], exchange.command);
        ASSERT_EQ(model_->Replies().size(), 1u);
        EXPECT_EQ(model_->Replies()[0][3], 0xAA);
        EXPECT_EQ(channel_.OwedReplyCount(), owed);
        channel_.CloseDevices();
      }
    }
  }
}

TEST_F(CommandSetTest, FailingChunkEndsAWrite) {
  Connect(true);
  model_->InjectFault({.kind = devsim::FaultKind::StatusFF, .command = 0x15, .skip = 1});
  EXPECT_EQ(channel_.WriteMacroData(D.data(), 72), HID_CMD_STATUS_FF);
  EXPECT_EQ(Sent().size(), 2u);  // the third chunk is not sent
}

TEST_F(CommandSetTest, DeviceInfoIsCopiedOnlyWhenEveryChunkPassed) {
  Connect(true);
  model_->InjectFault({.kind = devsim::FaultKind::StatusFE, .command = 0x03, .skip = 1});
  BYTE info[34];
  memset(info, 0xCC, sizeof(info));
  EXPECT_EQ(channel_.ReadDeviceInfo(info), HID_CMD_STATUS_FE);
  for (BYTE b : info) EXPECT_EQ(b, 0xCC);
}

TEST_F(CommandSetTest, KeyTableWritesRefuseOtherBanks) {
  Connect(false);
  EXPECT_EQ(channel_.WriteKeyTable(D.data(), 1), HID_CMD_BAD_BANK);
  EXPECT_EQ(channel_.WriteKeyTableAlt(D.data(), -1), HID_CMD_BAD_BANK);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CommandSetTest, EndSessionPausesTenMillisecondsFirst) {
  Connect(false);
  clocktest::Call end([&] { return channel_.EndSession(1); });
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  ASSERT_TRUE(clocktest::Advance(9));
  EXPECT_FALSE(end.EndedByNow());
  EXPECT_TRUE(Sent().empty());
  ASSERT_TRUE(clocktest::Advance(1));
  ASSERT_TRUE(end.Ends());
  EXPECT_EQ(end.Result(), HID_CMD_OK);
  EXPECT_EQ(Sent(), std::vector<Bytes>{Request(0x02, 0, 0)});
}

TEST_F(CommandSetTest, ReceiverQueries) {
  Connect(false);
  EXPECT_TRUE(channel_.QueryLinkOnline());
  EXPECT_TRUE(channel_.QueryReceiverKind());
  EXPECT_TRUE(Sent().empty());  // the cable is never asked

  Connect(true);
  EXPECT_TRUE(channel_.QueryLinkOnline());
  EXPECT_EQ(Sent(), std::vector<Bytes>{Request(0xAA, 0, 0)});
  model_->SetReceiverKind(1);
  EXPECT_TRUE(channel_.QueryReceiverKind());
  model_->SetReceiverKind(2);
  EXPECT_FALSE(channel_.QueryReceiverKind());
  model_->InjectFault({.kind = devsim::FaultKind::StatusFE, .command = 0xAA});
  EXPECT_FALSE(channel_.QueryLinkOnline());
  model_->SetLinkUp(false);
  EXPECT_FALSE(channel_.QueryLinkOnline());
  channel_.CloseDevices();
  EXPECT_FALSE(channel_.QueryLinkOnline());
}

TEST_F(CommandSetTest, LightStreamDropsChunksWhileAnotherExchangeRuns) {
  Connect(true);
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x05});
  BYTE buffer[8];
  clocktest::Call read([&] { return channel_.ReadConfig(buffer, 1, 0); });
  ASSERT_TRUE(WaitUntil([&] { return channel_.ReceiverDevice().IsReadPending(); }));

  plat::DebugCapture log;
  EXPECT_EQ(channel_.StreamLightFrame(D.data(), 48), HID_CMD_OK);
  auto lines = log.Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"放弃灯光数据", "放弃灯光数据"}));
  EXPECT_EQ(Sent().size(), 1u);  // only the 0x05 request

  ASSERT_TRUE(read.EndsAsTimePasses(100, 10000)) << "both reads time out";
  EXPECT_EQ(read.Result(), HID_CMD_NO_REPLY);

  // Once the channel is free the frame goes out again.
  EXPECT_EQ(channel_.StreamLightFrame(D.data(), 48), HID_CMD_OK);
  EXPECT_EQ(Sent().size(), 3u);
}

// Holds one of the channel's locks on a thread of its own until released.
class LockHolder {
 public:
  explicit LockHolder(CRITICAL_SECTION* lock) {
    thread_ = std::thread([this, lock] {
      EnterCriticalSection(lock);
      held_ = true;
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      LeaveCriticalSection(lock);
    });
    EXPECT_TRUE(WaitUntil([this] { return held_.load(); }));
  }
  ~LockHolder() {
    release_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

TEST_F(CommandSetTest, EachBuilderTakesItsOwnLock) {
  enum class Lock { Command, Light, None };
  static BYTE buffer[64];
  const struct {
    const char* name;
    Lock lock;
    std::function<int(CHidCommandChannel&)> call;
  } cases[] = {
      {"BeginSession", Lock::Command, [](auto& c) { return c.BeginSession(); }},
      {"ReadConfig", Lock::Command, [](auto& c) { return c.ReadConfig(buffer, 30, 0); }},
      {"ReadProfileColors", Lock::Command, [](auto& c) { return c.ReadProfileColors(buffer, 30, 0, 64); }},
      {"QueryLinkOnline", Lock::Command, [](auto& c) { return c.QueryLinkOnline() ? 1 : 0; }},
      {"WriteProfileColors", Lock::Light, [](auto& c) { return c.WriteProfileColors(D.data(), 30, 0, 64); }},
      {"StreamLightFrame", Lock::Light, [](auto& c) { return c.StreamLightFrame(D.data(), 30); }},
      {"WriteShootData", Lock::None, [](auto& c) { return c.WriteShootData(D.data(), 30); }},
  };
  Connect(true);
  for (const auto& c : cases) {
    for (Lock held : {Lock::Command, Lock::Light}) {
      SCOPED_TRACE(testing::Message() << c.name << (held == Lock::Command ? " under a held command lock"
                                                                           : " under a held light lock"));
      clocktest::Call<int> run;
      {
        LockHolder holder(held == Lock::Command ? channel_.CommandLock() : channel_.LightLock());
        run = clocktest::Call<int>([&] { return c.call(channel_); });
        if (c.lock == held) {
          // Waits for the lock: nothing goes out while it is held.
          EXPECT_FALSE(run.EndedByNow());
          EXPECT_TRUE(Sent().empty());
        } else {
          EXPECT_TRUE(run.Ends());
        }
      }
      ASSERT_TRUE(run.Ends());
      EXPECT_EQ(run.Result(), HID_CMD_OK);
      model_->ClearCapture();
    }
  }
}

TEST_F(CommandSetTest, LightStreamWithoutAReplyIsNoReplyOnBothLinks) {
  for (bool receiver : {false, true}) {
    SCOPED_TRACE(receiver ? "receiver" : "cable");
    Connect(receiver);
    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x12});
    clocktest::Call stream([&] { return channel_.StreamLightFrame(D.data(), 48); });
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    ASSERT_TRUE(stream.EndsAsTimePasses(100, 10000)) << "both reads time out";
    // Nothing came back: not a receiver that cannot reach the device, nor a reply with a wrong CRC.
    EXPECT_EQ(stream.Result(), HID_CMD_NO_REPLY);
    EXPECT_EQ(Sent().size(), 1u);
    channel_.CloseDevices();
  }
}

TEST_F(CommandSetTest, LightStreamCrcFailureEndsTheFrame) {
  Connect(true);
  model_->InjectFault({.kind = devsim::FaultKind::BadCrc, .command = 0x12, .crcByte = 1});
  EXPECT_EQ(channel_.StreamLightFrame(D.data(), 48), HID_CMD_NOT_REACHABLE);
  EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace
