// Sessions, connections and requests of WinHTTP over libcurl.
//
// A handle is a number that is never given out twice, so a handle closed by one thread cannot name
// another object later. Each request drives its own curl transfer (a multi handle with one easy
// handle) from the calling thread: the request is sent when the connection stands, the body may follow
// through WinHttpWriteData, and the response is handed out as the caller reads it; the transfer pauses
// while more than kInboxLimit bytes wait unread. Redirects are followed as WinHTTP does by default: 301,
// 302, 303, 307 and 308, to http or https only, never from https to http, at most kMaxRedirects.
// The response's headers, redirects and all, come within the receive-response time-out (from the start
// of WinHttpReceiveResponse), and each response's within the header size; both can be set per session
// or request.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../include/plat/text.h"
#include "../include/wincrt.h"
#include "WinHttpInternal.h"

namespace plat::winhttp {

void LogNotice(const std::string& text) {
  std::string line = "[winhttp] " + text + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

constexpr size_t kInboxLimit = 256 * 1024;
constexpr long kPollMs = 50;
constexpr int kMaxRedirects = 10;
constexpr int kDefaultResponseTimeout = 90000;
constexpr DWORD kDefaultMaxHeaderBytes = 64 * 1024;

enum class Kind { Session, Connection, Request };

struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

// The bounds of a response's headers: the time for all of them (0: none) and the size of each response's.
struct HeaderBounds {
  int responseTimeout = kDefaultResponseTimeout;
  DWORD maxBytes = kDefaultMaxHeaderBytes;
};

struct ProxySetting {
  DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring proxy;
  std::wstring bypass;
};

struct Object {
  explicit Object(Kind kind) : kind(kind) {}
  virtual ~Object() = default;
  const Kind kind;
  // Set by WinHttpCloseHandle, possibly from another thread than the one using the handle.
  std::atomic<bool> closed{false};
  virtual void WakeUp() {}
};

// The fields of sessions and connections are set by the thread that owns the handle; a request copies
// what it needs when it is opened.
struct Session : Object {
  Session() : Object(Kind::Session) {}
  bool hasAgent = false;
  std::wstring agent;
  ProxySetting proxy;
  Timeouts timeouts;
  HeaderBounds headerBounds;
};

struct Connection : Object {
  Connection() : Object(Kind::Connection) {}
  std::shared_ptr<Session> session;
  std::wstring host;
  INTERNET_PORT port = 0;
  Timeouts timeouts;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request : Object {
  Request() : Object(Kind::Request) {}
  ~Request() override {
    if (multi && easy && added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }
  void WakeUp() override { curl_multi_wakeup(multi); }

  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string target;  // escaped path and query
  std::string url;     // where the transfer now goes (after redirects, the last one's target)
  int redirects = 0;
  bool secure = false;
  bool refresh = false;
  bool http10 = false;
  std::vector<Header> headers;
  bool hasAgent = false;
  std::wstring agent;
  ProxySetting proxy;
  std::wstring proxyUser, proxyPassword;
  Timeouts timeouts;
  HeaderBounds headerBounds;

  // Made at open and kept until the handle's object goes: WakeUp may use multi from another thread.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  bool added = false;
  curl_slist* headerList = nullptr;

  enum class State { Open, Sent, Received } state = State::Open;
  bool connected = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  uint64_t moved = 0;  // bytes in either direction, to tell a stalled peer

  std::string upload;
  size_t uploadOffset = 0;
  uint64_t uploadTotal = 0;
  bool readPaused = false;

  std::string inbox;
  size_t inboxOffset = 0;
  bool writePaused = false;

  long status = 0;
  std::string statusText;
  std::vector<Header> responseHeaders;
  std::string rawHeaders;
  bool headersComplete = false;
  uint64_t headerBytes = 0;  // of this response (interim ones included)
  bool headersTooLong = false;

  size_t Pending() const { return inbox.size() - inboxOffset; }
};

std::mutex g_handleLock;
std::map<uintptr_t, std::shared_ptr<Object>> g_handles;
uintptr_t g_nextHandle = 0x1000;

HINTERNET Publish(std::shared_ptr<Object> object) {
  std::lock_guard<std::mutex> guard(g_handleLock);
  uintptr_t id = g_nextHandle;
  g_nextHandle += 4;
  g_handles[id] = std::move(object);
  return reinterpret_cast<HINTERNET>(id);
}

template <class T>
std::shared_ptr<T> Lookup(HINTERNET handle, Kind kind) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it != g_handles.end()) object = it->second;
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

const Header* FindHeader(const std::vector<Header>& headers, const std::string& name, size_t index = 0) {
  std::string wanted = Lower(name);
  for (const Header& h : headers)
    if (Lower(h.name) == wanted && index-- == 0) return &h;
  return nullptr;
}

// A decimal number of at most 20 digits, nothing else but surrounding blanks.
bool ParseNumber(const std::string& text, uint64_t& value) {
  std::string t = Trim(text);
  if (t.empty() || t.size() > 19) return false;
  value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// inHeaders: the transfer ended while the response's headers were still coming.
DWORD MapCurlError(CURLcode code, bool inHeaders = false) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY:
      // curl refuses a single header line longer than it holds (CURL_MAX_HTTP_HEADER) with this code:
      // while the headers come, it is a header too long, not a lack of memory.
      return inHeaders ? ERROR_WINHTTP_HEADER_SIZE_OVERFLOW : ERROR_NOT_ENOUGH_MEMORY;
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:  // the same refusal in later versions of curl
      return inHeaders ? ERROR_WINHTTP_HEADER_SIZE_OVERFLOW : ERROR_NOT_ENOUGH_MEMORY;
#endif
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- curl callbacks: run inside curl_multi_perform or curl_easy_pause on the calling thread ----

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Request& r = *static_cast<Request*>(user);
  size_t n = size * count;
  r.moved += n;
  r.headerBytes += n;
  if (r.headerBytes > r.headerBounds.maxBytes) {
    r.headersTooLong = true;
    return 0;  // ends the transfer
  }
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after 1xx) starts its headers again
    r.responseHeaders.clear();
    r.rawHeaders.clear();
    r.status = 0;
    r.statusText.clear();
    size_t space = line.find(' ');
    if (space != std::string::npos) {
      r.status = std::strtol(line.c_str() + space + 1, nullptr, 10);
      size_t text = line.find(' ', space + 1);
      if (text != std::string::npos) r.statusText = Trim(line.substr(text + 1));
    }
    r.rawHeaders += Trim(line) + "\r\n";
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    if (r.status >= 200 || r.status == 0) {
      r.rawHeaders += "\r\n";
      r.headersComplete = true;
    }
    return n;
  }
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    r.responseHeaders.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    r.rawHeaders += Trim(line) + "\r\n";
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Request& r = *static_cast<Request*>(user);
  size_t n = size * count;
  if (r.Pending() >= kInboxLimit) {
    r.writePaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (r.inboxOffset > 0 && r.inboxOffset == r.inbox.size()) {
    r.inbox.clear();
    r.inboxOffset = 0;
  }
  r.inbox.append(data, n);
  r.moved += n;
  return n;
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
  Request& r = *static_cast<Request*>(user);
  size_t room = size * count;
  if (r.uploadOffset >= r.uploadTotal) return 0;
  size_t available = r.upload.size() - r.uploadOffset;
  if (available == 0) {
    r.readPaused = true;
    return CURL_READFUNC_PAUSE;
  }
  size_t n = std::min(room, available);
  memcpy(buffer, r.upload.data() + r.uploadOffset, n);
  r.uploadOffset += n;
  r.moved += n;
  return n;
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Request*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

using Clock = std::chrono::steady_clock;

// Runs the transfer until ready() holds, the transfer ends, the handle is closed, nothing moved for
// timeoutMs (0: only curl's own limits apply) or the time reaches until. Returns 0 or the error to report.
template <class Ready>
DWORD Drive(Request& r, Ready ready, int timeoutMs, Clock::time_point until = Clock::time_point::max()) {
  auto lastMove = Clock::now();
  uint64_t mark = r.moved;
  while (!ready() && !r.done) {
    if (r.closed.load()) return ERROR_WINHTTP_OPERATION_CANCELLED;
    int running = 0;
    if (curl_multi_perform(r.multi, &running) != CURLM_OK) return ERROR_WINHTTP_INTERNAL_ERROR;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(r.multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        r.done = true;
        r.result = message->data.result;
      }
    }
    if (ready() || r.done) break;
    if (r.moved != mark) {
      mark = r.moved;
      lastMove = Clock::now();
    } else if (timeoutMs > 0 &&
               Clock::now() - lastMove >= std::chrono::milliseconds(timeoutMs)) {
      return ERROR_WINHTTP_TIMEOUT;
    }
    const auto now = Clock::now();
    if (now >= until) return ERROR_WINHTTP_TIMEOUT;
    long wait = kPollMs;
    if (until != Clock::time_point::max())
      wait = std::clamp<long>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count(), 1, kPollMs);
    curl_multi_poll(r.multi, nullptr, 0, static_cast<int>(wait), nullptr);
  }
  if (r.closed.load()) return ERROR_WINHTTP_OPERATION_CANCELLED;
  return 0;
}

// "host:port", or the entry of a "scheme=host:port;..." list that fits the request.
std::string ProxyFor(const std::wstring& list, bool secure) {
  std::string text = Utf8(list);
  std::string fallback;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("; ", start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      if (fallback.empty()) fallback = entry;
      continue;
    }
    std::string scheme = Lower(entry.substr(0, eq));
    if (scheme == (secure ? "https" : "http")) return entry.substr(eq + 1);
  }
  return fallback;
}

