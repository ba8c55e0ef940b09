// The HTTP client: HttpRequest's rules and DownloadFile's chunks, ends and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "UpdatePackage.h"
#include "UpdateQuery.h"
#include "plat/debug.h"
#include "UpdateTestSupport.h"

namespace {

using update_test::UpdateFixture;
namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every progress call of one download.
struct Progress {
  std::vector<std::pair<double, double>> calls;
  HANDLE stopOnFirstCall = nullptr;
  static void Callback(double total, double done, void* context) {
    auto* self = static_cast<Progress*>(context);
    self->calls.emplace_back(total, done);
    if (self->stopOnFirstCall) SetEvent(self->stopOnFirstCall);
  }
};

// A download into "old.exe" of the folder that must fail as told: its reason logged once, its progress
// ending with total 0, the older file left as it was and no partial one.
void ExpectFailedDownload(const fs::path& folder, const std::wstring& url, const DownloadLimits& limits,
                          DownloadFailure failure, const std::string& log) {
  std::ofstream(folder / "old.exe") << "old";
  plat::DebugCapture capture;
  Progress progress;
  DownloadResult result;
  EXPECT_FALSE(DownloadFile(url.c_str(), plat::Wide((folder / "old.exe").string()).c_str(), Progress::Callback,
                            &progress, nullptr, limits, &result));
  EXPECT_EQ(result.failure, failure);
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back().first, 0.0);
  EXPECT_EQ(FileBytes(folder / "old.exe"), "old");
  EXPECT_FALSE(fs::exists(folder / "old.exe.download"));
  std::vector<std::string> lines;
  for (const std::string& line : capture.Lines())
    if (line.find("DownloadFile") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(log), std::string::npos) << lines[0];
}

TEST_F(UpdateFixture, RequestsTakeGetAndPostInAnyCase) {
  std::vector<BYTE> reply(4096, 0);
  std::wstring url = plat::Wide(server_->BaseUrl() + "updates");
  const char body[] = "app_key=OVRIN_2_PX3C_1_Q71_1&version=100";
  DWORD status = 0;
  int n = HttpRequest(L"post", url.c_str(), reinterpret_cast<const BYTE*>(body), sizeof body - 1, reply.data(),
                      static_cast<DWORD>(reply.size() - 1), FALSE, &status);
  EXPECT_GT(n, 0);
  EXPECT_EQ(status, 200u);
  EXPECT_NE(std::string(reinterpret_cast<char*>(reply.data())).find("\"Q71\""), std::string::npos);
  ASSERT_FALSE(server_->Requests().empty());
  EXPECT_EQ(server_->Requests().back().method, "POST");

  // A reply longer than the capacity is refused, not read on.
  std::fill(reply.begin(), reply.end(), 0);
  EXPECT_EQ(HttpRequest(L"POST", url.c_str(), reinterpret_cast<const BYTE*>(body), sizeof body - 1, reply.data(), 10,
                        FALSE),
            kHttpReplyTooLong);
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(reply[10], 0);

  // GET of a package; refused methods and an empty URL.
  std::fill(reply.begin(), reply.end(), 0);
  n = HttpRequest(L"Get", PackageUrl("installer.exe").c_str(), nullptr, 0, reply.data(), 4096, FALSE, &status);
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(server_->Requests().back().method, "GET");
  InitHttpClientSettings();
  EXPECT_EQ(HttpRequest(L"PUT", url.c_str(), nullptr, 0, reply.data(), 10, FALSE), -1);
  EXPECT_EQ(GetHttpLastError(), 87u);
  EXPECT_EQ(HttpRequest(L"GET", L"", nullptr, 0, reply.data(), 10, FALSE), -1);
  EXPECT_EQ(GetHttpLastError(), 3u);
  EXPECT_EQ(HttpRequest(L"GET", url.c_str(), nullptr, 0, reply.data(), 10, FALSE, &status), 0);
  EXPECT_EQ(GetHttpLastError(), 3u);  // a later success does not clear it
  EXPECT_EQ(status, 404u);
}

TEST_F(UpdateFixture, AnUnreachableServerLeavesTheNoLinkText) {
  std::string url = server_->BaseUrl() + "updates";
  server_->Stop();
  std::vector<BYTE> reply(64, 0);
  EXPECT_EQ(HttpRequest(L"POST", plat::Wide(url).c_str(), nullptr, 0, reply.data(), 63, FALSE), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data())), "NO_LINK_SERVER");
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12029));  // ERROR_WINHTTP_CANNOT_CONNECT
  // A buffer shorter than the text takes what fits.
  std::vector<BYTE> small(5, 0);
  EXPECT_EQ(HttpRequest(L"POST", plat::Wide(url).c_str(), nullptr, 0, small.data(), 4, FALSE), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data())), "NO_L");
}

