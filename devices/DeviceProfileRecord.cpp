#include "DeviceProfileRecord.h"

#include <windows.h>
#include <shlwapi.h>
#include <json/json.h>

#include "DebugLog.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

// Bounds of what the record may hold: a handful of devices, each with the profiles of its list.
constexpr Json::ArrayIndex kMaxDevices = 16;
constexpr Json::ArrayIndex kMaxProfiles = 64;

constexpr char kDevices[] = "devices";
constexpr char kSize[] = "size";
constexpr char kTime[] = "time";
constexpr char kUnsent[] = "unsent";

bool HasShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& devices = JsonGet(document, kDevices);
  if (!devices.isObject() || devices.size() > kMaxDevices) return false;
  for (const Json::Value& device : devices) {
    if (!device.isObject() || device.size() > kMaxProfiles) return false;
    for (const Json::Value& profile : device)
      if (!profile.isObject()) return false;
  }
  return true;
}

bool HasOldMarkShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& entries = JsonGet(document, kUnsent);
  if (!entries.isObject() || entries.size() > kMaxDevices) return false;
  for (const Json::Value& entry : entries)
    if (!(entry.isString() || (entry.isArray() && entry.size() <= kMaxProfiles))) return false;
  return true;
}

bool HasOldTakenShape(const Json::Value& document) {
  return document.isObject() && JsonGet(document, kDevices).isObject() && JsonGet(document, kDevices).size() <= kMaxDevices;
}

std::string Utf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }
std::string Utf8(const DuiLib::CDuiString& text) { return WideToUtf8(text.GetData()); }
std::string TimeText(uint64_t time) { return std::to_string(time); }

bool IsUnsent(const Json::Value& profile) { return JsonGet(profile, kUnsent).isBool() && JsonGet(profile, kUnsent).asBool(); }
bool IsStamped(const Json::Value& profile) { return JsonGet(profile, kSize).isUInt64() && JsonGet(profile, kTime).isString(); }

// The profile the device last took, as its record names it; empty when none.
std::string StampedProfile(const Json::Value& device) {
  if (!device.isObject()) return {};
  for (const std::string& name : device.getMemberNames())
    if (IsStamped(device[name])) return name;
  return {};
}

// Room under `device` for the entry `name`: an entry of another profile gives way, so that the record
// never grows past what a reader takes.
void MakeRoom(Json::Value& device, const std::string& name, const std::string& key) {
  if (device.isMember(name) || device.size() < kMaxProfiles) return;
  const std::vector<std::string> names = device.getMemberNames();
  std::string gone = names.front();
  for (const std::string& other : names)
    if (!IsStamped(device[other])) {
      gone = other;
      break;
    }
  device.removeMember(gone);
  DebugLog(L"device record: no room for another profile of " + Utf8ToWide(key) + L"; the entry of " +
           Utf8ToWide(gone) + L" gives way");
}

// An old file with what it holds of a device taken out: written again, or removed with its last entry.
void PutBack(const DuiLib::CDuiString& path, const Json::Value& document, const Json::Value& entries) {
  const bool ok = entries.empty() ? DeleteFileW(path) != 0 : CJsonFile::WriteJsonFile(path, document) == 0;
  if (!ok) DebugLog(L"device record: the older file could not be brought up to date: " + std::wstring(path.GetData()));
}

}  // namespace

Json::Value DeviceProfileRecord::Load(const std::wstring& device) {
  const DuiLib::CDuiString path = Path();
  Json::Value document;
  // A damaged record is set aside whole: every device is then read or written as at its first connect.
  if (PathFileExistsW(path)) document = CJsonFile::ReadUserJsonFile(path, HasShape);
  if (document.isNull()) document = Json::Value(Json::objectValue);
  if (!JsonGet(document, kDevices).isObject()) document[kDevices] = Json::Value(Json::objectValue);
  FoldOldFiles(Utf8(device), document);
  return document;
}

void DeviceProfileRecord::FoldOldFiles(const std::string& key, Json::Value& document) {
  const DuiLib::CDuiString markPath = m_folder + kOldMarkName;
  const DuiLib::CDuiString takenPath = m_folder + kOldTakenName;
  const bool markThere = PathFileExistsW(markPath) != 0;
  const bool takenThere = PathFileExistsW(takenPath) != 0;
  if (!markThere && !takenThere) return;
  // A damaged older file is set aside as any user file is; what it held is not folded.
  Json::Value mark = markThere ? CJsonFile::ReadUserJsonFile(markPath, HasOldMarkShape) : Json::Value();
  Json::Value taken = takenThere ? CJsonFile::ReadUserJsonFile(takenPath, HasOldTakenShape) : Json::Value();
  // The older file of the profiles taken named each model, whose devices have one name each.
  const std::string model = key.substr(0, key.find('@'));
  const bool inMark = !mark.isNull() && mark[kUnsent].isMember(key);
  const bool inTaken = !taken.isNull() && taken[kDevices].isMember(model);
  if (!inMark && !inTaken) return;

  Json::Value& devices = document[kDevices];
  if (!devices.isMember(key) && devices.size() >= kMaxDevices) {
    DebugLog(L"device record: no room for another device; the older files are kept as they are");
    return;
  }
  Json::Value entry = devices.isMember(key) && devices[key].isObject() ? devices[key] : Json::Value(Json::objectValue);
  if (inMark) {
    const Json::Value& listed = mark[kUnsent][key];
    // The mark's older form named a single profile.
    Json::Value names(Json::arrayValue);
    if (listed.isString()) names.append(listed);
    if (listed.isArray()) names = listed;
    for (const Json::Value& name : names) {
      if (!name.isString() || name.asString().empty()) continue;
      MakeRoom(entry, name.asString(), key);
      entry[name.asString()][kUnsent] = true;
    }
  }
  if (inTaken) {
    const Json::Value& old = taken[kDevices][model];
    const Json::Value& profile = JsonGet(old, "profile");
    // What this record says the device took since stands over what the older file said.
    if (profile.isString() && !profile.asString().empty() && JsonGet(old, kSize).isUInt64() &&
        JsonGet(old, kTime).isString() && StampedProfile(entry).empty()) {
      MakeRoom(entry, profile.asString(), key);
      Json::Value& into = entry[profile.asString()];
      into[kSize] = JsonGet(old, kSize);
      into[kTime] = JsonGet(old, kTime);
    }
  }
  if (entry.empty())
    devices.removeMember(key);
  else
    devices[key] = entry;
  // The older files give up what was folded only once the record holds it: read once, never lost.
  if (!Store(document)) return;
  DebugLog(L"device record: what the older files held of " + Utf8ToWide(key) + L" is folded into it");
  if (inMark) {
    mark[kUnsent].removeMember(key);
    PutBack(markPath, mark, mark[kUnsent]);
  }
  if (inTaken) {
    taken[kDevices].removeMember(model);
    PutBack(takenPath, taken, taken[kDevices]);
  }
}

