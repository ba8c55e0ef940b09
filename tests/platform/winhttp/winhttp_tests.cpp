// WinHTTP over libcurl, against the update server on 127.0.0.1.
#include <gtest/gtest.h>
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devsim/update_server.h"
#include "plat/text.h"

namespace fs = std::filesystem;

namespace {

struct CrackCase {
  const wchar_t* url;
  DWORD flags;
  BOOL ok;
  DWORD error;
  INTERNET_SCHEME scheme = 0;
  const wchar_t* host = nullptr;
  INTERNET_PORT port = 0;
  const wchar_t* path = nullptr;
  const wchar_t* extra = nullptr;
};

TEST(WinHttpCrackUrl, SplitsAndEscapesAsTheClientExpects) {
  const CrackCase cases[] = {
      {L"http://127.0.0.1:8080/api/updates", 0, TRUE, 0, INTERNET_SCHEME_HTTP, L"127.0.0.1", 8080, L"/api/updates", L""},
      {L"HTTPS://Example.com/a?b=1#frag", 0, TRUE, 0, INTERNET_SCHEME_HTTPS, L"Example.com", 443, L"/a", L"?b=1#frag"},
      {L"http://host", 0, TRUE, 0, INTERNET_SCHEME_HTTP, L"host", 80, L"", L""},
      {L"http://user:pw@host:81/x", 0, TRUE, 0, INTERNET_SCHEME_HTTP, L"host", 81, L"/x", L""},
      {L"http://[::1]:8080/x", 0, TRUE, 0, INTERNET_SCHEME_HTTP, L"[::1]", 8080, L"/x", L""},
      {L"http://h/a b/\u00e9\r\n.exe", ICU_ESCAPE, TRUE, 0, INTERNET_SCHEME_HTTP, L"h", 80, L"/a%20b/%C3%A9%0D%0A.exe", L""},
      {L"http://h/a%20b", ICU_DECODE, TRUE, 0, INTERNET_SCHEME_HTTP, L"h", 80, L"/a b", L""},
      {L"ftp://h/x", 0, FALSE, ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {L"h/x", 0, FALSE, ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {L"http:///x", 0, FALSE, ERROR_WINHTTP_INVALID_URL},
      {L"http://h:99999/x", 0, FALSE, ERROR_WINHTTP_INVALID_URL},
      {L"http://h:8x/x", 0, FALSE, ERROR_WINHTTP_INVALID_URL},
      {L"http://a b/x", 0, FALSE, ERROR_WINHTTP_INVALID_URL},
  };
  for (const CrackCase& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.url));
    WCHAR host[64], path[64], extra[64];
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 64;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 64;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 64;
    ASSERT_EQ(WinHttpCrackUrl(c.url, 0, c.flags, &parts), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    EXPECT_EQ(parts.nScheme, c.scheme);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(parts.nPort, c.port);
    EXPECT_STREQ(path, c.path);
    EXPECT_STREQ(extra, c.extra);
  }

  // A buffer that is too small fails and tells the size needed; without a buffer the part points into the URL.
  const wchar_t* url = L"http://a-long-host-name/p";
  WCHAR tiny[4];
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = tiny;
  parts.dwHostNameLength = 4;
  EXPECT_FALSE(WinHttpCrackUrl(url, 0, 0, &parts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(parts.dwHostNameLength, 17u);
  parts.lpszHostName = nullptr;
  parts.dwHostNameLength = 1;
  ASSERT_TRUE(WinHttpCrackUrl(url, 0, 0, &parts));
  EXPECT_EQ(parts.lpszHostName, url + 7);
  EXPECT_EQ(parts.dwHostNameLength, 16u);
}

class WinHttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/winhttp-test-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    fs::create_directories(root_ / "packages");
    big_.resize(1 << 20);
    for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(root_ / "packages" / "big.bin", std::ios::binary) << big_;
    server_ = std::make_unique<devsim::UpdateServer>((root_ / "packages").string());
    server_->AddComponent({"KEY", "Name", "0106", "1.06", 0, "big.bin"});
    ASSERT_TRUE(server_->Start());
    session_ = WinHttpOpen(L"test agent", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
    connection_ = WinHttpConnect(session_, L"127.0.0.1", static_cast<INTERNET_PORT>(server_->Port()), 0);
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    if (connection_) WinHttpCloseHandle(connection_);
    if (session_) WinHttpCloseHandle(session_);
    server_.reset();
    fs::remove_all(root_);
  }

  HINTERNET Open(LPCWSTR verb, LPCWSTR path) {
    return WinHttpOpenRequest(connection_, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  }
  static DWORD Number(HINTERNET request, DWORD level) {
    DWORD value = 0, size = sizeof value;
    if (!WinHttpQueryHeaders(request, level | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &value, &size, nullptr)) return 0xFFFFFFFF;
    return value;
  }
  // Reads the body to its end; false when a read fails (the error stays the thread's last error).
  static bool ReadAll(HINTERNET request, std::string& body, DWORD piece = 4096) {
    std::vector<char> buffer(piece);
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(request, buffer.data(), piece, &read)) return false;
      if (read == 0) return true;
      body.append(buffer.data(), read);
    }
  }

  fs::path root_;
  std::string big_;
  std::unique_ptr<devsim::UpdateServer> server_;
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
};

TEST_F(WinHttpServer, PostSendsHeadersAndABodyWrittenInPieces) {
  HINTERNET request = Open(L"POST", L"/api/updates");
  ASSERT_NE(request, nullptr);
  // An empty line inside the block is dropped: it would end the headers on the wire.
  ASSERT_TRUE(WinHttpAddRequestHeaders(request, L"Content-Type: application/x-www-form-urlencoded\r\n\r\nX-One: a\r\n",
                                       static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(WinHttpAddRequestHeaders(request, L"X-One: b", static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON));
  EXPECT_FALSE(WinHttpAddRequestHeaders(request, L"Bad Name: x\r\n", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_HEADER));

  const std::string body = "app_key=KEY&version=105";
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, static_cast<DWORD>(body.size()), 0));
  DWORD written = 0;
  ASSERT_TRUE(WinHttpWriteData(request, body.data(), 8, &written));
  EXPECT_EQ(written, 8u);
  ASSERT_TRUE(WinHttpWriteData(request, body.data() + 8, static_cast<DWORD>(body.size() - 8), &written));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(Number(request, WINHTTP_QUERY_STATUS_CODE), 200u);
  WCHAR type[64];
  DWORD size = sizeof type;
  ASSERT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, nullptr, type, &size, nullptr));
  EXPECT_STREQ(type, L"application/json");
  DWORD available = 0;
  ASSERT_TRUE(WinHttpQueryDataAvailable(request, &available));
  EXPECT_GT(available, 0u);
  std::string reply;
  ASSERT_TRUE(ReadAll(request, reply));
  EXPECT_NE(reply.find("\"version\":\"0106\""), std::string::npos);
  EXPECT_TRUE(WinHttpCloseHandle(request));
  EXPECT_FALSE(WinHttpCloseHandle(request));  // closed handles stay invalid
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, body);
  auto header = [&](const char* name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("X-One"), "a; b");
  EXPECT_EQ(header("User-Agent"), "test agent");
  EXPECT_EQ(header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(header("Accept"), "<none>");
  EXPECT_EQ(r.headers.count("Expect"), 0u);
}