TEST_F(UpdateFixture, AFailedSendTriesTheUsersProxyOnce) {
  const wchar_t* settings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // Nobody listens on port 1; the user's proxy is the update server, which answers the proxied request.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, settings, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  update_test::SetUserText(settings, L"ProxyServer", plat::Wide("127.0.0.1:" + std::to_string(server_->Port())));
  std::vector<BYTE> reply(256, 0);
  DWORD status = 0;
  HttpRequest(L"GET", L"http://127.0.0.1:1/api/updates", nullptr, 0, reply.data(), 255, FALSE, &status);
  EXPECT_EQ(status, 404u);  // the proxy's answer: it knows no such absolute path
  EXPECT_NE(std::string(reinterpret_cast<char*>(reply.data())), "NO_LINK_SERVER");

  // A configuration script cannot be run here: the request stays unsent.
  update_test::SetUserText(settings, L"AutoConfigURL", L"http://127.0.0.1:1/proxy.pac");
  std::fill(reply.begin(), reply.end(), 0);
  EXPECT_EQ(HttpRequest(L"GET", L"http://127.0.0.1:1/api/updates", nullptr, 0, reply.data(), 255, FALSE, &status), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data())), "NO_LINK_SERVER");
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12180));  // ERROR_WINHTTP_AUTODETECTION_FAILED
}

TEST_F(UpdateFixture, ADownloadReportsEveryChunkAndStoresTheFileWhole) {
  Progress progress;
  std::wstring target = FilePath("firmware.exe");
  ASSERT_TRUE(DownloadFile(PackageUrl("firmware.exe").c_str(), target.c_str(), Progress::Callback, &progress));
  // 8192 bytes: eight chunks of 1024, the last one with done equal to total.
  ASSERT_EQ(progress.calls.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(progress.calls[i].first, 8192.0);
    EXPECT_EQ(progress.calls[i].second, 1024.0 * static_cast<double>(i + 1));
  }
  EXPECT_EQ(FileBytes(root_ / "files" / "firmware.exe"), FileBytes(update_test::kTestData + "/packages/firmware.exe"));
  EXPECT_FALSE(fs::exists(root_ / "files" / "firmware.exe.download"));

  // Without a length the body is read to its end and reported once, complete.
  server_->SetPackageFault("installer.exe", devsim::PackageFault::NoLength);
  Progress unknown;
  ASSERT_TRUE(DownloadFile(PackageUrl("installer.exe").c_str(), FilePath("installer.exe").c_str(), Progress::Callback,
                           &unknown));
  ASSERT_EQ(unknown.calls.size(), 1u);
  EXPECT_EQ(unknown.calls[0], std::make_pair(3000.0, 3000.0));
  EXPECT_EQ(FileBytes(root_ / "files" / "installer.exe"), FileBytes(update_test::kTestData + "/packages/installer.exe"));
}

TEST_F(UpdateFixture, AFailedDownloadEndsWithTotalZeroAndLeavesNoFile) {
  struct Case {
    const char* package;
    devsim::PackageFault fault;
    double lastDone;
  } cases[] = {
      {"firmware.exe", devsim::PackageFault::Truncated, 4096},
      {"firmware.exe", devsim::PackageFault::ErrorStatus, 0},
      {"nothing-here.exe", devsim::PackageFault::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    server_->SetPackageFault(c.package, c.fault);
    // An older file of that name stays as it was.
    std::ofstream(root_ / "files" / "old.exe") << "old";
    Progress progress;
    EXPECT_FALSE(DownloadFile(PackageUrl(c.package).c_str(), FilePath("old.exe").c_str(), Progress::Callback, &progress));
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_pair(0.0, c.lastDone));
    EXPECT_EQ(FileBytes(root_ / "files" / "old.exe"), "old");
    EXPECT_FALSE(fs::exists(root_ / "files" / "old.exe.download"));
  }
  // An unreachable server and a file that cannot be written: the same single failure call.
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::None);
  Progress unwritable;
  EXPECT_FALSE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("no-folder/x.exe").c_str(), Progress::Callback,
                            &unwritable));
  ASSERT_EQ(unwritable.calls.size(), 1u);
  EXPECT_EQ(unwritable.calls[0].first, 0.0);
  server_->Stop();
  Progress unreachable;
  EXPECT_FALSE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("x.exe").c_str(), Progress::Callback,
                            &unreachable));
  ASSERT_EQ(unreachable.calls.size(), 1u);
  EXPECT_EQ(unreachable.calls[0].first, 0.0);
}