bool DeviceProfileRecord::Store(const Json::Value& document) {
  const DuiLib::CDuiString path = Path();
  // The file goes with its last entry.
  if (JsonGet(document, kDevices).empty()) {
    if (!PathFileExistsW(path) || DeleteFileW(path)) return true;
    DebugLog(L"device record could not be removed: " + std::wstring(path.GetData()));
    return false;
  }
  if (CJsonFile::WriteJsonFile(path, document) != 0) {
    DebugLog(L"device record could not be written: " + std::wstring(path.GetData()));
    return false;
  }
  return true;
}

bool DeviceProfileRecord::IsBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  const Json::Value document = Load(device);
  return IsUnsent(JsonGet(JsonGet(JsonGet(document, kDevices), Utf8(device).c_str()), Utf8(profile).c_str()));
}

bool DeviceProfileRecord::SetBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  if (profile.IsEmpty()) return true;
  Json::Value document = Load(device);
  Json::Value& devices = document[kDevices];
  const std::string key = Utf8(device);
  const std::string name = Utf8(profile);
  if (devices.isMember(key) && IsUnsent(JsonGet(devices[key], name.c_str()))) return true;
  if (!devices.isMember(key) && devices.size() >= kMaxDevices) {
    DebugLog(L"device record: no room for another device; the mark of changes it did not take is not written");
    return false;
  }
  Json::Value& entry = devices[key];
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  MakeRoom(entry, name, key);
  entry[name][kUnsent] = true;
  return Store(document);
}

bool DeviceProfileRecord::ClearBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  Json::Value document = Load(device);
  Json::Value& devices = document[kDevices];
  const std::string key = Utf8(device);
  const std::string name = Utf8(profile);
  if (!devices.isMember(key) || !IsUnsent(JsonGet(devices[key], name.c_str()))) return true;
  Json::Value& entry = devices[key];
  entry[name].removeMember(kUnsent);
  if (entry[name].empty()) entry.removeMember(name);
  if (entry.empty()) devices.removeMember(key);
  return Store(document);
}

DeviceProfileRecord::AtConnect DeviceProfileRecord::Decide(const std::wstring& device, const DuiLib::CDuiString& profile,
                                                           const DuiLib::CDuiString& profilePath) {
  const Json::Value document = Load(device);
  const Json::Value& entry = JsonGet(JsonGet(document, kDevices), Utf8(device).c_str());
  const std::string name = Utf8(profile);
  const Json::Value& shown = JsonGet(entry, name.c_str());
  // Changes the device never took are written, whatever it took before.
  if (IsUnsent(shown)) return AtConnect::Write;
  const std::string took = StampedProfile(entry);
  // First connect on this folder: the device's values are the profile's, as they always were.
  if (took.empty()) return AtConnect::Read;
  const FileStamp now = FileStamp::Of(profilePath);
  const bool same = took == name && now.Exists() && JsonGet(shown, kSize).asUInt64() == now.Size() &&
                    JsonGet(shown, kTime).asString() == TimeText(now.WriteTime());
  return same ? AtConnect::Read : AtConnect::Write;
}

bool DeviceProfileRecord::Took(const std::wstring& device, const DuiLib::CDuiString& profile, const FileStamp& stamp) {
  if (profile.IsEmpty() || !stamp.Exists()) return true;
  Json::Value document = Load(device);
  Json::Value& devices = document[kDevices];
  const std::string key = Utf8(device);
  const std::string name = Utf8(profile);
  if (!devices.isMember(key) && devices.size() >= kMaxDevices) {
    DebugLog(L"device record: no room for another device; what it took is not recorded");
    return false;
  }
  const Json::Value before = devices.isMember(key) ? devices[key] : Json::Value(Json::objectValue);
  // The device holds one profile: the others' stamps go, their marks stay.
  Json::Value entry(Json::objectValue);
  for (const std::string& other : before.getMemberNames()) {
    if (other == name) continue;
    Json::Value kept = before[other];
    kept.removeMember(kSize);
    kept.removeMember(kTime);
    if (!kept.empty()) entry[other] = kept;
  }
  Json::Value taken = before.isMember(name) ? before[name] : Json::Value(Json::objectValue);
  taken[kSize] = Json::UInt64(stamp.Size());
  taken[kTime] = TimeText(stamp.WriteTime());
  MakeRoom(entry, name, key);
  entry[name] = taken;
  if (entry == before) return true;
  devices[key] = entry;
  return Store(document);
}
