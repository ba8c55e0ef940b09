// The program's HTTP client on WinHTTP: one form-encoded request with a JSON accept type for the update
// query (with a second try through the user's Internet Explorer proxy configuration), and the download
// of a package into a file in 1024-byte chunks with progress.
#pragma once
#include <windows.h>

#include "UIString.h"

// One process-wide set of values, reset by InitHttpClientSettings before every update query.
struct HttpClientSettings {
  DuiLib::CDuiString userAgent = L"WinHTTP Client/1.0";
  DuiLib::CDuiString proxyServer;  // at most kMaxProxyServer characters
  DuiLib::CDuiString proxyUserName;
  DuiLib::CDuiString proxyPassword;
  DWORD resolveTimeout = 0;  // milliseconds, 0 no limit
  DWORD connectTimeout = 60000;
  DWORD sendTimeout = 30000;
  DWORD receiveTimeout = 30000;
  DWORD requestTimeout = 30000;  // the whole of one HttpRequest, on the platform clock; 0 no limit
  DWORD lastError = 0;  // of the call that failed last; a later success does not clear it

  static constexpr int kMaxProxyServer = 260;
};

void InitHttpClientSettings();
// Tests only: the requestTimeout that InitHttpClientSettings gives from now on (30000 normally).
void SetDefaultRequestTimeoutForTesting(DWORD milliseconds);
DWORD GetHttpLastError();
// A copy of the current values, and their replacement (the proxy server is cut to its limit).
HttpClientSettings GetHttpClientSettings();
void SetHttpClientSettings(const HttpClientSettings& settings);

// The 14 characters put at the start of the reply buffer (without a terminating zero) when the request
// could not be sent at all.
constexpr char kNoLinkServer[] = "NO_LINK_SERVER";

// The most bytes the headers of one reply may hold, in HttpRequest and by default in DownloadFile.
constexpr DWORD kMaxReplyHeaderBytes = 64 * 1024;

// HttpRequest's results besides the byte count and -1.
constexpr int kHttpReplyTooLong = -2;  // the reply, or its headers, past its bound: it was not read to its end
constexpr int kHttpTimedOut = -3;      // the request took longer than requestTimeout

// One GET or POST ("get" and "post" are taken in any case). Returns the number of reply bytes stored,
// 0 when nothing was received (with kNoLinkServer in the buffer when nothing could be sent), -1 when the
// URL is empty (last error 3), the method is neither GET nor POST (87) or no session could be opened,
// kHttpReplyTooLong when the reply holds more than replyCapacity bytes (last error 122; nothing past the
// capacity is read) or its headers more than kMaxReplyHeaderBytes (12183), kHttpTimedOut when the whole
// request, its headers included, took longer than the settings' requestTimeout, or the headers did not
// come within the receive time-outs (last error 12002). These
// two are not logged here: the caller says why. statusCode, when given, receives the reply's HTTP status (0 without a reply).
// Setting stopEvent ends a request that is waiting.
int HttpRequest(LPCWSTR method, LPCWSTR url, const BYTE* body, DWORD bodyLength, BYTE* reply, DWORD replyCapacity,
                BOOL useNamedProxy, DWORD* statusCode = nullptr, HANDLE stopEvent = nullptr);

// Progress of DownloadFile, on the downloading thread: (total bytes, bytes done, context). A total of 0
// means the download failed.
using DownloadProgressCallback = void (*)(double total, double done, void* context);

// Bounds of one download. The times are real time, as the network's are.
struct DownloadLimits {
  // The most bytes a body may hold: an announced length above it is refused before any byte is read,
  // and a body without a length is given up when it grows past it.
  ULONGLONG maxBytes = 512ULL * 1024 * 1024;
  // Milliseconds without a byte after which the download is given up.
  DWORD stallTimeout = 30000;
  // Each request (the HEAD, the GET) has its response's headers, redirects and all, within headerTimeout
  // milliseconds of its start (0: none), and each response's headers within maxHeaderBytes.
  DWORD headerTimeout = 30000;
  DWORD maxHeaderBytes = kMaxReplyHeaderBytes;
  // The rate floor: fewer than floorBytes of the body in any floorWindow milliseconds from the download's
  // start end it (0: none); it is judged as the body comes. The first window starts with the HEAD: time
  // spent on headers counts.
  ULONGLONG floorBytes = 64 * 1024;
  DWORD floorWindow = 30000;
  // The whole download, redirects and all (0: no limit). With an announced length, the download ends
  // as soon as the rest cannot arrive in time at the rate of the last floorWindow.
  DWORD deadline = 2 * 60 * 60 * 1000;
};

// Why a download did not store its file.
enum class DownloadFailure {
  None,
  Stopped,     // the stop event was set
  Address,     // the URL cannot be used
  NotReached,  // no connection, no response (a redirect that is not followed too)
  HttpStatus,  // a status other than 2xx (DownloadResult::status)
  TooLarge,    // the announced length or the body is past maxBytes
  TooSlow,     // the rate floor
  TimedOut,    // the deadline, or the rest cannot arrive before it
  Stalled,     // nothing came for stallTimeout
  Headers,     // a response's headers took longer than headerTimeout or held more than maxHeaderBytes
  Cut,         // the server closed the connection before the end, or the transfer broke off
  Empty,       // an empty body
  File,        // the file cannot be written or stored
};

struct DownloadResult {
  DownloadFailure failure = DownloadFailure::None;
  DWORD status = 0;  // the GET's HTTP status (0 without a response)
  ULONGLONG bytes = 0;
};

// Fetches url into filePath, following redirects. The bytes go to "<filePath>.download", which replaces
// filePath only when the whole body arrived; a failed or stopped download leaves no file behind. With a
// known length the callback follows every chunk, the last call (done equal to total) coming once
// filePath is in place; a body without a length is read to its end and reported once, complete. Any
// failure (DownloadFailure) is logged once with its reason and is one call with total 0; a set
// stopEvent ends the download without a call or a log line. True when filePath holds the body; result,
// when given, tells why not.
bool DownloadFile(LPCWSTR url, LPCWSTR filePath, DownloadProgressCallback progress, void* context,
                  HANDLE stopEvent = nullptr, const DownloadLimits& limits = DownloadLimits(),
                  DownloadResult* result = nullptr);

// A newly allocated, zero-terminated wide copy of an 8-bit text in the code page (released by the caller
// with delete[]), or null for a null text or a failed allocation.
wchar_t* AnsiToWideAlloc(const char* text, UINT codePage);