TEST_F(UpdateFixture, ADownloadPastItsBoundsFailsAndLeavesNoFile) {
  // The bounds are made small here; the faults never end by themselves.
  struct Case {
    const char* how;
    devsim::PackageFault fault;
    ULONGLONG maxBytes;
    DWORD stallTimeout;
  } cases[] = {
      {"an announced length past the bound", devsim::PackageFault::None, 4096, 30000},
      {"a length past any package", devsim::PackageFault::Oversized, DownloadLimits().maxBytes, 30000},
      {"a body without length or end", devsim::PackageFault::Endless, 64 * 1024, 30000},
      {"half a body, then nothing", devsim::PackageFault::Stall, DownloadLimits().maxBytes, 100},
      {"a byte every 200 ms", devsim::PackageFault::Slow, DownloadLimits().maxBytes, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server_->SetPackageFault("firmware.exe", c.fault);
    std::ofstream(root_ / "files" / "old.exe") << "old";
    DownloadLimits limits;
    limits.maxBytes = c.maxBytes;
    limits.stallTimeout = c.stallTimeout;
    Progress progress;
    EXPECT_FALSE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("old.exe").c_str(), Progress::Callback,
                              &progress, nullptr, limits));
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back().first, 0.0);
    EXPECT_EQ(FileBytes(root_ / "files" / "old.exe"), "old");
    EXPECT_FALSE(fs::exists(root_ / "files" / "old.exe.download"));
  }
  server_->Release();
}

TEST_F(UpdateFixture, StoppingADownloadEndsItWithoutAFile) {
  // Stopped between two chunks: the first progress call sets the stop event.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Progress progress;
  progress.stopOnFirstCall = stop;
  EXPECT_FALSE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("firmware.exe").c_str(), Progress::Callback,
                            &progress, stop));
  EXPECT_EQ(progress.calls.size(), 1u);  // nothing after the stop, no failure call
  EXPECT_FALSE(fs::exists(root_ / "files" / "firmware.exe"));
  EXPECT_FALSE(fs::exists(root_ / "files" / "firmware.exe.download"));

  // Stopped while the server sends nothing: the waiting read ends.
  ResetEvent(stop);
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::Stall);
  Progress stalled;
  std::thread stopper([&] {
    if (server_->WaitForStall(60000)) SetEvent(stop);
  });
  EXPECT_FALSE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("firmware.exe").c_str(), Progress::Callback,
                            &stalled, stop));
  stopper.join();
  EXPECT_LE(stalled.calls.size(), 4u);  // the chunks of the half that came
  for (const auto& call : stalled.calls) EXPECT_EQ(call.first, 8192.0);
  EXPECT_FALSE(fs::exists(root_ / "files" / "firmware.exe"));
  CloseHandle(stop);
}

TEST_F(UpdateFixture, ASlowOrEndlessPackageEndsAtItsFloorBoundOrDeadline) {
  // On real time, as the network's: the windows and deadlines are made short, the server is slower
  // (5 bytes a second) or faster (no end) than any of them.
  struct Case {
    const char* how;
    devsim::PackageFault fault;
    DownloadLimits limits;
    DownloadFailure failure;
    const char* log;
  };
  auto limits = [](ULONGLONG maxBytes, ULONGLONG floorBytes, DWORD floorWindow, DWORD deadline) {
    DownloadLimits l;
    l.maxBytes = maxBytes;
    l.floorBytes = floorBytes;
    l.floorWindow = floorWindow;
    l.deadline = deadline;
    return l;
  };
  const ULONGLONG big = DownloadLimits().maxBytes;
  const Case cases[] = {
      {"under the rate floor", devsim::PackageFault::Slow, limits(big, 64 * 1024, 1000, 0), DownloadFailure::TooSlow,
       "fewer than 65536 bytes came in 1000 ms"},
      {"the rest cannot arrive in time at its pace", devsim::PackageFault::Slow, limits(big, 1, 1000, 60000),
       DownloadFailure::TimedOut, "the rest of 8192 bytes cannot arrive within 60000 ms"},
      {"past the deadline", devsim::PackageFault::Slow, limits(big, 0, 0, 1000), DownloadFailure::TimedOut,
       "the download took longer than 1000 ms"},
      {"half, then nothing past the deadline", devsim::PackageFault::Stall, limits(big, 0, 0, 1000),
       DownloadFailure::TimedOut, "the download took longer than 1000 ms"},
      // A firmware package's own bound, well below the general one.
      {"no length and no end", devsim::PackageFault::Endless, PackageDownloadLimits(false), DownloadFailure::TooLarge,
       "the body grows past the bound 33554432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server_->SetPackageFault("firmware.exe", c.fault);
    ExpectFailedDownload(root_ / "files", PackageUrl("firmware.exe"), c.limits, c.failure, c.log);
  }
  server_->Release();
  // A package at loopback speed is far above the floor.
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::None);
  EXPECT_TRUE(DownloadFile(PackageUrl("firmware.exe").c_str(), FilePath("firmware.exe").c_str(), nullptr, nullptr,
                           nullptr, limits(big, 1, 1, 60000)));
  EXPECT_EQ(PackageDownloadLimits(true).maxBytes, kMaxInstallerBytes);
}