// WinHTTP's bypass list ("a.example;<local>") in curl's form ("a.example,localhost,127.0.0.1,::1").
std::string NoProxyList(const std::wstring& bypass) {
  std::string text = Utf8(bypass), out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("; ,", start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (Lower(entry) == "<local>") entry = "localhost,127.0.0.1,::1";
    if (!out.empty()) out += ',';
    out += entry;
  }
  return out;
}

// Sets every option of the transfer again, so that a request can be sent a second time (through
// another proxy) after a failed send.
bool Configure(Request& r, const std::string& url) {
  CURL* e = r.easy;
  curl_easy_reset(e);
  if (r.headerList) {
    curl_slist_free_all(r.headerList);
    r.headerList = nullptr;
  }
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, r.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (r.hasAgent) curl_easy_setopt(e, CURLOPT_USERAGENT, Utf8(r.agent).c_str());
  int connectMs = (r.timeouts.resolve > 0 ? r.timeouts.resolve : 0) + (r.timeouts.connect > 0 ? r.timeouts.connect : 0);
  if (connectMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  if (const char* ca = std::getenv("WIN32_TLS_CA_FILE"); ca && *ca) curl_easy_setopt(e, CURLOPT_CAINFO, ca);

  // The system has no proxy of its own here: the default and "no proxy" both go direct.
  std::string proxy;
  if (r.proxy.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy = ProxyFor(r.proxy.proxy, r.secure);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  if (!proxy.empty()) {
    std::string noProxy = NoProxyList(r.proxy.bypass);
    if (!noProxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    if (!r.proxyUser.empty()) curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, Utf8(r.proxyUser).c_str());
    if (!r.proxyPassword.empty()) curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, Utf8(r.proxyPassword).c_str());
  }

  std::string verb = r.verb;
  if (verb == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.uploadTotal));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, OnUpload);
    curl_easy_setopt(e, CURLOPT_READDATA, &r);
    if (verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  // curl writes Content-Length itself (from the body's size); WinHTTP sends no Accept or Expect of its own.
  curl_slist* list = nullptr;
  bool hasAccept = false;
  for (const Header& h : r.headers) {
    std::string name = Lower(h.name);
    if (name == "content-length") continue;
    if (name == "accept") hasAccept = true;
    list = curl_slist_append(list, (h.name + ": " + h.value).c_str());
  }
  if (!hasAccept) list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  if (r.refresh) {
    list = curl_slist_append(list, "Pragma: no-cache");
    list = curl_slist_append(list, "Cache-Control: no-cache");
  }
  r.headerList = list;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &r);
  return true;
}