TEST_F(WinHttpServer, HeadGivesTheLengthAndGetAnEqualBodyAcrossPauses) {
  HINTERNET head = Open(L"HEAD", L"/packages/big.bin");
  ASSERT_TRUE(WinHttpSendRequest(head, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(head, nullptr));
  EXPECT_EQ(Number(head, WINHTTP_QUERY_CONTENT_LENGTH), big_.size());
  std::string none;
  EXPECT_TRUE(ReadAll(head, none));
  EXPECT_TRUE(none.empty());
  WinHttpCloseHandle(head);

  // The body is four times the amount the transfer holds unread, so reading small pieces pauses it.
  HINTERNET get = Open(L"GET", L"/packages/big.bin");
  ASSERT_TRUE(WinHttpSendRequest(get, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(get, nullptr));
  std::string body;
  ASSERT_TRUE(ReadAll(get, body, 1024));
  EXPECT_TRUE(body == big_);
  WinHttpCloseHandle(get);

  HINTERNET missing = Open(L"GET", L"/packages/none.bin");
  ASSERT_TRUE(WinHttpSendRequest(missing, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(missing, nullptr));
  EXPECT_EQ(Number(missing, WINHTTP_QUERY_STATUS_CODE), 404u);
  WinHttpCloseHandle(missing);
}

TEST_F(WinHttpServer, AResponsesHeadersComeWithinATimeAndASizeOfTheirOwn) {
  // On real time, as the network's: the raw listener sends header lines a byte every 200 ms (without end,
  // or one line and then the answer) or at full speed without end; the time bounds are made short.
  struct Case {
    const char* how;
    devsim::PackageFault fault;
    bool raw;           // straight to the raw listener, else over the update server's 307 to it
    bool onSession;     // the bounds set on the session (and so taken by its requests), else on the request
    DWORD timeout;      // WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT; 0: left as it is
    DWORD maxBytes;     // WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE; 0: left as it is
    DWORD error;        // of WinHttpReceiveResponse; 0: it succeeds
    size_t line = 0;    // LongHeaderLine: the line's length
  } cases[] = {
      {"trickled, on the request", devsim::PackageFault::TrickledGet, true, false, 600, 0, ERROR_WINHTTP_TIMEOUT},
      {"trickled, over a redirect", devsim::PackageFault::TrickledGet, false, true, 600, 0, ERROR_WINHTTP_TIMEOUT},
      {"slow, past the bound", devsim::PackageFault::SlowHeaders, true, true, 600, 0, ERROR_WINHTTP_TIMEOUT},
      {"slow, within the default", devsim::PackageFault::SlowHeaders, true, false, 0, 0, 0},
      {"without end, past the default size", devsim::PackageFault::EndlessHeaders, true, false, 0, 0,
       ERROR_WINHTTP_HEADER_SIZE_OVERFLOW},
      {"an ordinary answer, past a small size", devsim::PackageFault::None, false, false, 0, 32,
       ERROR_WINHTTP_HEADER_SIZE_OVERFLOW},
      // One line past the size, whether curl passes it on (70 KB) or refuses it itself (100 KB and more,
      // also under a bound that would take it).
      {"one line of 70 KB", devsim::PackageFault::LongHeaderLine, true, false, 0, 0, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW,
       70 * 1024},
      {"one line of 100 KB", devsim::PackageFault::LongHeaderLine, true, false, 0, 0, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW,
       100 * 1024},
      {"one line of 100 KB, over a redirect", devsim::PackageFault::LongHeaderLine, false, true, 0, 0,
       ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, 100 * 1024},
      {"one line of 300 KB under a bound of 1 MB", devsim::PackageFault::LongHeaderLine, true, true, 0, 1024 * 1024,
       ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, 300 * 1024},
      {"one line of 16 KB", devsim::PackageFault::LongHeaderLine, true, false, 0, 0, 0, 16 * 1024},
  };
  const int rawPort = std::stoi(server_->RawOrigin().substr(server_->RawOrigin().rfind(':') + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server_->SetPackageFault("big.bin", c.fault);
    if (c.line != 0) server_->SetLongHeaderLine(c.line);
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection =
        WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(c.raw ? rawPort : server_->Port()), 0);
    HINTERNET request = nullptr;
    auto set = [&](DWORD option, DWORD value) {
      if (value) {
        EXPECT_TRUE(WinHttpSetOption(c.onSession ? session : request, option, &value, sizeof value));
      }
    };
    if (c.onSession) {
      set(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, c.timeout);
      set(WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, c.maxBytes);
    }
    request = WinHttpOpenRequest(connection, L"GET", L"/packages/big.bin", nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (!c.onSession) {
      set(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, c.timeout);
      set(WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, c.maxBytes);
    }
    ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
    const auto start = std::chrono::steady_clock::now();
    const BOOL received = WinHttpReceiveResponse(request, nullptr);
    const DWORD error = received ? 0 : GetLastError();
    EXPECT_EQ(error, c.error);
    if (c.error == ERROR_WINHTTP_TIMEOUT) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.timeout));
    }
    if (received) {
      std::string body;
      EXPECT_TRUE(ReadAll(request, body));
      EXPECT_TRUE(body == big_);
    }
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
  }
  // Bounds are set on sessions and requests only, and a header size of 0 is refused.
  DWORD value = 0;
  EXPECT_FALSE(WinHttpSetOption(connection_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
  EXPECT_FALSE(WinHttpSetOption(session_, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &value, sizeof value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WinHttpServer, WrongBodiesShowAsTheClientMustSeeThem) {
  // Chunked: no length, the body read to its end.
  server_->SetPackageFault("big.bin", devsim::PackageFault::NoLength);
  HINTERNET chunked = Open(L"GET", L"/packages/big.bin");
  ASSERT_TRUE(WinHttpSendRequest(chunked, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(chunked, nullptr));
  DWORD length = 0, size = sizeof length;
  EXPECT_FALSE(WinHttpQueryHeaders(chunked, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &length,
                                   &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_HEADER_NOT_FOUND));
  std::string body;
  ASSERT_TRUE(ReadAll(chunked, body));
  EXPECT_TRUE(body == big_);
  WinHttpCloseHandle(chunked);

  // Truncated: the half that came is read, then the read fails.
  server_->SetPackageFault("big.bin", devsim::PackageFault::Truncated);
  HINTERNET cut = Open(L"GET", L"/packages/big.bin");
  ASSERT_TRUE(WinHttpSendRequest(cut, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(cut, nullptr));
  body.clear();
  EXPECT_FALSE(ReadAll(cut, body));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_CONNECTION_ERROR));
  EXPECT_EQ(body.size(), big_.size() / 2);
  WinHttpCloseHandle(cut);
}

TEST_F(WinHttpServer, ClosingARequestFromAnotherThreadEndsAWaitingRead) {
  server_->SetPackageFault("big.bin", devsim::PackageFault::Stall);
  HINTERNET request = Open(L"GET", L"/packages/big.bin");
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
  ASSERT_TRUE(server_->WaitForStall(60000));
  // The half the server sent is read; nothing more comes, so the next read waits until the close.
  std::string body;
  std::vector<char> buffer(4096);
  while (body.size() < big_.size() / 2) {
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read));
    ASSERT_GT(read, 0u);
    body.append(buffer.data(), read);
  }
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WinHttpCloseHandle(request);
  });
  DWORD read = 0;
  EXPECT_FALSE(WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read));
  // Cancelled while waiting; a read that only began after the close finds the handle gone.
  DWORD error = GetLastError();
  EXPECT_TRUE(error == ERROR_WINHTTP_OPERATION_CANCELLED || error == ERROR_INVALID_HANDLE) << error;
  closer.join();
  EXPECT_EQ(body.size(), big_.size() / 2);
}