TEST_F(UpdateFixture, HeadersThatTrickleOrNeverEndCutEachRequestAtItsBound) {
  // On real time, as the network's: the server sends a status line and then header lines a byte every
  // 200 ms without end, or at full speed without end; the bounds are made short here.
  using devsim::PackageFault;
  auto limits = [](DWORD headerTimeout, ULONGLONG floorBytes, DWORD floorWindow) {
    DownloadLimits l;
    l.headerTimeout = headerTimeout;
    l.floorBytes = floorBytes;
    l.floorWindow = floorWindow;
    return l;
  };
  const std::string raw = server_->RawOrigin() + "packages/firmware.exe";
  const std::string redirected = server_->Origin() + "packages/firmware.exe";  // 307 to the raw listener
  struct Case {
    const char* how;
    PackageFault fault;
    std::string url;
    DownloadLimits limits;
    DWORD bound;  // the download does not end before it
    DownloadFailure failure;
    const char* log;
    bool getSent;
  } cases[] = {
      {"the HEAD's headers trickle", PackageFault::TrickledHead, raw, limits(800, 0, 0), 800, DownloadFailure::Headers,
       "the headers of HEAD did not come within 800 ms", false},
      {"the GET's headers trickle", PackageFault::TrickledGet, raw, limits(800, 0, 0), 800, DownloadFailure::Headers,
       "the headers of GET did not come within 800 ms", true},
      {"over a redirect", PackageFault::TrickledHead, redirected, limits(800, 0, 0), 800, DownloadFailure::Headers,
       "the headers of HEAD did not come within 800 ms", false},
      // The floor's first window starts with the HEAD: slow headers (1.2 s each, HEAD and GET) count.
      {"slow headers under the floor", PackageFault::SlowHeaders, redirected, limits(30000, 64 * 1024, 1000), 2400,
       DownloadFailure::TooSlow, "fewer than 65536 bytes came in 1000 ms", true},
      {"header lines without end", PackageFault::EndlessHeaders, raw, DownloadLimits(), 0, DownloadFailure::Headers,
       "the headers of HEAD are longer than 65536 bytes", false},
      // A line that curl refuses itself is past the bound as well.
      {"a header line of 100 KB", PackageFault::LongHeaderLine, redirected, DownloadLimits(), 0,
       DownloadFailure::Headers, "the headers of HEAD are longer than 65536 bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server_->SetPackageFault("firmware.exe", c.fault);
    const size_t before = server_->Requests().size();
    const auto start = std::chrono::steady_clock::now();
    ExpectFailedDownload(root_ / "files", plat::Wide(c.url), c.limits, c.failure, c.log);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.bound));
    bool getSent = false;
    const auto requests = server_->Requests();
    for (size_t i = before; i < requests.size(); ++i) getSent = getSent || requests[i].method == "GET";
    EXPECT_EQ(getSent, c.getSent);
  }
  // Slow headers that do end are no fault in themselves.
  server_->SetPackageFault("firmware.exe", PackageFault::SlowHeaders);
  EXPECT_TRUE(DownloadFile(plat::Wide(raw).c_str(), FilePath("firmware.exe").c_str(), nullptr, nullptr));
  EXPECT_EQ(FileBytes(root_ / "files" / "firmware.exe"), FileBytes(update_test::kTestData + "/packages/firmware.exe"));

  // The query: straight to the raw listener, and over the update server's 307 to it.
  server_->SetPackageFault("firmware.exe", PackageFault::None);
  SetDefaultRequestTimeoutForTesting(800);
  struct Query {
    const char* how;
    devsim::QueryFault fault;
    std::string base;
    UpdateQueryFailure failure;
    const char* log;
  } queries[] = {
      {"the query's headers trickle", devsim::QueryFault::TrickledHeaders, server_->RawOrigin() + "api/",
       UpdateQueryFailure::TimedOut, "did not answer in time"},
      {"over a redirect", devsim::QueryFault::TrickledHeaders, server_->BaseUrl(), UpdateQueryFailure::TimedOut,
       "did not answer in time"},
      {"header lines without end", devsim::QueryFault::EndlessHeaders, server_->BaseUrl(), UpdateQueryFailure::TooLong,
       "longer than any answer"},
      {"a header line of 100 KB", devsim::QueryFault::LongHeaderLine, server_->BaseUrl(), UpdateQueryFailure::TooLong,
       "longer than any answer"},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.how);
    server_->SetQueryFault(q.fault);
    update_test::SetUpdateServerSetting(q.base);
    plat::DebugCapture capture;
    UpdateQueryResult result = QueryUpdate(L"OVRIN_2_PX3C_1_Q71_1", 0x0100, true);
    EXPECT_EQ(result.failure, q.failure);
    EXPECT_EQ(result.state, kUpdateStateNone);
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(q.log), std::string::npos) << lines[0];
  }
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12183));  // ERROR_WINHTTP_HEADER_SIZE_OVERFLOW
  SetDefaultRequestTimeoutForTesting(HttpClientSettings().requestTimeout);
}