// (Re)starts the transfer of the request to url, with a fresh response.
bool StartTransfer(Request& r, const std::string& url) {
  if (r.added) {
    curl_multi_remove_handle(r.multi, r.easy);
    r.added = false;
  }
  r.url = url;
  r.connected = r.done = r.readPaused = r.writePaused = r.headersComplete = r.headersTooLong = false;
  r.headerBytes = 0;
  r.result = CURLE_OK;
  r.uploadOffset = 0;
  r.inbox.clear();
  r.inboxOffset = 0;
  r.responseHeaders.clear();
  r.rawHeaders.clear();
  r.status = 0;
  r.statusText.clear();
  Configure(r, url);
  if (curl_multi_add_handle(r.multi, r.easy) != CURLM_OK) return false;
  r.added = true;
  return true;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The absolute address a Location value names from base; false when it names none, or one of another
// scheme than http and https.
bool ResolveRedirect(const std::string& base, const std::string& location, std::string& next, bool& secure) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  char* scheme = nullptr;
  char* full = nullptr;
  if (ok) ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
               curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK;
  if (ok) {
    const std::string s = Lower(scheme);
    ok = s == "http" || s == "https";
    secure = s == "https";
    next = full;
  }
  curl_free(scheme);
  curl_free(full);
  curl_url_cleanup(u);
  return ok;
}

