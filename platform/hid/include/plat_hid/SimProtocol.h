// The wire between the hidsim daemon and the processes that see its devices (and its command line).
// A stream socket of frames: a 32-bit little-endian length, then the frame (a type byte and its fields).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::hid::wire {

enum class Frame : uint8_t {
  // client -> daemon
  HelloBus = 1,      // a process that mirrors the daemon's interfaces; answered by Added... then Synced
  HelloControl = 2,  // the command line
  Sync = 3,          // u32 seq: answered by Synced once every earlier event was sent
  Output = 4,        // u32 seq, u64 key, bytes: answered by Result
  SetFeature = 5,    // u32 seq, u64 key, bytes: Result
  GetFeature = 6,    // u32 seq, u64 key, bytes: Result with the report
  GetInput = 7,      // u32 seq, u64 key, bytes: Result with the report
  Control = 8,       // u32 seq, u32 argc, strings: Result with exit code and text
  HostTry = 9,       // u32 seq, u64 key, u8 HostOperation: Result with the error it fails with (0: it goes on)
  HelloRequests = 10,  // u32 seq, u64 token of the process's bus connection (its Synced): a connection for that
                       // process's requests, whose answers carry what the request sent to its bus connection
                       // (the device's reply), so the requester reads its answer itself; answered by Synced
  // daemon -> client
  Added = 20,        // u64 key, path, u16 vid, u16 pid, u16 version, bytes descriptor, manufacturer, product, serial
  Removed = 21,      // u64 key
  Input = 22,        // u64 key, u32 delayMs, bytes
  Result = 23,       // u32 seq, u32 status, bytes (or text)
  Synced = 24,       // u32 seq; to HelloBus also u64 the connection's token
  Armed = 25,        // u64 key, u32 the host operations that may fail on the interface (after its Added)
  TextPart = 26,     // u32 seq, text: a Control answer too long for one frame comes as parts ahead of its
                     // Result, which carries the last part
};

class Writer {
 public:
  explicit Writer(Frame type) {
    buf_.reserve(96);
    buf_.push_back(static_cast<uint8_t>(type));
  }
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& U64(uint64_t v);
  Writer& Bytes(const std::vector<uint8_t>& v);
  Writer& Str(const std::string& s);
  Writer& WStr(const std::wstring& s);  // as UTF-8
  // Overwrites the 32-bit field at byte offset at (a sequence number put in after the fields).
  Writer& PatchU32(size_t at, uint32_t v);
  const std::vector<uint8_t>& Data() const { return buf_; }

 private:
  std::vector<uint8_t> buf_;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& frame) : buf_(frame) {}
  Frame Type();
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  std::vector<uint8_t> Bytes();
  std::string Str();
  std::wstring WStr();
  bool Ok() const { return ok_; }  // false once a field ran past the end

 private:
  bool Take(size_t n);
  const std::vector<uint8_t>& buf_;
  size_t pos_ = 0;
  bool ok_ = true;
};

inline constexpr uint32_t kMaxFrame = 1u << 20;
// The text of one part of a long Control answer (TextPart), well inside a frame.
inline constexpr size_t kTextPartBytes = 256u << 10;
// The longest Control answer a daemon sends and the command line takes, all parts together.
inline constexpr size_t kMaxAnswerText = 4u << 20;
// Once a frame has begun, the rest of it must arrive within this time.
inline constexpr int kPartialFrameMs = 5000;
// A peer that does not read for this long is given up on.
inline constexpr int kSendTimeoutMs = 5000;

// Frame I/O on a connected socket; false when the peer is gone, the frame is malformed or the time
// is up. ReceiveFrame waits idleMs for a frame to begin (< 0: without limit).
bool SendFrame(int fd, const std::vector<uint8_t>& frame, int timeoutMs = kSendTimeoutMs);
bool ReceiveFrame(int fd, std::vector<uint8_t>& frame, int idleMs = -1);

// Frames as the wire carries them: AppendFrame puts the frame with its length in front at the end of
// out (false, and nothing put, for a frame too long); SendFrames sends such bytes, several frames in
// one write when they are together.
bool AppendFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& frame);
bool SendFrames(int fd, const std::vector<uint8_t>& bytes, int timeoutMs = kSendTimeoutMs);

// Reads the frames of one connection through a buffer of its own: a receive takes whatever has come,
// so the frames that arrived together cost one system call. Next behaves as ReceiveFrame; a reader
// owns its socket's incoming bytes (mix it with no other receive on the socket).
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  bool Next(std::vector<uint8_t>& frame, int idleMs = -1);

  // What the reader has taken from the socket, for another thread that asks whether every byte the peer
  // sent so far has been handed out: a receive marks itself and then counts its bytes.
  struct Intake {
    std::atomic<bool> receiving{false};
    std::atomic<uint64_t> received{0};
  };
  void CountInto(Intake* intake) { intake_ = intake; }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;  // its size is its room; the bytes received are [start_, end_)
  size_t start_ = 0;
  size_t end_ = 0;
  bool drained_ = false;  // the last receive took all there was
  Intake* intake_ = nullptr;
};

// True when the process at the other end of a connected socket runs as this user.
bool PeerIsThisUser(int fd);

// $HIDSIM_SOCKET, else "hidsim.sock" in the desktop directory.
std::string SocketPath();
// Connects to the daemon's socket; -1 when it is not there, nobody listens or the daemon is of
// another user.
int ConnectToDaemon(const std::string& path);

std::string ToUtf8(const std::wstring& s);
std::wstring FromUtf8(const std::string& s);

}  // namespace plat::hid::wire