TEST_F(UpdateFixture, RedirectsAreFollowedToHttpAndHttpsOnlyAndAtMostTenTimes) {
  devsim::UpdateServer other(update_test::kTestData + "/packages");
  std::string error;
  ASSERT_TRUE(other.LoadCatalog(update_test::kTestData + "/catalog.json", &error)) << error;
  ASSERT_TRUE(other.Start());
  server_->AddRedirect("/redirect/moved", 301, "/packages/firmware.exe");
  server_->AddRedirect("/redirect/found", 302, "../packages/firmware.exe");
  server_->AddRedirect("/redirect/temporary", 307, other.Origin() + "packages/firmware.exe");
  for (int i = 0; i < 10; ++i)
    server_->AddRedirect("/redirect/hop" + std::to_string(i), 302, "/redirect/hop" + std::to_string(i + 1));
  server_->AddRedirect("/redirect/hop10", 302, "/packages/firmware.exe");
  server_->AddRedirect("/redirect/loop", 302, "/redirect/loop");
  server_->AddRedirect("/redirect/ftp", 302, "ftp://127.0.0.1:" + std::to_string(other.Port()) + "/firmware.exe");
  const std::string expected = FileBytes(update_test::kTestData + "/packages/firmware.exe");

  // The package: HEAD and GET each follow the chain.
  struct Download {
    const char* path;
    bool arrives;
  } downloads[] = {
      {"redirect/moved", true}, {"redirect/found", true}, {"redirect/temporary", true},
      {"redirect/hop1", true},  // ten redirects
      {"redirect/hop0", false}, {"redirect/loop", false}, {"redirect/ftp", false},
  };
  for (const Download& d : downloads) {
    SCOPED_TRACE(d.path);
    fs::remove(root_ / "files" / "package.exe");
    const size_t before = server_->Requests().size();
    DownloadResult result;
    EXPECT_EQ(DownloadFile(plat::Wide(server_->Origin() + d.path).c_str(), FilePath("package.exe").c_str(), nullptr,
                           nullptr, nullptr, DownloadLimits(), &result),
              d.arrives);
    if (d.arrives) {
      EXPECT_EQ(FileBytes(root_ / "files" / "package.exe"), expected);
    } else {
      EXPECT_EQ(result.failure, DownloadFailure::NotReached);
      EXPECT_FALSE(fs::exists(root_ / "files" / "package.exe"));
      EXPECT_LE(server_->Requests().size() - before, 11u);  // the HEAD's chain, not followed past ten
    }
  }

  // The query: 307 and 308 repeat the POST with its body, 301 and 302 go on as a GET (which the
  // query's address does not answer).
  const std::string body = "app_key=OVRIN_2_PX3C_1_Q71_1&version=100";
  server_->AddRedirect("/redirect/q307", 307, "/api/updates");
  server_->AddRedirect("/redirect/q308", 308, other.BaseUrl() + "updates");
  server_->AddRedirect("/redirect/q301", 301, "/api/updates");
  server_->AddRedirect("/redirect/q302", 302, other.BaseUrl() + "updates");
  struct Query {
    const char* path;
    const devsim::UpdateServer* target;
    DWORD status;
    const char* method;
    std::string body;
  } queries[] = {
      {"redirect/q307", server_.get(), 200, "POST", body},
      {"redirect/q308", &other, 200, "POST", body},
      {"redirect/q301", server_.get(), 404, "GET", ""},
      {"redirect/q302", &other, 404, "GET", ""},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.path);
    std::vector<BYTE> reply(4096, 0);
    DWORD status = 0;
    const int n = HttpRequest(L"POST", plat::Wide(server_->Origin() + q.path).c_str(),
                              reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()), reply.data(),
                              4095, FALSE, &status);
    EXPECT_EQ(status, q.status);
    if (q.status == 200) {
      EXPECT_GT(n, 0);
      EXPECT_NE(std::string(reinterpret_cast<char*>(reply.data())).find("\"Q71\""), std::string::npos);
    }
    ASSERT_FALSE(q.target->Requests().empty());
    EXPECT_EQ(q.target->Requests().back().path, "/api/updates");
    EXPECT_EQ(q.target->Requests().back().method, q.method);
    EXPECT_EQ(q.target->Requests().back().body, q.body);
  }
  // The update check through a redirected address, and a loop that ends it as not reached.
  update_test::SetUpdateServerSetting(server_->Origin() + "redirect/api/");
  server_->AddRedirect("/redirect/api/updates", 307, "/api/updates");
  UpdateQueryResult result = QueryUpdate(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true);
  EXPECT_EQ(result.failure, UpdateQueryFailure::None);
  EXPECT_EQ(result.state, kUpdateStateAvailable);
  server_->AddRedirect("/redirect/api/updates", 307, "/redirect/api/updates");
  EXPECT_EQ(QueryUpdate(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true).failure, UpdateQueryFailure::NotReached);
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12156)  /* ERROR_WINHTTP_REDIRECT_FAILED */);
}