std::string HostForUrl(const std::wstring& host) {
  std::string h = Utf8(host);
  if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
  return h;
}

// Reports a failed step: the error is the thread's last error, and FALSE the result.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Waits for body bytes to read; 0 or the error to report.
DWORD WaitForBody(Request& r) {
  if (r.state != Request::State::Received) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  if (r.Pending() == 0 && r.writePaused) {
    r.writePaused = false;
    curl_easy_pause(r.easy, CURLPAUSE_CONT);
  }
  DWORD error = Drive(r, [&] { return r.Pending() > 0; }, r.timeouts.receive);
  if (error) return error;
  if (r.Pending() == 0 && r.done && r.result != CURLE_OK) return MapCurlError(r.result);
  return 0;
}

}  // namespace
}  // namespace plat::winhttp

using namespace plat::winhttp;

HINTERNET WINAPI WinHttpOpen(LPCWSTR userAgent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass,
                             DWORD flags) {
  if (flags != 0) {  // asynchronous sessions are not used by the system
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && accessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
      accessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  InitCurl();
  auto session = std::make_shared<Session>();
  session->hasAgent = userAgent != nullptr;
  session->agent = userAgent ? userAgent : L"";
  session->proxy.access = accessType;
  if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    session->proxy.proxy = proxyName ? proxyName : L"";
    session->proxy.bypass = proxyBypass ? proxyBypass : L"";
  }
  return Publish(session);
}

HINTERNET WINAPI WinHttpConnect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT serverPort, DWORD) {
  auto session = Lookup<Session>(sessionHandle, Kind::Session);
  if (!session) return nullptr;
  if (!serverName || !*serverName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const wchar_t* p = serverName; *p; ++p) {
    if (*p <= L' ' || *p == 0x7F || *p == L'/' || *p == L'\\' || *p == L'@' || *p == L'?' || *p == L'#') {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return nullptr;
    }
  }
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->host = serverName;
  connection->port = serverPort;
  connection->timeouts = session->timeouts;
  return Publish(connection);
}

HINTERNET WINAPI WinHttpOpenRequest(HINTERNET connectHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                    LPCWSTR, LPCWSTR*, DWORD flags) {
  auto connection = Lookup<Connection>(connectHandle, Kind::Connection);
  if (!connection) return nullptr;
  std::string method = verb && *verb ? plat::Utf8(verb) : "GET";
  if (!IsToken(method)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->verb = method;
  std::wstring object = objectName && *objectName ? objectName : L"/";
  if (object[0] != L'/') object = L"/" + object;
  // Controls and blanks never reach the wire as they are, whatever the flags say.
  request->target = plat::winhttp::EscapeUrlText(object);
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  request->refresh = (flags & WINHTTP_FLAG_REFRESH) != 0;
  request->http10 = version && _wcsicmp(version, L"HTTP/1.0") == 0;
  request->hasAgent = connection->session->hasAgent;
  request->agent = connection->session->agent;
  request->proxy = connection->session->proxy;
  request->timeouts = connection->timeouts;
  request->headerBounds = connection->session->headerBounds;
  request->easy = curl_easy_init();
  request->multi = curl_multi_init();
  if (!request->easy || !request->multi) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Publish(request);
}

BOOL WINAPI WinHttpCloseHandle(HINTERNET handle) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    object = std::move(it->second);
    g_handles.erase(it);
  }
  // A call still running on the handle in another thread ends now; the object goes with its last user.
  object->closed = true;
  object->WakeUp();
  return TRUE;
}

