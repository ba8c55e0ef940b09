// The update query: its request, its reply and every wrong answer of the server.
#include <gtest/gtest.h>

#include <cstring>

#include "UpdatePackage.h"
#include "HttpClient.h"
#include "UpdateQuery.h"
#include "UpdateTestSupport.h"
#include "plat/debug.h"

namespace {

using update_test::UpdateFixture;

struct ReplyCase {
  const char* reply;
  int current;
  bool hex;
  const wchar_t* installed;
  bool ok;
  UpdateQueryFailure failure;
  int state = 0;
  const wchar_t* currentText = L"";
  const wchar_t* offeredText = L"";
};

TEST(ParseUpdateReply, ReadsTheKeysAndComparesTheVersions) {
  const char* firmware =
      R"({"path":"http://h/p.exe","name":"KORVA-R512Zedar","version_name":"1.06","version":"0106","device_id":0})";
  static const std::string deep(200, '[');
  const ReplyCase cases[] = {
      {firmware, 0x0105, true, L"", true, UpdateQueryFailure::None, 1, L"V0105", L"V0106"},
      {firmware, 0x0106, true, L"", true, UpdateQueryFailure::None, 7, L"V0106", L"V0106"},
      {firmware, 0x0200, true, L"", true, UpdateQueryFailure::None, 7, L"V0200", L"V0106"},
      // The program: decimal, the offered version shown as the version name.
      {R"({"path":"","name":"Driver","version_name":"1.1.1","version":"111","device_id":1})", 110, false, L"", true,
       UpdateQueryFailure::None, 1, L"V0110", L"1.1.1"},
      // Its installed version "2.0" is newer than "1.9.9", although 20 < 199.
      {R"({"path":"","name":"Driver","version_name":"1.9.9","version":"1.9.9","device_id":1})", 20, false, L"2.0", true,
       UpdateQueryFailure::None, 7, L"V020", L"1.9.9"},
      {R"({"path":"","name":"Driver","version_name":"2.0","version":"2.0","device_id":1})", 199, false, L"1.9.9", true,
       UpdateQueryFailure::None, 1, L"V0199", L"2.0"},
      // A plain number from the server meets the installed version's digits.
      {R"({"path":"","name":"Driver","version_name":"1.1.1","version":"111","device_id":1})", 110, false, L"1.1.0", true,
       UpdateQueryFailure::None, 1, L"V0110", L"1.1.1"},
      // A number as version, comments, keys in any order.
      {"/* c */ {\"device_id\":0, \"version\":262, // x\n \"path\":\"\",\"name\":\"n\",\"version_name\":\"\"}", 0x105,
       true, L"", true, UpdateQueryFailure::None, 1, L"V0105", L"V262"},
      {"", 1, true, L"", false, UpdateQueryFailure::NotJson},
      {"<html>busy</html>", 1, true, L"", false, UpdateQueryFailure::NotJson},
      {R"({"path":"x","name":"n")", 1, true, L"", false, UpdateQueryFailure::NotJson},
      {R"(["path","name"])", 1, true, L"", false, UpdateQueryFailure::NotJson},
      {R"({"path":"","name":"n","version_name":""})", 1, true, L"", false, UpdateQueryFailure::MissingKeys},
      {R"({"path":"","name":"n","version_name":"","version":"2","device_id":"1"})", 1, true, L"", false,
       UpdateQueryFailure::MissingKeys},
      {R"({"path":5,"name":"n","version_name":"","version":"2","device_id":1})", 1, true, L"", false,
       UpdateQueryFailure::MissingKeys},
      {R"({"path":"","name":"n","version_name":"","version":-2,"device_id":1})", 1, true, L"", false,
       UpdateQueryFailure::MissingKeys},
      {deep.c_str(), 1, true, L"", false, UpdateQueryFailure::NotJson},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(std::string(c.reply).substr(0, 60));
    UpdateQueryResult result;
    EXPECT_EQ(ParseUpdateReply(c.reply, strlen(c.reply), c.current, c.hex, c.installed, result), c.ok);
    EXPECT_EQ(result.failure, c.failure);
    if (!c.ok) {
      EXPECT_EQ(result.state, kUpdateStateNone);
      continue;
    }
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(result.currentVersionText, c.currentText);
    EXPECT_EQ(result.serverVersionText, c.offeredText);
  }
}

TEST(UpdateQueryBody, FormEncodedWithTheVersionInItsBase) {
  EXPECT_EQ(BuildUpdateQueryBody(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true),
            "app_key=OVRIN_1_619307_KORVA-R512Zedar_1&version=105");
  EXPECT_EQ(BuildUpdateQueryBody(L"OVRIN_0_ALL_KORVA-R512Zedar_1", 110, false),
            "app_key=OVRIN_0_ALL_KORVA-R512Zedar_1&version=110");
  EXPECT_EQ(BuildUpdateQueryBody(L"a&b=c d", 1, false), "app_key=a%26b%3Dc%20d&version=1");
}

TEST_F(UpdateFixture, TheServerIsAskedWithAWellFormedRequest) {
  UpdateQueryResult result = QueryUpdate(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true);
  EXPECT_EQ(result.failure, UpdateQueryFailure::None);
  EXPECT_EQ(result.state, kUpdateStateAvailable);
  EXPECT_EQ(result.name, L"KORVA-R512Zedar");
  EXPECT_EQ(result.currentVersionText, L"V0105");
  EXPECT_EQ(result.serverVersionText, L"V0106");
  EXPECT_EQ(std::wstring(result.downloadUrl.GetData()), PackageUrl("firmware.exe"));

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/updates");
  const std::string body = "app_key=OVRIN_1_619307_KORVA-R512Zedar_1&version=105";
  EXPECT_EQ(r.body, body);  // no terminating zero
  auto header = [&](const char* name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header("Accept"), "application/prs.Ovrin.v1+json");
  EXPECT_EQ(header("User-Agent"), "WinHTTP Client/1.0");
}

TEST_F(UpdateFixture, UpToDateAndNewerComponents) {
  struct Case {
    const wchar_t* key;
    int version;
    bool hex;
    const wchar_t* installed;
    int state;
    int deviceId;
  } cases[] = {
      {L"OVRIN_1_619307_KORVA-R512Zedar_2", 0x0106, true, L"", kUpdateStateUpToDate, 0},
      {L"OVRIN_2_PX3C_1_Q71_1", 0x0100, true, L"", kUpdateStateUpToDate, 0},
      {L"OVRIN_0_ALL_KORVA-R512Zedar_1", 110, false, L"1.1.0", kUpdateStateAvailable, 1},
      {L"OVRIN_0_ALL_KORVA-R512Zedar_1", 111, false, L"1.1.1", kUpdateStateUpToDate, 1},
      {L"OVRIN_0_ALL_KORVA-R512Zedar_1", 20, false, L"2.0", kUpdateStateUpToDate, 1},  // 2.0 is newer than 1.1.1
      {L"OVRIN_0_ALL_KORVA-R512Zedar_1", 10, false, L"1.0", kUpdateStateAvailable, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.key));
    UpdateQueryResult result = QueryUpdate(c.key, c.version, c.hex, c.installed);
    EXPECT_EQ(result.failure, UpdateQueryFailure::None);
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(result.deviceId, c.deviceId);
  }
}

