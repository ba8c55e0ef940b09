// The HTTP client of the online update, on WinHTTP.
#include "HttpClient.h"

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "DebugLog.h"

namespace {

std::mutex g_settingsLock;
HttpClientSettings g_settings;
DWORD g_defaultRequestTimeout = HttpClientSettings().requestTimeout;

HttpClientSettings CurrentSettings() {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  return g_settings;
}

void RecordError(DWORD error) {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  g_settings.lastError = error;
}

void RecordLastError() { RecordError(GetLastError()); }

void LogFailure(LPCWSTR what, LPCWSTR url, DWORD error) {
  DuiLib::CDuiString line;
  line.Format(L"%s failed for %s (error %u)", what, url ? url : L"", static_cast<unsigned>(error));
  DebugLog(line);
}

// Closes the request in use when the stop event is set or the deadline (milliseconds from now) passes:
// a call waiting on the request then ends at once. Without either no thread is started. The deadline is
// real time, as the network's is: a test clock that runs ahead does not end a request early.
class StopWatch {
 public:
  explicit StopWatch(HANDLE stop, DWORD deadline = INFINITE) : stop_(stop) {
    if (!stop_ && deadline == INFINITE) return;
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, deadline] {
      using Clock = std::chrono::steady_clock;
      const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadline);
      HANDLE events[] = {done_, stop_};
      DWORD woke = WAIT_TIMEOUT;
      for (;;) {
        DWORD wait = INFINITE;
        if (deadline != INFINITE) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
          if (left <= 0) break;
          wait = static_cast<DWORD>(left);
        }
        woke = WaitForMultipleObjects(stop_ ? 2 : 1, events, FALSE, wait);
        if (woke != WAIT_TIMEOUT) break;
      }
      if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;  // the request ended by itself
      std::lock_guard<std::mutex> guard(lock_);
      if (woke == WAIT_TIMEOUT) timedOut_ = true;
      if (current_) WinHttpCloseHandle(current_);
      closedByWatcher_ = current_;
      current_ = nullptr;
    });
  }
  ~StopWatch() {
    if (!thread_.joinable()) return;
    SetEvent(done_);
    thread_.join();
    CloseHandle(done_);
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

  // The request now in use. False when the stop or the deadline came first: the caller closes the
  // request and ends.
  bool Watch(HINTERNET request) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Stopped() || timedOut_) return false;
    current_ = request;
    return true;
  }
  // Closes the request unless the watcher closed it already.
  void Close(HINTERNET request) {
    if (!request) return;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (request == closedByWatcher_) return;
      if (current_ == request) current_ = nullptr;
    }
    WinHttpCloseHandle(request);
  }
  bool Stopped() const { return stop_ && WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }
  bool TimedOut() {
    std::lock_guard<std::mutex> guard(lock_);
    return timedOut_;
  }
  // Stopped, or out of time.
  bool Ended() { return Stopped() || TimedOut(); }

 private:
  HANDLE stop_;
  HANDLE done_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  HINTERNET current_ = nullptr;
  HINTERNET closedByWatcher_ = nullptr;  // handles are never given out twice
  bool timedOut_ = false;
};

// Scheme, host, port and the request target (path and query) of a URL.
struct UrlParts {
  bool secure = false;
  INTERNET_PORT port = 0;
  std::wstring host;
  std::wstring target;
};

bool SplitUrl(LPCWSTR url, DWORD flags, DWORD hostLimit, DWORD pathLimit, UrlParts& parts) {
  std::vector<WCHAR> host(hostLimit + 1), path(pathLimit + 1), extra(pathLimit + 1);
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host.data();
  c.dwHostNameLength = hostLimit + 1;
  c.lpszUrlPath = path.data();
  c.dwUrlPathLength = pathLimit + 1;
  c.lpszExtraInfo = extra.data();
  c.dwExtraInfoLength = pathLimit + 1;
  if (!WinHttpCrackUrl(url, 0, flags, &c)) return false;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  parts.port = c.nPort;
  parts.host = host.data();
  std::wstring query = extra.data();
  if (!query.empty() && query[0] == L'#') query.clear();  // a fragment is not sent
  if (size_t hash = query.find(L'#'); hash != std::wstring::npos) query.resize(hash);
  parts.target = std::wstring(path.data()) + query;
  return true;
}