TEST_F(UpdateFixture, AnHttpsAddressIsNeverRedirectedToHttp) {
  const std::string data = update_test::kTestData;
  devsim::UpdateServer secure(data + "/packages", data + "/server-cert.pem", data + "/server-key.pem");
  ASSERT_TRUE(secure.Start());
  setenv("WIN32_TLS_CA_FILE", (data + "/server-cert.pem").c_str(), 1);
  secure.AddRedirect("/redirect/secure", 302, "/packages/firmware.exe");
  secure.AddRedirect("/redirect/down", 302, server_->Origin() + "packages/firmware.exe");
  secure.AddRedirect("/redirect/query", 307, server_->BaseUrl() + "updates");
  // From https to https it goes on; to http it stops, and the http server hears nothing.
  EXPECT_TRUE(DownloadFile(plat::Wide(secure.Origin() + "redirect/secure").c_str(), FilePath("a.exe").c_str(), nullptr,
                           nullptr));
  DownloadResult result;
  EXPECT_FALSE(DownloadFile(plat::Wide(secure.Origin() + "redirect/down").c_str(), FilePath("b.exe").c_str(), nullptr,
                            nullptr, nullptr, DownloadLimits(), &result));
  EXPECT_EQ(result.failure, DownloadFailure::NotReached);
  std::vector<BYTE> reply(256, 0);
  DWORD status = 99;
  const char body[] = "app_key=OVRIN_2_PX3C_1_Q71_1&version=100";
  EXPECT_EQ(HttpRequest(L"POST", plat::Wide(secure.Origin() + "redirect/query").c_str(),
                        reinterpret_cast<const BYTE*>(body), sizeof body - 1, reply.data(), 255, FALSE, &status),
            0);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12156)  /* ERROR_WINHTTP_REDIRECT_FAILED */);
  EXPECT_TRUE(server_->Requests().empty());
  unsetenv("WIN32_TLS_CA_FILE");
}

TEST(AnsiToWideAlloc, CopiesInTheCodePage) {
  wchar_t* wide = AnsiToWideAlloc("caf\xe9", CP_ACP);
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(wide, L"caf\u00e9");
  delete[] wide;
  wide = AnsiToWideAlloc("\xe9\x97\xae", CP_UTF8);
  EXPECT_STREQ(wide, L"\u95ee");
  delete[] wide;
  EXPECT_EQ(AnsiToWideAlloc(nullptr, CP_ACP), nullptr);
}

}  // namespace