TEST_F(UpdateFixture, EveryWrongAnswerIsAFailedQuery) {
  struct Case {
    devsim::QueryFault fault;
    const wchar_t* key;
    UpdateQueryFailure failure;
    const char* log;
  } cases[] = {
      {devsim::QueryFault::ErrorStatus, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::HttpStatus, "status 500"},
      {devsim::QueryFault::NonJson, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::NotJson, "not JSON"},
      {devsim::QueryFault::MissingKeys, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::MissingKeys, "lacks"},
      {devsim::QueryFault::None, L"UNKNOWN_KEY", UpdateQueryFailure::HttpStatus, "status 404"},
      {devsim::QueryFault::Endless, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::TooLong, "longer than any answer"},
      {devsim::QueryFault::Oversized, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::TooLong, "longer than any answer"},
      {devsim::QueryFault::LongVersion, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::BadVersion, "version is too long"},
      // A byte every 200 ms never ends within the deadline, made short here.
      {devsim::QueryFault::Slow, L"OVRIN_2_PX3C_1_Q71_1", UpdateQueryFailure::TimedOut, "did not answer in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.key));
    // Only the slow answer meets the short deadline: the others get the whole one, which a slow build
    // needs to read an endless answer up to its bound.
    SetDefaultRequestTimeoutForTesting(c.fault == devsim::QueryFault::Slow ? 500 : HttpClientSettings().requestTimeout);
    server_->SetQueryFault(c.fault);
    plat::DebugCapture log;
    UpdateQueryResult result = QueryUpdate(c.key, 0x0100, true);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.state, kUpdateStateNone);  // never "up to date"
    EXPECT_TRUE(result.name.IsEmpty());
    EXPECT_TRUE(log.Contains(c.log));
  }
  SetDefaultRequestTimeoutForTesting(HttpClientSettings().requestTimeout);

  // A hostile name is only a name: the file it gives is a plain one in the package folder.
  server_->SetQueryFault(devsim::QueryFault::HostileName);
  UpdateQueryResult hostile = QueryUpdate(L"OVRIN_2_PX3C_1_Q71_1", 0x0100, true);
  EXPECT_EQ(hostile.failure, UpdateQueryFailure::None);
  EXPECT_EQ(hostile.name, L"../../..\\evil/Q71");
  EXPECT_EQ(PackageFileName(hostile.name), L"Q71");
}

