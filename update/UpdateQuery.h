// The update query: one form-encoded POST per component to "<base>updates", answered with JSON, and
// its result record. The base address is the setting HKCU "SOFTWARE\KORVA-R512Zedar" "UpdateServer"
// (REG_SZ, an http or https URL whose path ends in "api/"); without it nothing is sent and every query
// ends as "server not reached".
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "UIString.h"

// Why a query gave no answer. A failed query is never taken as "up to date".
enum class UpdateQueryFailure {
  None,
  NotReached,   // no server set, or nothing could be sent
  HttpStatus,   // the reply's status is not 2xx
  NotJson,      // the reply is empty or not JSON
  MissingKeys,  // the reply lacks one of its keys, or has one of the wrong type
  TooLong,      // the reply is longer than kUpdateReplyCapacity
  TimedOut,     // the whole query took longer than its deadline
  BadVersion,   // a version text of the reply is longer than kMaxVersionText
};

// Version texts are compared and shown up to this length; a reply with a longer one is a failed query.
constexpr int kMaxVersionText = 32;

// Row states the query gives (the update list's row states).
constexpr int kUpdateStateNone = 0;
constexpr int kUpdateStateAvailable = 1;
constexpr int kUpdateStateUpToDate = 7;

struct UpdateQueryResult {
  int state = kUpdateStateNone;
  int deviceId = 0;                        // the reply's "device_id": 1 marks an application installer
  DuiLib::CDuiString name;                 // the reply's "name", or "NO_LINK_SERVER" when not reached
  DuiLib::CDuiString currentVersionText;   // the component's version now, formatted
  DuiLib::CDuiString versionName;          // the reply's "version_name"
  DuiLib::CDuiString serverVersionText;    // the version the server offers, formatted
  DuiLib::CDuiString downloadUrl;          // the reply's "path"
  DuiLib::CDuiString localFilePath;        // where the package is stored
  UpdateQueryFailure failure = UpdateQueryFailure::None;
};

// The largest reply taken; the buffer stays zero-terminated.
constexpr size_t kUpdateReplyCapacity = 102399;

// The setting's base address, ending in "/"; empty when it is not set or is not an http(s) URL.
DuiLib::CDuiString GetUpdateServerBase();

// "app_key=<key, form-encoded>&version=<version in hexadecimal or decimal>", as UTF-8 without a terminating zero.
std::string BuildUpdateQueryBody(const DuiLib::CDuiString& appKey, int currentVersion, bool hexVersion);

// Reads a reply into result: the texts, the device id, the formatted versions and the state (1 when
// the server's version is newer than the current one, 7 otherwise). installedVersionText, when not
// empty, is the program's own version as installed ("1.2.3"): a dotted version from the server is
// compared with it number by number, a plain number with currentVersion. False,
// with result.failure set, when the reply is not a JSON object with the keys "path", "name",
// "version_name", "version" (text or number) and "device_id" (integer), or when "version" or
// "version_name" is longer than kMaxVersionText.
bool ParseUpdateReply(const char* data, size_t size, int currentVersion, bool hexVersion,
                      const DuiLib::CDuiString& installedVersionText, UpdateQueryResult& result);

// Asks the server about one component. A set stopEvent ends a query that is waiting.
UpdateQueryResult QueryUpdate(const DuiLib::CDuiString& appKey, int currentVersion, bool hexVersion,
                              const DuiLib::CDuiString& installedVersionText = L"", HANDLE stopEvent = nullptr);