bool IsSuccessStatus(DWORD status) { return status >= 200 && status <= 299; }

DWORD QueryStatus(HINTERNET request) {
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return 0;
  return status;
}

bool QueryContentLength(HINTERNET request, ULONGLONG& length) {
  ULONGLONG value = 0;
  DWORD size = sizeof value;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                           WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX))
    return false;
  length = value;
  return true;
}

// The second try of a request whose send failed: the proxy that the user's Internet Explorer
// configuration names, directly or through its configuration script.
bool SendThroughUserProxy(HINTERNET session, HINTERNET request, LPCWSTR url, DWORD bodyLength) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    RecordLastError();
    return false;
  }
  bool sent = false;
  if (config.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, url, &options, &info)) {
      if (info.lpszProxy && WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info))
        sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, bodyLength, 0);
      if (!sent) RecordLastError();
      if (info.lpszProxy) GlobalFree(reinterpret_cast<HGLOBAL>(info.lpszProxy));
      if (info.lpszProxyBypass) GlobalFree(reinterpret_cast<HGLOBAL>(info.lpszProxyBypass));
    } else {
      RecordLastError();
    }
  } else if (config.lpszProxy) {
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, config.lpszProxy, config.lpszProxyBypass};
    if (WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info))
      sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, bodyLength, 0);
    if (!sent) RecordLastError();
  }
  for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
    if (text) GlobalFree(reinterpret_cast<HGLOBAL>(text));
  return sent;
}

// The time a response's headers may take, redirects and all (0: no limit), and the size of each
// response's headers, on a session or a request.
bool SetHeaderBounds(HINTERNET handle, DWORD timeout, DWORD maxBytes) {
  DWORD time = timeout > 0 ? timeout : INFINITE;
  return WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &time, sizeof time) &&
         WinHttpSetOption(handle, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &maxBytes, sizeof maxBytes);
}