BOOL WINAPI WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                               int receiveTimeout) {
  if (resolveTimeout < -1 || connectTimeout < -1 || sendTimeout < -1 || receiveTimeout < -1)
    return Fail(ERROR_INVALID_PARAMETER);
  Timeouts t{resolveTimeout, connectTimeout, sendTimeout, receiveTimeout};
  for (int* v : {&t.resolve, &t.connect, &t.send, &t.receive})
    if (*v < 0) *v = 0;  // -1 and 0: no limit
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it != g_handles.end()) object = it->second;
  }
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  switch (object->kind) {
    case Kind::Session: static_cast<Session&>(*object).timeouts = t; break;
    case Kind::Connection: static_cast<Connection&>(*object).timeouts = t; break;
    case Kind::Request: static_cast<Request&>(*object).timeouts = t; break;
  }
  return TRUE;
}

BOOL WINAPI WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring text = headersLength == static_cast<DWORD>(-1) ? std::wstring(headers)
                                                              : std::wstring(headers, wcsnlen(headers, headersLength));
  std::string bytes = plat::Utf8(text);
  // Every line is checked before any is taken: a bad line leaves the request as it was.
  std::vector<Header> parsed;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;  // an empty line would end the header block on the wire
    size_t colon = line.find(':');
    if (colon == std::string::npos || !IsToken(line.substr(0, colon)) ||
        line.find('\r') != std::string::npos)
      return Fail(ERROR_WINHTTP_INVALID_HEADER);
    parsed.push_back({line.substr(0, colon), Trim(line.substr(colon + 1))});
  }
  for (Header& h : parsed) {
    Header* existing = nullptr;
    for (Header& e : request->headers)
      if (Lower(e.name) == Lower(h.name)) {
        existing = &e;
        break;
      }
    if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
      std::string wanted = Lower(h.name);
      std::erase_if(request->headers, [&](const Header& e) { return Lower(e.name) == wanted; });
      if (!h.value.empty()) request->headers.push_back(h);
    } else if (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (existing) return Fail(ERROR_WINHTTP_HEADER_ALREADY_EXISTS);
      request->headers.push_back(h);
    } else if (existing && (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA)) {
      existing->value += ", " + h.value;
    } else if (existing && (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) {
      existing->value += "; " + h.value;
    } else {
      request->headers.push_back(h);
    }
  }
  return TRUE;
}

BOOL WINAPI WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it != g_handles.end()) object = it->second;
  }
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  switch (option) {
    case WINHTTP_OPTION_PROXY: {
      if (bufferLength < sizeof(WINHTTP_PROXY_INFO)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      const auto& info = *static_cast<const WINHTTP_PROXY_INFO*>(buffer);
      ProxySetting setting;
      setting.access = info.dwAccessType;
      if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        setting.proxy = info.lpszProxy ? info.lpszProxy : L"";
        setting.bypass = info.lpszProxyBypass ? info.lpszProxyBypass : L"";
      } else if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
                 info.dwAccessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
        return Fail(ERROR_INVALID_PARAMETER);
      }
      if (object->kind == Kind::Session) static_cast<Session&>(*object).proxy = setting;
      else if (object->kind == Kind::Request) static_cast<Request&>(*object).proxy = setting;
      else return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      return TRUE;
    }
    case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT:
    case WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE: {
      if (bufferLength < sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      const DWORD value = *static_cast<const DWORD*>(buffer);
      HeaderBounds* bounds = object->kind == Kind::Session   ? &static_cast<Session&>(*object).headerBounds
                             : object->kind == Kind::Request ? &static_cast<Request&>(*object).headerBounds
                                                             : nullptr;
      if (!bounds) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (option == WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT) {
        // INFINITE and values past an int: no limit.
        bounds->responseTimeout = value > 0x7FFFFFFFu ? 0 : static_cast<int>(value);
      } else {
        if (value == 0) return Fail(ERROR_INVALID_PARAMETER);
        bounds->maxBytes = value;
      }
      return TRUE;
    }
    case WINHTTP_OPTION_PROXY_USERNAME:
    case WINHTTP_OPTION_PROXY_PASSWORD: {
      if (object->kind != Kind::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      const auto* text = static_cast<const wchar_t*>(buffer);
      std::wstring value(text, wcsnlen(text, bufferLength));
      auto& request = static_cast<Request&>(*object);
      (option == WINHTTP_OPTION_PROXY_USERNAME ? request.proxyUser : request.proxyPassword) = value;
      return TRUE;
    }
    default:
      return Fail(ERROR_WINHTTP_INVALID_OPTION);
  }
}

