#include "UnsentChangesMark.h"

#include <windows.h>

#include "DebugLog.h"
#include "JsonFile.h"
#include "StringHelpers.h"

namespace {

constexpr char kEntries[] = "unsent";
// A folder has a handful of device kinds; more entries than this are no mark of ours.
constexpr Json::ArrayIndex kMaxEntries = 16;

bool HasShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& entries = document[kEntries];
  return entries.isObject() && entries.size() <= kMaxEntries;
}

std::string KeyOf(const std::wstring& model) { return WideToUtf8(model.c_str()); }

}  // namespace

bool UnsentChangesMark::Holds(const std::wstring& model) const {
  const Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  return !document.isNull() && document[kEntries].isMember(KeyOf(model));
}

bool UnsentChangesMark::Set(const std::wstring& model, const DuiLib::CDuiString& profile) {
  Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  if (document.isNull()) document = Json::Value(Json::objectValue);
  Json::Value& entries = document[kEntries];
  if (!entries.isObject()) entries = Json::Value(Json::objectValue);
  const std::string key = KeyOf(model);
  const std::string name = WideToUtf8(profile.GetData());
  if (entries.isMember(key) && entries[key].asString() == name) return true;
  entries[key] = name;
  if (CJsonFile::WriteJsonFile(m_path, document) != 0) {
    DebugLog(L"the mark of changes the device did not take could not be written: " + std::wstring(m_path.GetData()));
    return false;
  }
  return true;
}

void UnsentChangesMark::Clear(const std::wstring& model) {
  Json::Value document = CJsonFile::ReadUserJsonFile(m_path, HasShape);
  if (document.isNull() || !document[kEntries].isMember(KeyOf(model))) return;
  document[kEntries].removeMember(KeyOf(model));
  if (document[kEntries].empty()) {
    if (!DeleteFileW(m_path)) DebugLog(L"the mark of changes the device did not take could not be removed");
    return;
  }
  if (CJsonFile::WriteJsonFile(m_path, document) != 0)
    DebugLog(L"the mark of changes the device did not take could not be written: " + std::wstring(m_path.GetData()));
}
