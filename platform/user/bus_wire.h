// The bus wire: one request and one reply per connection, each a 4-byte little-endian length and a
// JSON object. A request that carries a copy-data block may carry its bytes in binary after the JSON
// text: the text, a NUL (which no JSON text holds), then the bytes. Peers are the user's own processes
// (checked by SO_PEERCRED).
#pragma once
#include <json/json.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::user {

// The largest frame: a reply (a control tree of tens of thousands of rows).
inline constexpr uint32_t kMaxFrameBytes = 16u << 20;
// Arrays and objects inside each other: enough for the deepest control tree of a window; a deeper
// frame is refused before it is parsed.
inline constexpr int kMaxFrameNesting = 128;
// The largest copy-data block that crosses (the programs' blocks are a few kB at most).
inline constexpr uint32_t kMaxCopyDataBytes = 64u << 10;
// The largest request a process takes: a copy-data block in hex with room for the other members (a
// block in binary takes half as much).
// A frame claiming more is refused at its header.
inline constexpr uint32_t kMaxRequestFrameBytes = 2 * kMaxCopyDataBytes + (16u << 10);
// The elements (members, array elements, containers) a request may hold: every member a request
// knows, twice over. Parsing costs many times the bytes of a frame of small elements, so a frame of
// more is refused before it is parsed.
inline constexpr int kMaxRequestItems = 128;

// What a reply may hold, by the request it answers; a larger one is refused before it is parsed.
struct ReplyBounds {
  uint32_t bytes = kMaxFrameBytes;
  int items = -1;  // no bound
};
// A window list: at most this many windows of a process, each record with its title.
inline constexpr int kMaxListedWindows = 1024;
inline constexpr ReplyBounds kWindowListBounds{kMaxListedWindows * 1024u, kMaxListedWindows * 32 + 16};
// The short answer of a message, a broadcast or a system event.
inline constexpr ReplyBounds kShortReplyBounds{4096, 32};

std::string BusSocketPath(pid_t pid);
// pids of the processes whose sockets are in the desktop directory (this one excluded); nothing when
// the directory cannot be listed (no descriptor to be had, errno kept).
std::optional<std::vector<pid_t>> ListBusPeers();
// The same, a directory that cannot be listed counting as no peers (logged once while it lasts).
std::vector<pid_t> BusPeers();

// One round trip to process pid. Returns false on a missing, dead, silent or foreign peer (a socket
// that refuses connections is removed). timeoutMs < 0 waits without limit; cancel (when given) is
// polled. The reply is a JSON object; its members are still to be checked (BusFields).
// A reply past `bounds` is refused (logged once) without being parsed.
// A non-empty block goes after the request's JSON text in binary (RequestBody).
// A connect into a full backlog is tried again until `connectBy` at the latest (a send's own time-out,
// counted from its call), within the connect's patience.
bool BusRequest(pid_t pid, const Json::Value& request, Json::Value* reply, int timeoutMs,
                const std::atomic<bool>* cancel = nullptr, const ReplyBounds& bounds = {},
                std::string_view block = {},
                std::chrono::steady_clock::time_point connectBy = std::chrono::steady_clock::time_point::max());
// The same round trip to each of `peers` side by side, all on this thread: their connections are
// polled together, so that however many never answer, each peer is asked within timeoutMs (< 0: without
// limit). Entry i is the reply of peers[i], or nullopt. At most AsksAtOnce() connections are open at a
// time; past that room, a connection unanswered after its turn makes way for the next peer, the turn
// being short enough that the last peer asked still has half of timeoutMs.
std::vector<std::optional<Json::Value>> BusRequestAll(const std::vector<pid_t>& peers, const Json::Value& request,
                                                      int timeoutMs, const ReplyBounds& bounds = {});
// The connections one question to every process (or the delivery of posted messages) keeps open at
// once: kMaxAsksAtOnce, or a quarter of the process's descriptors when it has fewer than four times that.
inline constexpr size_t kMaxAsksAtOnce = 256;
size_t AsksAtOnce();
// A whole reply frame of the peer, or one refused at its header (tooLarge): parsed when it is within the
// bounds, else refused in one line (its elements are never looked at).
bool TakePeerReply(pid_t pid, const std::string& body, bool tooLarge, const ReplyBounds& bounds, Json::Value* reply);

// The frame of a body: its length (4 bytes, little-endian), then the body.
std::string Framed(const std::string& body);
// A request's body: its JSON text, and the bytes of its copy-data block in binary after it, when given.
std::string RequestBody(const std::string& json, std::string_view block);
// Where the JSON text of a request's body ends: at the NUL before a block in binary, or at its end.
size_t RequestJsonEnd(const std::string& body);
// beforeLastByte (when given) runs once all of the frame but its last byte is written: the reader
// cannot have the whole frame before it.
bool WriteFrame(int fd, const std::string& body, int timeoutMs, const std::function<void()>& beforeLastByte = {});
// The body grows as its bytes arrive: a length header alone costs the reader nothing. A header
// claiming more than maxBytes fails at once (*tooLarge set when given).
bool ReadFrame(int fd, std::string* body, int timeoutMs, const std::atomic<bool>* cancel = nullptr,
               uint32_t maxBytes = kMaxFrameBytes, bool* tooLarge = nullptr);

// True when the process at the other end of a connected socket runs as this user; its process id in *pid.
bool PeerIsThisUser(int fd, pid_t* pid = nullptr);

std::string ToJson(const Json::Value& v);
// A JSON object nested at most kMaxFrameNesting deep, of at most maxItems elements (JsonItems; < 0:
// any number); false for anything else. Never throws.
bool FromJson(const std::string& text, Json::Value* v, int maxItems = -1);
// The deepest nesting of arrays and objects in the text (strings skipped), counted up to limit + 1.
int JsonNesting(const std::string& text, int limit);
// The elements of the text: its containers and the separators between members and values (strings
// skipped), counted up to limit + 1. What parsing the text costs grows with it.
int JsonItems(const std::string& text, int limit);

// A copy-data block in hex inside the JSON, the form that a peer writing its frames by hand may send.
bool HexDecode(const std::string& hex, std::vector<uint8_t>* out);

}  // namespace plat::user