// Session, connection and request handles, closed in reverse order when the scope ends.
struct RequestHandles {
  explicit RequestHandles(StopWatch& watch) : watch(watch) {}
  ~RequestHandles() {
    watch.Close(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
  StopWatch& watch;
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
};

}  // namespace

void InitHttpClientSettings() {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  g_settings = HttpClientSettings();
  g_settings.requestTimeout = g_defaultRequestTimeout;
}

void SetDefaultRequestTimeoutForTesting(DWORD milliseconds) {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  g_defaultRequestTimeout = milliseconds;
}

DWORD GetHttpLastError() {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  return g_settings.lastError;
}

HttpClientSettings GetHttpClientSettings() { return CurrentSettings(); }

void SetHttpClientSettings(const HttpClientSettings& settings) {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  g_settings = settings;
  if (g_settings.proxyServer.GetLength() > HttpClientSettings::kMaxProxyServer)
    g_settings.proxyServer = g_settings.proxyServer.Left(HttpClientSettings::kMaxProxyServer);
}

int HttpRequest(LPCWSTR method, LPCWSTR url, const BYTE* body, DWORD bodyLength, BYTE* reply, DWORD replyCapacity,
                BOOL useNamedProxy, DWORD* statusCode, HANDLE stopEvent) {
  if (statusCode) *statusCode = 0;
  if (!url || !*url) {
    RecordError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  DuiLib::CDuiString verb = method ? method : L"";
  if (verb.CompareNoCase(L"GET") != 0 && verb.CompareNoCase(L"POST") != 0) {
    RecordError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  verb.MakeUpper();
  if (!body) bodyLength = 0;
  const HttpClientSettings settings = CurrentSettings();

  StopWatch watch(stopEvent, settings.requestTimeout > 0 ? settings.requestTimeout : INFINITE);
  RequestHandles h(watch);
  h.session = WinHttpOpen(settings.userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session) {
    RecordLastError();
    LogFailure(L"HttpRequest: WinHttpOpen", url, GetLastError());
    return -1;
  }
  if (!WinHttpSetTimeouts(h.session, static_cast<int>(settings.resolveTimeout), static_cast<int>(settings.connectTimeout),
                          static_cast<int>(settings.sendTimeout), static_cast<int>(settings.receiveTimeout)))
    RecordLastError();
  // The reply's headers have a size of their own: header lines without end are no reply. Their time is
  // the request's (the watch below), which counts from the request's first byte.
  DWORD headerBytes = kMaxReplyHeaderBytes;
  if (!WinHttpSetOption(h.session, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headerBytes, sizeof headerBytes))
    RecordLastError();

  bool sent = false, tooLong = false, noHeadersInTime = false;
  DWORD stored = 0;
  UrlParts parts;
  if (!SplitUrl(url, 0, 260, 1300, parts)) {
    RecordLastError();
  } else if (!(h.connection = WinHttpConnect(h.session, parts.host.c_str(), parts.port, 0))) {
    RecordLastError();
  } else if (!(h.request = WinHttpOpenRequest(h.connection, verb, parts.target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, parts.secure ? WINHTTP_FLAG_SECURE : 0))) {
    RecordLastError();
  } else {
    DuiLib::CDuiString headers;
    headers.Format(L"Content-Length: %u\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   L"Accept:application/prs.Ovrin.v1+json\r\n",
                   static_cast<unsigned>(bodyLength));
    if (!WinHttpAddRequestHeaders(h.request, headers, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON))
      RecordLastError();
    if (useNamedProxy) {
      WINHTTP_PROXY_INFO proxy{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<LPWSTR>(settings.proxyServer.GetData()), nullptr};
      if (!WinHttpSetOption(h.request, WINHTTP_OPTION_PROXY, &proxy, sizeof proxy)) RecordLastError();
      if (!settings.proxyUserName.IsEmpty() &&
          !WinHttpSetOption(h.request, WINHTTP_OPTION_PROXY_USERNAME, const_cast<LPWSTR>(settings.proxyUserName.GetData()),
                            static_cast<DWORD>(settings.proxyUserName.GetLength())))
        RecordLastError();
      if (!settings.proxyPassword.IsEmpty() &&
          !WinHttpSetOption(h.request, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<LPWSTR>(settings.proxyPassword.GetData()),
                            static_cast<DWORD>(settings.proxyPassword.GetLength())))
        RecordLastError();
    }
    if (watch.Watch(h.request)) {
      sent = WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, bodyLength, 0);
      if (!sent) {
        RecordLastError();
        if (!watch.Ended()) sent = SendThroughUserProxy(h.session, h.request, url, bodyLength);
      }
    }
    if (sent) {
      DWORD written = 0;
      if (bodyLength > 0 && !WinHttpWriteData(h.request, body, bodyLength, &written)) RecordLastError();
      if (!WinHttpReceiveResponse(h.request, nullptr)) {
        const DWORD error = GetLastError();
        RecordError(error);
        tooLong = error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
        noHeadersInTime = error == ERROR_WINHTTP_TIMEOUT;
      } else {
        if (statusCode) *statusCode = QueryStatus(h.request);
        std::vector<BYTE> chunk(8192);
        DWORD available = 0;
        while (WinHttpQueryDataAvailable(h.request, &available) && available > 0) {
          DWORD read = 0;
          if (!WinHttpReadData(h.request, chunk.data(), std::min<DWORD>(available, static_cast<DWORD>(chunk.size())), &read)) {
            RecordLastError();
            break;
          }
          if (read == 0) break;
          if (read > replyCapacity - stored) {
            // An endless or oversized reply is not read on: nothing the buffer cannot hold is wanted.
            tooLong = true;
            break;
          }
          if (reply) memcpy(reply + stored, chunk.data(), read);
          stored += read;
        }
      }
    }
  }
  // These two are told by the result alone: the caller says why, once.
  if (watch.TimedOut() || noHeadersInTime) {
    RecordError(ERROR_WINHTTP_TIMEOUT);
    return kHttpTimedOut;
  }
  if (tooLong) {
    if (GetHttpLastError() != ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) RecordError(ERROR_INSUFFICIENT_BUFFER);
    return kHttpReplyTooLong;
  }
  if (!sent) {
    LogFailure(L"HttpRequest: sending", url, GetHttpLastError());
    if (reply) memcpy(reply, kNoLinkServer, std::min<size_t>(replyCapacity, sizeof kNoLinkServer - 1));
  }
  return static_cast<int>(stored);
}

namespace {

// The rate floor and, with an announced length, whether the rest can still arrive before the deadline:
// both are judged over the last window, from samples taken a sixteenth of a window apart. The first
// window starts with the download, not with its body: time spent on the headers counts.
class DownloadPace {
 public:
  using Clock = std::chrono::steady_clock;
  DownloadPace(const DownloadLimits& limits, Clock::time_point start)
      : limits_(limits), end_(start + std::chrono::milliseconds(limits.deadline)), samples_{{start, 0}} {}

  // After each read: None, TooSlow or TimedOut.
  DownloadFailure Judge(Clock::time_point now, ULONGLONG done, bool lengthKnown, ULONGLONG total) {
    if (limits_.floorWindow == 0 || samples_.empty()) return DownloadFailure::None;
    const auto window = std::chrono::milliseconds(limits_.floorWindow);
    if (now - samples_.back().at >= window / 16) samples_.push_back({now, done});
    // The front is the latest sample at least one window old.
    while (samples_.size() > 1 && now - samples_[1].at >= window) samples_.erase(samples_.begin());
    const Sample& front = samples_.front();
    if (now - front.at < window) return DownloadFailure::None;
    const ULONGLONG recent = done - front.done;
    if (limits_.floorBytes > 0 && recent < limits_.floorBytes) return DownloadFailure::TooSlow;
    if (lengthKnown && limits_.deadline > 0 && now < end_) {
      const double perMs = static_cast<double>(recent) /
                           static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now - front.at).count());
      const double left = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now).count());
      if (static_cast<double>(total - done) > perMs * left) return DownloadFailure::TimedOut;
    }
    return DownloadFailure::None;
  }

 private:
  struct Sample {
    Clock::time_point at;
    ULONGLONG done;
  };
  const DownloadLimits& limits_;
  const Clock::time_point end_;
  std::vector<Sample> samples_;  // at most 17 or so
};

}  // namespace

