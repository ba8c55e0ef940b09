// Raw connections to a process's desktop-bus socket, as a hostile peer of the same user opens them: the
// frames it sends are written as they stand, without the bus client's checks.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A connected socket to the bus of process pid, -1 when it does not connect.
inline int ConnectToBus(pid_t pid) {
  std::string path = std::string(getenv("WIN32_DESKTOP_DIR")) + "/bus-" + std::to_string(pid) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A frame of the wire: the body's length (4 bytes, little-endian) and the body.
inline std::string FrameOf(const std::string& body) {
  auto n = static_cast<uint32_t>(body.size());
  std::string frame{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 24)};
  return frame + body;
}

// The header of the largest frame, with nothing after it: a connection that holds the bus's reader.
inline const std::string& LongFrameHeader() {
  static const std::string header("\x00\x00\x00\x01", 4);
  return header;
}
