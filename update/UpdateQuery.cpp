// The update query and the reading of its reply.
#include "UpdateQuery.h"

#include <json/json.h>

#include <memory>
#include <vector>

#include "DebugLog.h"
#include "HttpClient.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"
#include "UpdateComponents.h"
#include "VersionCompare.h"

namespace {

constexpr int kMaxBaseLength = 2048;

std::string FormEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

DuiLib::CDuiString Text(const Json::Value& value) { return Utf8ToDuiString(JsonText(value)); }

void LogQuery(const DuiLib::CDuiString& appKey, LPCWSTR what) {
  DuiLib::CDuiString line;
  line.Format(L"QueryUpdate %s: %s", appKey.GetData(), what);
  DebugLog(line);
}

}  // namespace

DuiLib::CDuiString GetUpdateServerBase() {
  DuiLib::CDuiString subKey;
  subKey.Format(L"SOFTWARE\\%s", kProductKey);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadUserRegistryValue(subKey, L"UpdateServer", (kMaxBaseLength + 1) * sizeof(wchar_t), type, data) ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return L"";
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  DuiLib::CDuiString base(text.c_str());  // up to the first zero
  if (base.IsEmpty()) return L"";
  if (base.Left(7).CompareNoCase(L"http://") != 0 && base.Left(8).CompareNoCase(L"https://") != 0) {
    DebugLog(L"UpdateServer is not an http or https address: no update server is asked");
    return L"";
  }
  if (base.Right(1) != L"/") base += L"/";
  return base;
}

std::string BuildUpdateQueryBody(const DuiLib::CDuiString& appKey, int currentVersion, bool hexVersion) {
  char version[16];
  snprintf(version, sizeof version, hexVersion ? "%x" : "%d", currentVersion);
  return "app_key=" + FormEncode(WideToUtf8(appKey)) + "&version=" + version;
}

bool ParseUpdateReply(const char* data, size_t size, int currentVersion, bool hexVersion,
                      const DuiLib::CDuiString& installedVersionText, UpdateQueryResult& result) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {
    parsed = size > 0 && reader->parse(data, data + size, &root, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || !root.isObject()) {
    result.failure = UpdateQueryFailure::NotJson;
    return false;
  }
  const Json::Value& path = JsonGet(root, "path");
  const Json::Value& name = JsonGet(root, "name");
  const Json::Value& versionName = JsonGet(root, "version_name");
  const Json::Value& version = JsonGet(root, "version");
  const Json::Value& deviceId = JsonGet(root, "device_id");
  if (!path.isString() || !name.isString() || !versionName.isString() ||
      !(version.isString() || version.isUInt64()) || !deviceId.isIntegral()) {
    result.failure = UpdateQueryFailure::MissingKeys;
    return false;
  }
  const DuiLib::CDuiString v = Text(version);
  if (v.GetLength() > kMaxVersionText || Text(versionName).GetLength() > kMaxVersionText) {
    result.failure = UpdateQueryFailure::BadVersion;
    return false;
  }
  result.downloadUrl = Text(path);
  result.name = Text(name);
  result.versionName = Text(versionName);
  result.serverVersionText = L"V" + v;
  result.deviceId = JsonInt(deviceId);

  DuiLib::CDuiString current;
  if (hexVersion) {
    result.currentVersionText.Format(L"V%04x", static_cast<unsigned>(currentVersion));
    current.Format(L"%x", static_cast<unsigned>(currentVersion));
  } else {
    result.currentVersionText.Format(L"V0%d", currentVersion);
    result.serverVersionText = result.versionName;
    // A dotted version from the server meets the dotted version as installed; a plain number, the
    // installed version's digits.
    if (v.Find(L'.') >= 0 && !installedVersionText.IsEmpty()) current = installedVersionText;
    else current.Format(L"%d", currentVersion);
  }
  result.state = CompareVersions(v, current, hexVersion ? 16 : 10) > 0 ? kUpdateStateAvailable : kUpdateStateUpToDate;
  result.failure = UpdateQueryFailure::None;
  return true;
}

UpdateQueryResult QueryUpdate(const DuiLib::CDuiString& appKey, int currentVersion, bool hexVersion,
                              const DuiLib::CDuiString& installedVersionText, HANDLE stopEvent) {
  UpdateQueryResult result;
  const DuiLib::CDuiString base = GetUpdateServerBase();
  if (base.IsEmpty()) {
    result.name = L"NO_LINK_SERVER";
    result.failure = UpdateQueryFailure::NotReached;
    LogQuery(appKey, L"no update server is set");
    return result;
  }
  const DuiLib::CDuiString url = base + L"updates";
  const std::string body = BuildUpdateQueryBody(appKey, currentVersion, hexVersion);
  InitHttpClientSettings();
  std::vector<BYTE> reply(kUpdateReplyCapacity + 1, 0);
  DWORD status = 0;
  int stored = HttpRequest(L"POST", url, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()),
                           reply.data(), static_cast<DWORD>(kUpdateReplyCapacity), FALSE, &status, stopEvent);
  if (stored == kHttpReplyTooLong || stored == kHttpTimedOut) {
    result.failure = stored == kHttpTimedOut ? UpdateQueryFailure::TimedOut : UpdateQueryFailure::TooLong;
    LogQuery(appKey, stored == kHttpTimedOut ? L"the update server did not answer in time"
                                             : L"the reply is longer than any answer");
    return result;
  }
  if (stored <= 0 && (stored < 0 || memcmp(reply.data(), kNoLinkServer, sizeof kNoLinkServer - 1) == 0)) {
    result.name = L"NO_LINK_SERVER";
    result.failure = UpdateQueryFailure::NotReached;
    LogQuery(appKey, L"the update server was not reached");
    return result;
  }
  if (status == 0) {
    // Sent, but no response came (a broken connection, a redirect that is not followed).
    result.failure = UpdateQueryFailure::NotReached;
    DuiLib::CDuiString what;
    what.Format(L"the update server gave no answer (error %u)", static_cast<unsigned>(GetHttpLastError()));
    LogQuery(appKey, what);
    return result;
  }
  if (status < 200 || status > 299) {
    result.failure = UpdateQueryFailure::HttpStatus;
    DuiLib::CDuiString what;
    what.Format(L"the update server answered with status %u", static_cast<unsigned>(status));
    LogQuery(appKey, what);
    return result;
  }
  if (!ParseUpdateReply(reinterpret_cast<const char*>(reply.data()), static_cast<size_t>(stored), currentVersion,
                        hexVersion, installedVersionText, result))
    LogQuery(appKey, result.failure == UpdateQueryFailure::NotJson      ? L"the reply is not JSON"
                     : result.failure == UpdateQueryFailure::BadVersion ? L"the reply's version is too long"
                                                                        : L"the reply lacks one of its keys");
  return result;
}
