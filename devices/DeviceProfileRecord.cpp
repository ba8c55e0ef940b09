#include "DeviceProfileRecord.h"

#include <shlwapi.h>
#include <json/json.h>

#include "DebugLog.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

// Bounds of what the file may hold: a few models, names of profile files.
constexpr Json::ArrayIndex kMaxModels = 16;

bool HasShape(const Json::Value& document) { return document.isObject() && JsonGet(document, "devices").isObject(); }

Json::Value Read(const DuiLib::CDuiString& path) {
  if (!PathFileExistsW(path)) return Json::Value(Json::objectValue);
  // A damaged record is set aside whole: every device is then written with the profile once.
  Json::Value document = CJsonFile::ReadUserJsonFile(path, HasShape);
  return document.isNull() ? Json::Value(Json::objectValue) : document;
}

std::string TimeText(uint64_t time) { return std::to_string(time); }

}  // namespace

DeviceProfileRecord::AtConnect DeviceProfileRecord::Decide(const std::wstring& model, const DuiLib::CDuiString& profile,
                                                           const DuiLib::CDuiString& profilePath) const {
  const Json::Value document = Read(m_path);
  const Json::Value& entry = JsonGet(JsonGet(document, "devices"), WideToUtf8(model.c_str()).c_str());
  // First connect on this folder: the device's values are the profile's, as they always were.
  if (!entry.isObject()) return AtConnect::Read;
  const FileStamp now = FileStamp::Of(profilePath);
  const Json::Value& size = JsonGet(entry, "size");
  const bool same = JsonGet(entry, "profile").isString() && Utf8ToDuiString(JsonGet(entry, "profile").asString()) == profile &&
                    now.Exists() && size.isUInt64() && size.asUInt64() == now.Size() &&
                    JsonGet(entry, "time").isString() && JsonGet(entry, "time").asString() == TimeText(now.WriteTime());
  return same ? AtConnect::Read : AtConnect::Write;
}

bool DeviceProfileRecord::Took(const std::wstring& model, const DuiLib::CDuiString& profile, const FileStamp& stamp) {
  if (profile.IsEmpty() || !stamp.Exists()) return true;
  Json::Value document = Read(m_path);
  Json::Value& devices = JsonMember(document, "devices");
  if (!devices.isObject()) devices = Json::Value(Json::objectValue);
  const std::string key = WideToUtf8(model.c_str());
  Json::Value entry(Json::objectValue);
  entry["profile"] = WideToUtf8(profile);
  entry["size"] = Json::UInt64(stamp.Size());
  entry["time"] = TimeText(stamp.WriteTime());
  if (devices.isMember(key) && devices[key] == entry) return true;
  if (!devices.isMember(key) && devices.size() >= kMaxModels) {
    DebugLog(L"device profile record: no room for another model; it is not recorded");
    return false;
  }
  devices[key] = entry;
  if (CJsonFile::WriteJsonFile(m_path, document) != 0) {
    DebugLog(std::wstring(L"device profile record could not be written: ") + m_path.GetData());
    return false;
  }
  return true;
}
