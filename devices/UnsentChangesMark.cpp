#include "UnsentChangesMark.h"

#include <windows.h>

#include "DebugLog.h"
#include "JsonFile.h"
#include "StringHelpers.h"

namespace {

constexpr char kEntries[] = "unsent";
// A folder has a handful of devices, each with a list of profiles; more than this is no mark of ours.
constexpr Json::ArrayIndex kMaxEntries = 16;
constexpr Json::ArrayIndex kMaxProfiles = 64;

bool HasShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& entries = document[kEntries];
  if (!entries.isObject() || entries.size() > kMaxEntries) return false;
  for (const Json::Value& entry : entries)
    if (!(entry.isString() || (entry.isArray() && entry.size() <= kMaxProfiles))) return false;
  return true;
}

std::string Utf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }

// The profiles of an entry; a single name is a list of one.
Json::Value ProfilesOf(const Json::Value& entry) {
  if (entry.isArray()) return entry;
  Json::Value list(Json::arrayValue);
  if (entry.isString()) list.append(entry);
  return list;
}

bool Lists(const Json::Value& profiles, const std::string& name) {
  for (const Json::Value& profile : profiles)
    if (profile.isString() && profile.asString() == name) return true;
  return false;
}

}  // namespace

bool UnsentChangesMark::Holds(const std::wstring& device, const DuiLib::CDuiString& profile) const {
  const Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  if (document.isNull()) return false;
  const std::string key = Utf8(device);
  return document[kEntries].isMember(key) && Lists(ProfilesOf(document[kEntries][key]), Utf8(profile.GetData()));
}

bool UnsentChangesMark::Set(const std::wstring& device, const DuiLib::CDuiString& profile) {
  Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  if (document.isNull()) document = Json::Value(Json::objectValue);
  Json::Value& entries = document[kEntries];
  if (!entries.isObject()) entries = Json::Value(Json::objectValue);
  const std::string key = Utf8(device);
  const std::string name = Utf8(profile.GetData());
  Json::Value profiles = ProfilesOf(entries[key]);
  if (Lists(profiles, name)) return true;
  if (!entries.isMember(key) && entries.size() >= kMaxEntries) {
    DebugLog(L"the mark of changes the device did not take has no room for another device");
    return false;
  }
  // The oldest profile gives way: the mark never grows past what a reader takes.
  if (profiles.size() >= kMaxProfiles) {
    Json::Value kept(Json::arrayValue);
    for (Json::ArrayIndex i = 1; i < profiles.size(); ++i) kept.append(profiles[i]);
    profiles = kept;
  }
  profiles.append(name);
  entries[key] = profiles;
  if (CJsonFile::WriteJsonFile(m_path, document) != 0) {
    DebugLog(L"the mark of changes the device did not take could not be written: " + std::wstring(m_path.GetData()));
    return false;
  }
  return true;
}

bool UnsentChangesMark::Clear(const std::wstring& device, const DuiLib::CDuiString& profile) {
  Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  const std::string key = Utf8(device);
  if (document.isNull() || !document[kEntries].isMember(key)) return true;
  const std::string name = Utf8(profile.GetData());
  const Json::Value profiles = ProfilesOf(document[kEntries][key]);
  if (!Lists(profiles, name)) return true;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& other : profiles)
    if (!(other.isString() && other.asString() == name)) kept.append(other);
  if (kept.empty())
    document[kEntries].removeMember(key);
  else
    document[kEntries][key] = kept;
  if (document[kEntries].empty()) {
    if (!DeleteFileW(m_path)) {
      DebugLog(L"the mark of changes the device did not take could not be removed: " + std::wstring(m_path.GetData()));
      return false;
    }
    return true;
  }
  if (CJsonFile::WriteJsonFile(m_path, document) != 0) {
    DebugLog(L"the mark of changes the device did not take could not be written: " + std::wstring(m_path.GetData()));
    return false;
  }
  return true;
}