TEST_F(WinHttpServer, RequestsThatCannotBeSentSayWhy) {
  // A port nobody listens on.
  int port = server_->Port();
  server_->Stop();
  HINTERNET connection = WinHttpConnect(session_, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
  HINTERNET request =
      WinHttpOpenRequest(connection, L"GET", L"/", nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  EXPECT_FALSE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT));
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  WinHttpCloseHandle(request);

  // Handles of the wrong kind, and verbs that are no token.
  EXPECT_EQ(WinHttpOpenRequest(session_, L"GET", L"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
  EXPECT_EQ(WinHttpOpenRequest(connection, L"GET /x HTTP/1.1\r\n", L"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WinHttpConnect(session_, L"host/../x", 80, 0), nullptr);
  WinHttpCloseHandle(connection);
}

TEST_F(WinHttpServer, SecureRequestsKeepTheCertificateChecks) {
  // The server speaks plain HTTP: a secure request to it cannot be sent.
  HINTERNET request = WinHttpOpenRequest(connection_, L"GET", L"/packages/big.bin", nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  EXPECT_FALSE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
  WinHttpCloseHandle(request);
}

TEST_F(WinHttpServer, TheUsersProxyConfigurationComesFromTheRegistry) {
  auto config = [] {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
    EXPECT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(&c));
    return c;
  };
  auto release = [](WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& c) {
    for (LPWSTR s : {c.lpszAutoConfigUrl, c.lpszProxy, c.lpszProxyBypass})
      if (s) GlobalFree(reinterpret_cast<HGLOBAL>(s));
  };
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG none = config();
  EXPECT_EQ(none.lpszProxy, nullptr);
  EXPECT_EQ(none.lpszAutoConfigUrl, nullptr);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto setText = [&](LPCWSTR name, const std::wstring& v) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  };
  setText(L"ProxyServer", L"proxy.example:3128");
  setText(L"ProxyOverride", L"<local>");
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG disabled = config();
  EXPECT_EQ(disabled.lpszProxy, nullptr);  // ProxyEnable is not set
  DWORD one = 1;
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  setText(L"AutoConfigURL", L"http://wpad/wpad.dat");
  RegCloseKey(key);
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c = config();
  ASSERT_NE(c.lpszProxy, nullptr);
  EXPECT_STREQ(c.lpszProxy, L"proxy.example:3128");
  EXPECT_STREQ(c.lpszProxyBypass, L"<local>");
  EXPECT_STREQ(c.lpszAutoConfigUrl, L"http://wpad/wpad.dat");
  release(c);

  // Proxy scripts cannot run here.
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = L"http://wpad/wpad.dat";
  WINHTTP_PROXY_INFO info{};
  EXPECT_FALSE(WinHttpGetProxyForUrl(session_, L"http://127.0.0.1/", &options, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_AUTODETECTION_FAILED));
}

}  // namespace