BOOL WINAPI WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                               DWORD optionalLength, DWORD totalLength, DWORD_PTR) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (r.state == Request::State::Received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (headers && headersLength != 0 && !WinHttpAddRequestHeaders(handle, headers, headersLength, WINHTTP_ADDREQ_FLAG_ADD))
    return FALSE;
  if (optionalLength > 0 && !optional) return Fail(ERROR_INVALID_PARAMETER);

  // A second send (another proxy after a failed first one) starts the transfer afresh.
  r.state = Request::State::Open;
  r.upload.assign(static_cast<const char*>(optional), optionalLength);
  uint64_t declared = 0;
  if (const Header* length = FindHeader(r.headers, "Content-Length")) ParseNumber(length->value, declared);
  r.uploadTotal = std::max<uint64_t>({totalLength, optionalLength, declared});
  r.redirects = 0;

  const Connection& c = *r.connection;
  INTERNET_PORT port = c.port ? c.port : (r.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string url = std::string(r.secure ? "https://" : "http://") + HostForUrl(c.host) + ":" + std::to_string(port) +
                    r.target;
  if (!StartTransfer(r, url)) return Fail(ERROR_WINHTTP_INTERNAL_ERROR);
  DWORD error = Drive(r, [&] { return r.connected; }, 0);
  if (error) return Fail(error);
  if (!r.connected && r.result != CURLE_OK) return Fail(MapCurlError(r.result));
  r.state = Request::State::Sent;
  return TRUE;
}

BOOL WINAPI WinHttpWriteData(HINTERNET handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (bytesWritten) *bytesWritten = 0;
  if (r.state != Request::State::Sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (bytesToWrite > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  if (r.upload.size() + bytesToWrite > r.uploadTotal) return Fail(ERROR_INVALID_PARAMETER);
  if (r.done) return Fail(r.result != CURLE_OK ? MapCurlError(r.result) : ERROR_WINHTTP_CONNECTION_ERROR);
  r.upload.append(static_cast<const char*>(buffer), bytesToWrite);
  if (r.readPaused) {
    r.readPaused = false;
    curl_easy_pause(r.easy, CURLPAUSE_CONT);
  }
  DWORD error = Drive(r, [&] { return r.uploadOffset == r.upload.size(); }, r.timeouts.send);
  if (error) return Fail(error);
  if (r.uploadOffset != r.upload.size())
    return Fail(r.result != CURLE_OK ? MapCurlError(r.result) : ERROR_WINHTTP_CONNECTION_ERROR);
  if (bytesWritten) *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL WINAPI WinHttpReceiveResponse(HINTERNET handle, LPVOID) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (r.state != Request::State::Sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const Clock::time_point until = r.headerBounds.responseTimeout > 0
                                      ? Clock::now() + std::chrono::milliseconds(r.headerBounds.responseTimeout)
                                      : Clock::time_point::max();
  for (;;) {
    DWORD error = Drive(r, [&] { return r.headersComplete; }, r.timeouts.receive, until);
    // A line that curl itself refuses is longer than curl holds, and so than the bound when that is smaller.
    const bool lineRefused = !r.headersTooLong && !r.headersComplete && r.done && r.result != CURLE_OK &&
                             MapCurlError(r.result, true) == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    if (r.headersTooLong || lineRefused) {
      const uint64_t bound = lineRefused ? std::min<uint64_t>(r.headerBounds.maxBytes, CURL_MAX_HTTP_HEADER)
                                         : r.headerBounds.maxBytes;
      LogNotice("the headers of " + r.url + " are longer than " + std::to_string(bound) + " bytes");
      return Fail(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
    }
    if (error) return Fail(error);
    if (!r.headersComplete) {
      if (r.result != CURLE_OK) return Fail(MapCurlError(r.result));
      return Fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    }
    const Header* location = IsRedirectStatus(r.status) ? FindHeader(r.responseHeaders, "Location") : nullptr;
    if (!location) break;  // a redirect without a target is the response
    // The caller's bounds (its deadline, the time-outs of each step) hold over the whole chain: each hop
    // runs inside this call.
    std::string next;
    bool secure = false;
    if (!ResolveRedirect(r.url, location->value, next, secure)) {
      LogNotice("a redirect to " + location->value + " is not followed: only http and https are");
      return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
    }
    if (r.secure && !secure) {
      LogNotice("a redirect from https to " + next + " is not followed");
      return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
    }
    if (++r.redirects > kMaxRedirects) {
      LogNotice("more than " + std::to_string(kMaxRedirects) + " redirects: " + next + " is not followed");
      return Fail(ERROR_WINHTTP_REDIRECT_FAILED);
    }
    // 307 and 308 repeat the request with its body; the others go on as a GET without one (HEAD stays).
    if (r.status != 307 && r.status != 308 && r.verb != "HEAD" && r.verb != "GET") {
      r.verb = "GET";
      r.upload.clear();
      r.uploadTotal = 0;
    }
    r.secure = secure;
    if (!StartTransfer(r, next)) return Fail(ERROR_WINHTTP_INTERNAL_ERROR);
  }
  r.state = Request::State::Received;
  return TRUE;
}

BOOL WINAPI WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                                LPDWORD bufferLength, LPDWORD index) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (r.state != Request::State::Received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD level = infoLevel & 0xFFFF;
  const bool asNumber = (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) != 0;
  const bool asNumber64 = (infoLevel & WINHTTP_QUERY_FLAG_NUMBER64) != 0;
  size_t occurrence = index ? *index : 0;

  std::string value;
  bool found = true;
  switch (level) {
    case WINHTTP_QUERY_STATUS_CODE: value = std::to_string(r.status); break;
    case WINHTTP_QUERY_STATUS_TEXT: value = r.statusText; break;
    case WINHTTP_QUERY_RAW_HEADERS_CRLF: value = r.rawHeaders; break;
    default: {
      std::string headerName;
      if (level == WINHTTP_QUERY_CONTENT_LENGTH) headerName = "Content-Length";
      else if (level == WINHTTP_QUERY_CONTENT_TYPE) headerName = "Content-Type";
      else if (level == WINHTTP_QUERY_CUSTOM && name) headerName = plat::Utf8(name);
      else return Fail(ERROR_INVALID_PARAMETER);
      const Header* h = FindHeader(r.responseHeaders, headerName, occurrence);
      found = h != nullptr;
      if (h) value = h->value;
    }
  }
  if (!found) return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);

  if (asNumber || asNumber64) {
    uint64_t number = 0;
    if (!ParseNumber(value, number) || (asNumber && number > 0xFFFFFFFFull)) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    DWORD need = asNumber64 ? sizeof(ULONGLONG) : sizeof(DWORD);
    if (!buffer || *bufferLength < need) {
      *bufferLength = need;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (asNumber64) *static_cast<ULONGLONG*>(buffer) = number;
    else *static_cast<DWORD*>(buffer) = static_cast<DWORD>(number);
    *bufferLength = need;
  } else {
    std::wstring text = plat::Wide(value);
    DWORD need = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    if (!buffer || *bufferLength < need) {
      *bufferLength = need;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    wmemcpy(static_cast<WCHAR*>(buffer), text.c_str(), text.size() + 1);
    *bufferLength = need - sizeof(WCHAR);
  }
  if (index) *index = static_cast<DWORD>(occurrence + 1);
  return TRUE;
}

BOOL WINAPI WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD bytesAvailable) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (bytesAvailable) *bytesAvailable = 0;
  if (DWORD error = WaitForBody(r)) return Fail(error);
  if (bytesAvailable) *bytesAvailable = static_cast<DWORD>(std::min<size_t>(r.Pending(), 0xFFFFFFFFu));
  return TRUE;
}

BOOL WINAPI WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (!request) return FALSE;
  Request& r = *request;
  if (bytesRead) *bytesRead = 0;
  if (bytesToRead > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  if (bytesToRead == 0) return TRUE;
  if (DWORD error = WaitForBody(r)) return Fail(error);
  size_t n = std::min<size_t>(r.Pending(), bytesToRead);
  memcpy(buffer, r.inbox.data() + r.inboxOffset, n);
  r.inboxOffset += n;
  if (r.inboxOffset == r.inbox.size()) {
    r.inbox.clear();
    r.inboxOffset = 0;
  }
  if (bytesRead) *bytesRead = static_cast<DWORD>(n);
  return TRUE;
}