TEST_F(UpdateFixture, WithoutAServerNothingIsSent) {
  // No setting: not reached at once, the server never asked.
  update_test::DeleteUserValue(L"SOFTWARE\\KORVA-R512Zedar", L"UpdateServer");
  UpdateQueryResult result = QueryUpdate(L"OVRIN_2_PX3C_1_Q71_1", 0x0100, true);
  EXPECT_EQ(result.failure, UpdateQueryFailure::NotReached);
  EXPECT_EQ(result.name, L"NO_LINK_SERVER");
  EXPECT_EQ(result.state, kUpdateStateNone);
  EXPECT_TRUE(server_->Requests().empty());

  // A setting that is no web address counts as none; one without its last slash gets it.
  update_test::SetUpdateServerSetting("file:///etc/");
  EXPECT_TRUE(GetUpdateServerBase().IsEmpty());
  update_test::SetUpdateServerSetting("http://127.0.0.1:1/api");
  EXPECT_EQ(GetUpdateServerBase(), L"http://127.0.0.1:1/api/");

  // A server that has gone: the request cannot be sent.
  update_test::SetUpdateServerSetting(server_->BaseUrl());
  server_->Stop();
  result = QueryUpdate(L"OVRIN_2_PX3C_1_Q71_1", 0x0100, true);
  EXPECT_EQ(result.failure, UpdateQueryFailure::NotReached);
  EXPECT_EQ(result.name, L"NO_LINK_SERVER");
}

}  // namespace

namespace {

TEST_F(UpdateFixture, HttpsWorksThroughTheSameClientAndKeepsTheCertificateChecks) {
  const std::string data = update_test::kTestData;
  devsim::UpdateServer secure(data + "/packages", data + "/server-cert.pem", data + "/server-key.pem");
  ASSERT_TRUE(secure.LoadCatalog(data + "/catalog.json", nullptr));
  ASSERT_TRUE(secure.Start());
  update_test::SetUpdateServerSetting(secure.BaseUrl());
  ASSERT_EQ(secure.BaseUrl().rfind("https://", 0), 0u);

  // The server's certificate is no one's the system trusts: nothing is sent.
  unsetenv("WIN32_TLS_CA_FILE");
  UpdateQueryResult refused = QueryUpdate(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true);
  EXPECT_EQ(refused.failure, UpdateQueryFailure::NotReached);
  EXPECT_EQ(GetHttpLastError(), static_cast<DWORD>(12175));  // ERROR_WINHTTP_SECURE_FAILURE
  EXPECT_TRUE(secure.Requests().empty());

  // Trusted, the query and the download of the package and its signature go over TLS.
  setenv("WIN32_TLS_CA_FILE", (data + "/server-cert.pem").c_str(), 1);
  UpdateQueryResult result = QueryUpdate(L"OVRIN_1_619307_KORVA-R512Zedar_1", 0x0105, true);
  EXPECT_EQ(result.failure, UpdateQueryFailure::None);
  EXPECT_EQ(result.state, kUpdateStateAvailable);
  EXPECT_EQ(result.downloadUrl.Left(8), L"https://");
  DuiLib::CDuiString path = MakePackagePath(result.name);
  EXPECT_EQ(DownloadPackage(result.downloadUrl, path, nullptr, nullptr), PackageDownload::Fetched);
  EXPECT_EQ(VerifyPackage(path), PackageCheck::Verified);
  unsetenv("WIN32_TLS_CA_FILE");
}

}  // namespace