bool DownloadFile(LPCWSTR url, LPCWSTR filePath, DownloadProgressCallback progress, void* context, HANDLE stopEvent,
                  const DownloadLimits& limits, DownloadResult* result) {
  DownloadResult local;
  DownloadResult& outcome = result ? *result : local;
  outcome = DownloadResult();
  auto report = [&](double total, double done) {
    if (progress) progress(total, done, context);
  };
  const LPCWSTR address = url ? url : L"";
  // Every failure ends here: one log line with its reason, one call with total 0.
  auto fail = [&](DownloadFailure why, const DuiLib::CDuiString& reason) {
    outcome.failure = why;
    DebugLog(L"DownloadFile: " + std::wstring(reason.GetData()) + L": " + address);
    report(0, static_cast<double>(outcome.bytes));
    return false;
  };
  if (!url || !filePath || !*filePath) return fail(DownloadFailure::Address, L"no address or no file");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  StopWatch watch(stopEvent, limits.deadline > 0 ? limits.deadline : INFINITE);
  auto stopped = [&] {
    outcome.failure = DownloadFailure::Stopped;
    return false;
  };
  auto deadlinePassed = [&] {
    DuiLib::CDuiString reason;
    reason.Format(L"the download took longer than %u ms", static_cast<unsigned>(limits.deadline));
    return fail(DownloadFailure::TimedOut, reason);
  };
  UrlParts parts;
  if (!SplitUrl(url, ICU_ESCAPE, 512, 512, parts)) {
    DuiLib::CDuiString reason;
    reason.Format(L"the address cannot be used (error %u)", static_cast<unsigned>(GetLastError()));
    return fail(DownloadFailure::Address, reason);
  }
  RequestHandles h(watch);
  h.session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  // The receive time-out is the stall deadline: each wait for more of the body restarts it.
  if (h.session && limits.stallTimeout > 0)
    WinHttpSetTimeouts(h.session, 0, 60000, 30000, static_cast<int>(limits.stallTimeout));
  if (h.session) h.connection = WinHttpConnect(h.session, parts.host.c_str(), parts.port, 0);
  if (!h.connection) {
    DuiLib::CDuiString reason;
    reason.Format(L"no connection (error %u)", static_cast<unsigned>(GetLastError()));
    return fail(DownloadFailure::NotReached, reason);
  }
  const DWORD flags = WINHTTP_FLAG_REFRESH | (parts.secure ? WINHTTP_FLAG_SECURE : 0);

  // Each request's headers come within a time and a size of their own, from the request's start.
  Clock::time_point requestStart;

  // Opens, sends and receives one request; the error when no response came, else 0 and the status.
  DWORD status = 0;
  auto fetch = [&](LPCWSTR verb) -> DWORD {
    status = 0;
    watch.Close(h.request);
    requestStart = Clock::now();
    h.request = WinHttpOpenRequest(h.connection, verb, parts.target.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!h.request) return GetLastError() ? GetLastError() : ERROR_WINHTTP_INTERNAL_ERROR;
    if (!SetHeaderBounds(h.request, limits.headerTimeout, limits.maxHeaderBytes))
      return GetLastError() ? GetLastError() : ERROR_WINHTTP_INTERNAL_ERROR;
    if (!watch.Watch(h.request)) return ERROR_WINHTTP_OPERATION_CANCELLED;
    if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(h.request, nullptr))
      return GetLastError() ? GetLastError() : ERROR_WINHTTP_CONNECTION_ERROR;
    status = QueryStatus(h.request);
    return 0;
  };
  auto noResponse = [&](LPCWSTR verb, DWORD error) {
    if (watch.Stopped()) return stopped();
    if (watch.TimedOut()) return deadlinePassed();
    DuiLib::CDuiString reason;
    // The receive time-out and the headers' own one give the same error: the time tells them apart.
    const bool pastBound = limits.headerTimeout > 0 &&
                           Clock::now() - requestStart >= std::chrono::milliseconds(limits.headerTimeout);
    if (error == ERROR_WINHTTP_TIMEOUT && pastBound) {
      reason.Format(L"the headers of %s did not come within %u ms", verb, static_cast<unsigned>(limits.headerTimeout));
      return fail(DownloadFailure::Headers, reason);
    }
    if (error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) {
      reason.Format(L"the headers of %s are longer than %u bytes", verb, static_cast<unsigned>(limits.maxHeaderBytes));
      return fail(DownloadFailure::Headers, reason);
    }
    if (error == ERROR_WINHTTP_TIMEOUT)
      reason.Format(L"no answer to %s within %u ms", verb, static_cast<unsigned>(limits.stallTimeout));
    else if (error == ERROR_WINHTTP_REDIRECT_FAILED)
      reason.Format(L"a redirect of %s is not followed (error %u)", verb, static_cast<unsigned>(error));
    else
      reason.Format(L"no answer to %s (error %u)", verb, static_cast<unsigned>(error));
    return fail(error == ERROR_WINHTTP_TIMEOUT ? DownloadFailure::Stalled : DownloadFailure::NotReached, reason);
  };

  // The HEAD gives the length; a server that refuses HEAD leaves it to the GET.
  ULONGLONG total = 0;
  bool lengthKnown = false;
  if (DWORD error = fetch(L"HEAD")) return noResponse(L"HEAD", error);
  if (IsSuccessStatus(status)) lengthKnown = QueryContentLength(h.request, total);
  if (DWORD error = fetch(L"GET")) return noResponse(L"GET", error);
  outcome.status = status;
  if (!IsSuccessStatus(status)) {
    DuiLib::CDuiString reason;
    reason.Format(L"the server answered with status %u", static_cast<unsigned>(status));
    return fail(DownloadFailure::HttpStatus, reason);
  }
  // The body read is the one of the GET: its own length wins over the HEAD's.
  if (ULONGLONG getLength = 0; QueryContentLength(h.request, getLength)) {
    total = getLength;
    lengthKnown = true;
  }
  if (lengthKnown && total > limits.maxBytes) {
    DuiLib::CDuiString reason;
    reason.Format(L"the announced length %llu is above the bound %llu", static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(limits.maxBytes));
    return fail(DownloadFailure::TooLarge, reason);
  }

  const std::wstring target = filePath;
  const std::wstring partial = target + L".download";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DuiLib::CDuiString reason;
    reason.Format(L"the file %s cannot be created (error %u)", partial.c_str(), static_cast<unsigned>(GetLastError()));
    return fail(DownloadFailure::File, reason);
  }
  DownloadPace pace(limits, start);
  std::vector<BYTE> chunk(1024);
  DownloadFailure why = DownloadFailure::None;
  DuiLib::CDuiString reason;
  bool ended = false;
  while (!lengthKnown || outcome.bytes < total) {
    if (watch.Stopped()) {
      why = DownloadFailure::Stopped;
      break;
    }
    const ULONGLONG done = outcome.bytes;
    DWORD want = lengthKnown ? static_cast<DWORD>(std::min<ULONGLONG>(chunk.size(), total - done))
                             : static_cast<DWORD>(chunk.size());
    DWORD read = 0;
    if (!WinHttpReadData(h.request, chunk.data(), want, &read)) {
      const DWORD error = GetLastError();
      if (watch.Stopped()) {
        why = DownloadFailure::Stopped;
      } else if (watch.TimedOut()) {
        why = DownloadFailure::TimedOut;
        reason.Format(L"the download took longer than %u ms", static_cast<unsigned>(limits.deadline));
      } else if (error == ERROR_WINHTTP_TIMEOUT) {
        why = DownloadFailure::Stalled;
        reason.Format(L"nothing came for %u ms", static_cast<unsigned>(limits.stallTimeout));
      } else {
        why = DownloadFailure::Cut;
        reason.Format(L"the transfer broke off after %llu bytes (error %u)", static_cast<unsigned long long>(done),
                      static_cast<unsigned>(error));
      }
      break;
    }
    if (read == 0) {
      ended = !lengthKnown;
      if (lengthKnown) {
        why = DownloadFailure::Cut;
        reason.Format(L"the server closed the connection after %llu of %llu bytes", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
      }
      break;
    }
    if (read > limits.maxBytes - done) {
      why = DownloadFailure::TooLarge;
      reason.Format(L"the body grows past the bound %llu", static_cast<unsigned long long>(limits.maxBytes));
      break;
    }
    DWORD written = 0;
    if (!WriteFile(file, chunk.data(), read, &written, nullptr) || written != read) {
      why = DownloadFailure::File;
      reason.Format(L"the file %s cannot be written (error %u)", partial.c_str(), static_cast<unsigned>(GetLastError()));
      break;
    }
    outcome.bytes += read;
    const bool complete = lengthKnown && outcome.bytes == total;
    if (!complete) {
      why = pace.Judge(Clock::now(), outcome.bytes, lengthKnown, total);
      if (why == DownloadFailure::TooSlow) {
        reason.Format(L"fewer than %llu bytes came in %u ms", static_cast<unsigned long long>(limits.floorBytes),
                      static_cast<unsigned>(limits.floorWindow));
        break;
      }
      if (why == DownloadFailure::TimedOut) {
        reason.Format(L"at its pace the rest of %llu bytes cannot arrive within %u ms",
                      static_cast<unsigned long long>(total), static_cast<unsigned>(limits.deadline));
        break;
      }
    }
    if (lengthKnown && !complete) report(static_cast<double>(total), static_cast<double>(outcome.bytes));
  }
  CloseHandle(file);

  if (why == DownloadFailure::None && outcome.bytes == 0) {
    why = DownloadFailure::Empty;
    reason = L"the server sent an empty body";
  }
  if (why == DownloadFailure::None && !(lengthKnown ? outcome.bytes == total : ended)) why = DownloadFailure::Cut;
  if (why == DownloadFailure::None && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    why = DownloadFailure::File;
    reason.Format(L"the file %s cannot be stored (error %u)", target.c_str(), static_cast<unsigned>(GetLastError()));
  }
  if (why != DownloadFailure::None) {
    DeleteFileW(partial.c_str());
    if (why == DownloadFailure::Stopped) return stopped();
    return fail(why, reason);
  }
  report(static_cast<double>(outcome.bytes), static_cast<double>(outcome.bytes));
  return true;
}

wchar_t* AnsiToWideAlloc(const char* text, UINT codePage) {
  if (!text) return nullptr;
  int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (length <= 0) length = 1;
  wchar_t* wide = new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1]();
  if (!wide) return nullptr;
  MultiByteToWideChar(codePage, 0, text, -1, wide, length);
  return wide;
}
