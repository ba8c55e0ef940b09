// The bus wire: one request and one reply per connection, each a 4-byte little-endian length and a
// JSON object. Peers are the user's own processes (checked by SO_PEERCRED).
#pragma once
#include <json/json.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace plat::user {

inline constexpr uint32_t kMaxFrameBytes = 16u << 20;
// Arrays and objects inside each other: enough for the deepest control tree of a window; a deeper
// frame is refused before it is parsed.
inline constexpr int kMaxFrameNesting = 128;

std::string BusSocketPath(pid_t pid);
// pids of the processes whose sockets are in the desktop directory (this one excluded).
std::vector<pid_t> BusPeers();

// One round trip to process pid. Returns false on a missing, dead, silent or foreign peer (a socket
// that refuses connections is removed). timeoutMs < 0 waits without limit; cancel (when given) is
// polled. The reply is a JSON object; its members are still to be checked (BusFields).
bool BusRequest(pid_t pid, const Json::Value& request, Json::Value* reply, int timeoutMs,
                const std::atomic<bool>* cancel = nullptr);

bool WriteFrame(int fd, const std::string& body, int timeoutMs);
// The body grows as its bytes arrive: a length header alone costs the reader nothing.
bool ReadFrame(int fd, std::string* body, int timeoutMs, const std::atomic<bool>* cancel = nullptr);

// True when the process at the other end of a connected socket runs as this user; its process id in *pid.
bool PeerIsThisUser(int fd, pid_t* pid = nullptr);

std::string ToJson(const Json::Value& v);
// A JSON object nested at most kMaxFrameNesting deep; false for anything else. Never throws.
bool FromJson(const std::string& text, Json::Value* v);
// The deepest nesting of arrays and objects in the text (strings skipped), counted up to limit + 1.
int JsonNesting(const std::string& text, int limit);

std::string HexEncode(const uint8_t* data, size_t size);
bool HexDecode(const std::string& hex, std::vector<uint8_t>* out);

}  // namespace plat::user
