// The frames between the hidsim daemon and its peers, read through a buffer: frames that came together,
// a frame that comes in pieces, and what ends a connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "plat_hid/SimProtocol.h"

namespace {

using namespace plat::hid::wire;

std::vector<uint8_t> Framed(std::initializer_list<std::vector<uint8_t>> frames) {
  std::vector<uint8_t> bytes;
  for (const auto& f : frames) AppendFrame(bytes, f);
  return bytes;
}

TEST(FrameReader, ReadsWhatCameTogetherAndWhatCameInPiecesAndStopsAtWhatEndsAConnection) {
  const std::vector<uint8_t> first = {20, 1, 2, 3}, second = {24, 9};
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> pieces;  // written in turn, a little apart
    bool closeAfter;
    int idleMs;
    std::vector<std::vector<uint8_t>> frames;  // read before Next says no
  };
  std::vector<uint8_t> split = Framed({first});
  const Case cases[] = {
      {"two frames in one write", {Framed({first, second})}, true, -1, {first, second}},
      {"a frame in pieces", {{split[0], split[1]}, {split.begin() + 2, split.end()}}, true, -1, {first}},
      {"a frame of no bytes", {{0, 0, 0, 0}}, false, -1, {}},
      {"a length past the limit", {{0, 0, 0x20, 0}}, false, -1, {}},
      {"the peer goes half-way through", {{split.begin(), split.begin() + 5}}, true, -1, {}},
      {"nothing within the idle time", {}, false, 50, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread writer([&] {
      for (const auto& piece : c.pieces) {
        ASSERT_EQ(send(fds[1], piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (c.closeAfter) shutdown(fds[1], SHUT_WR);
    });
    FrameReader reader(fds[0]);
    std::vector<std::vector<uint8_t>> read;
    for (std::vector<uint8_t> frame; reader.Next(frame, c.idleMs);) read.push_back(frame);
    writer.join();
    EXPECT_EQ(read, c.frames);
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
