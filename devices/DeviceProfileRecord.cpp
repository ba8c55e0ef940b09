#include "DeviceProfileRecord.h"

#include <windows.h>
#include <shlwapi.h>
#include <json/json.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "DebugLog.h"
#include "FileCopy.h"
#include "FileStamp.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

using Record = DeviceProfileRecord;

constexpr char kForm[] = "form";
constexpr int kThisForm = 2;
constexpr char kDevices[] = "devices";
constexpr char kUsed[] = "used";
constexpr char kHeld[] = "held";
constexpr char kProfile[] = "profile";
constexpr char kBlock[] = "block";
constexpr char kKeys[] = "keys";
constexpr char kRecoil[] = "recoil";
constexpr char kProfiles[] = "profiles";
constexpr char kUnsent[] = "unsent";
constexpr char kColors[] = "colors";
constexpr char kAllColors[] = "allColors";
constexpr char kSize[] = "size";
constexpr char kTime[] = "time";
constexpr size_t kColorBytes = Record::kColorGroups / 8;

std::string Utf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }
std::string Utf8(const DuiLib::CDuiString& text) { return WideToUtf8(text.GetData()); }

bool NameFits(const std::string& name) { return !name.empty() && name.size() <= Record::kMaxNameBytes; }
bool IsTrue(const Json::Value& value) { return value.isBool() && value.asBool(); }

std::string Hex(const std::vector<BYTE>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a hex string of at most `maxBytes` bytes; false for anything else.
bool FromHex(const Json::Value& value, size_t maxBytes, std::vector<BYTE>& bytes) {
  if (!value.isString()) return false;
  const std::string text = value.asString();
  if (text.size() % 2 != 0 || text.size() > 2 * maxBytes) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<BYTE>(high << 4 | low));
  }
  return true;
}

bool IsColorMask(const Json::Value& value) {
  std::vector<BYTE> bytes;
  return FromHex(value, kColorBytes, bytes) && bytes.size() == kColorBytes;
}

// ---- The form of the record ------------------------------------------------------------------------------

bool HasProfileShape(const Json::Value& entry) {
  if (!entry.isObject() || entry.size() > 3) return false;
  for (const std::string& name : entry.getMemberNames()) {
    const Json::Value& value = entry[name];
    if (name == kUnsent || name == kAllColors) {
      if (!value.isBool()) return false;
    } else if (name != kColors || !IsColorMask(value)) {
      return false;
    }
  }
  return true;
}

bool HasHeldShape(const Json::Value& held) {
  std::vector<BYTE> bytes;
  const Json::Value& profile = JsonGet(held, kProfile);
  return held.isObject() && held.size() == 3 && profile.isString() && NameFits(profile.asString()) &&
         FromHex(JsonGet(held, kBlock), Record::kMaxBlockBytes, bytes) && FromHex(JsonGet(held, kKeys), Record::kMaxKeyBytes, bytes);
}

bool HasDeviceShape(const Json::Value& device) {
  if (!device.isObject() || device.size() > 4) return false;
  for (const std::string& name : device.getMemberNames()) {
    const Json::Value& value = device[name];
    if (name == kUsed) {
      if (!value.isUInt64()) return false;
    } else if (name == kRecoil) {
      if (!value.isBool()) return false;
    } else if (name == kHeld) {
      if (!HasHeldShape(value)) return false;
    } else if (name == kProfiles) {
      if (!value.isObject() || value.size() > Record::kMaxProfiles) return false;
      for (const std::string& profile : value.getMemberNames())
        if (!NameFits(profile) || !HasProfileShape(value[profile])) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The earlier form: under each device its profiles, each with "size", "time" and "unsent".
bool HasEarlierDeviceShape(const Json::Value& device) {
  if (!device.isObject() || device.size() > Record::kMaxProfiles) return false;
  for (const Json::Value& profile : device)
    if (!profile.isObject() || profile.size() > 3) return false;
  return true;
}

bool HasShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const bool earlier = !document.isMember(kForm);
  if (!earlier && !(document[kForm].isInt() && document[kForm].asInt() == kThisForm)) return false;
  if (document.size() > (earlier ? 1u : 2u)) return false;
  const Json::Value& devices = JsonGet(document, kDevices);
  if (!devices.isObject() || devices.size() > Record::kMaxDevices) return false;
  for (const std::string& name : devices.getMemberNames())
    if (!NameFits(name) || !(earlier ? HasEarlierDeviceShape(devices[name]) : HasDeviceShape(devices[name]))) return false;
  return true;
}

bool HasOldMarkShape(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& entries = JsonGet(document, kUnsent);
  if (!entries.isObject() || entries.size() > Record::kMaxDevices) return false;
  for (const Json::Value& entry : entries)
    if (!(entry.isString() || (entry.isArray() && entry.size() <= Record::kMaxProfiles))) return false;
  return true;
}

bool HasOldTakenShape(const Json::Value& document) {
  return document.isObject() && JsonGet(document, kDevices).isObject() &&
         JsonGet(document, kDevices).size() <= Record::kMaxDevices;
}

Json::Value NewDocument() {
  Json::Value document(Json::objectValue);
  document[kForm] = kThisForm;
  document[kDevices] = Json::Value(Json::objectValue);
  return document;
}

// An entry of another profile gives way, so that a device's entry never grows past what a reader takes.
void MakeRoom(Json::Value& profiles, const std::string& name, const std::string& device) {
  if (profiles.isMember(name) || profiles.size() < Record::kMaxProfiles) return;
  const std::vector<std::string> names = profiles.getMemberNames();
  std::string gone = names.front();
  for (const std::string& other : names)
    if (!IsTrue(JsonGet(profiles[other], kUnsent))) {
      gone = other;
      break;
    }
  profiles.removeMember(gone);
  DebugLog(L"device record: no room for another profile of " + Utf8ToWide(device) + L"; the entry of " +
           Utf8ToWide(gone) + L" gives way");
}

// The entry of `profile` under a device's entry, made when there is none; null for a name beyond bounds.
Json::Value* ProfileEntry(Json::Value& device, const std::string& profile, const std::string& key) {
  if (!NameFits(profile)) {
    DebugLog(L"device record: the profile name " + Utf8ToWide(profile) + L" is longer than the record takes");
    return nullptr;
  }
  Json::Value& profiles = device[kProfiles];
  if (!profiles.isObject()) profiles = Json::Value(Json::objectValue);
  MakeRoom(profiles, profile, key);
  Json::Value& entry = profiles[profile];
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  return &entry;
}

// Profile entries without a mark go, and so do an empty "profiles" and a recoil mark that is off.
void Tidy(Json::Value& device) {
  if (device.isMember(kProfiles)) {
    Json::Value& profiles = device[kProfiles];
    for (const std::string& name : profiles.getMemberNames()) {
      Json::Value& entry = profiles[name];
      for (const char* flag : {kUnsent, kAllColors})
        if (entry.isMember(flag) && !IsTrue(entry[flag])) entry.removeMember(flag);
      if (entry.empty()) profiles.removeMember(name);
    }
    if (profiles.empty()) device.removeMember(kProfiles);
  }
  if (device.isMember(kRecoil) && !IsTrue(device[kRecoil])) device.removeMember(kRecoil);
}

Json::Value WithoutUse(Json::Value entry) {
  if (entry.isObject()) entry.removeMember(kUsed);
  return entry;
}

uint64_t UseOf(const Json::Value& device) {
  const Json::Value& used = JsonGet(device, kUsed);
  return used.isUInt64() ? used.asUInt64() : 0;
}

// The record of the earlier form, which knew no values: only its marks are kept.
Json::Value FromEarlierForm(const Json::Value& earlier) {
  Json::Value document = NewDocument();
  const Json::Value& devices = JsonGet(earlier, kDevices);
  for (const std::string& key : devices.getMemberNames()) {
    Json::Value entry(Json::objectValue);
    for (const std::string& profile : devices[key].getMemberNames()) {
      if (!IsTrue(JsonGet(devices[key][profile], kUnsent))) continue;
      if (Json::Value* marked = ProfileEntry(entry, profile, key)) {
        (*marked)[kUnsent] = true;
        (*marked)[kAllColors] = true;
      }
    }
    if (!entry.empty()) document[kDevices][key] = entry;
  }
  return document;
}

// An old file with what it holds of a device taken out: written again, or removed with its last entry.
void PutBack(const DuiLib::CDuiString& path, const Json::Value& document, const Json::Value& entries) {
  const bool ok = entries.empty() ? DeleteFileW(path) != 0 : CJsonFile::WriteJsonFile(path, document) == 0;
  if (!ok) DebugLog(L"device record: the older file could not be brought up to date: " + std::wstring(path.GetData()));
}

// Whether a device's entry holds something the device lacks: it keeps its entry.
bool HasMark(const Json::Value& device) {
  if (IsTrue(JsonGet(device, kRecoil))) return true;
  for (const Json::Value& profile : JsonGet(device, kProfiles))
    if (IsTrue(JsonGet(profile, kUnsent)) || IsTrue(JsonGet(profile, kAllColors)) || JsonGet(profile, kColors).isString())
      return true;
  return false;
}

// What a device's entry holds, for the log line of an entry that gives way.
std::string Holding(const Json::Value& device) {
  std::vector<std::string> parts;
  for (const std::string& name : JsonGet(device, kProfiles).getMemberNames()) {
    const Json::Value& profile = device[kProfiles][name];
    if (IsTrue(JsonGet(profile, kUnsent))) parts.push_back("the changes of " + name + " it never took");
    if (IsTrue(JsonGet(profile, kAllColors)) || JsonGet(profile, kColors).isString())
      parts.push_back("the colours of " + name + " it lacks");
  }
  if (IsTrue(JsonGet(device, kRecoil))) parts.push_back("the recoil data it lacks");
  const Json::Value& held = JsonGet(device, kHeld);
  if (held.isObject()) parts.push_back("what it last agreed on with " + JsonGet(held, kProfile).asString());
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text.empty() ? "nothing" : text;
}

// What the program knows of each record file: the devices connected in this run, and the file as it was
// last read or written, with its stamp then. Any thread, under the lock.
struct Known {
  std::set<std::string> connected;
  FileStamp stamp;
  std::shared_ptr<const Json::Value> document;  // null: never read
};
std::mutex g_knownLock;
std::map<std::wstring, Known> g_known;

std::wstring KnownKey(const DuiLib::CDuiString& path) {
  std::wstring key = path.GetData();
  for (wchar_t& c : key) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
  return key;
}

bool IsConnected(const DuiLib::CDuiString& path, const std::string& device) {
  std::lock_guard<std::mutex> guard(g_knownLock);
  const auto found = g_known.find(KnownKey(path));
  return found != g_known.end() && found->second.connected.count(device) != 0;
}

uint64_t NextUse(const Json::Value& document) {
  uint64_t next = 0;
  for (const Json::Value& other : JsonGet(document, kDevices)) next = std::max(next, UseOf(other) + 1);
  return next;
}

}  // namespace

// ---- The file -------------------------------------------------------------------------------------------

std::shared_ptr<const Json::Value> DeviceProfileRecord::Read() {
  const DuiLib::CDuiString path = Path();
  // Taken before the read: a write that comes between is seen at the next look.
  const FileStamp stamp = FileStamp::Of(path);
  {
    std::lock_guard<std::mutex> guard(g_knownLock);
    const Known& known = g_known[KnownKey(path)];
    if (known.document != nullptr && known.stamp.Matches(stamp)) return known.document;
  }
  Json::Value document;
  // A damaged record is set aside whole: every device is then read or written as at its first connect.
  // One beyond the bounds is not even read: it would cost the window more than any record of its devices.
  if (stamp.Exists()) {
    if (stamp.Size() > kMaxFileBytes)
      SetDamagedFileAside(path, L"it is larger than a record of its devices can be");
    else
      document = CJsonFile::ReadUserJsonFile(path, HasShape);
  }
  if (document.isNull())
    document = NewDocument();
  else if (!document.isMember(kForm))
    document = FromEarlierForm(document);
  auto taken = std::make_shared<const Json::Value>(std::move(document));
  std::lock_guard<std::mutex> guard(g_knownLock);
  Known& known = g_known[KnownKey(path)];
  known.stamp = stamp;
  known.document = taken;
  return taken;
}

bool DeviceProfileRecord::OldFilesThere() const {
  return PathFileExistsW(m_folder + kOldMarkName) || PathFileExistsW(m_folder + kOldTakenName);
}

Json::Value DeviceProfileRecord::Load(const std::wstring& device) {
  Json::Value document = *Read();
  FoldOldFiles(Utf8(device), document);
  return document;
}

std::shared_ptr<const Json::Value> DeviceProfileRecord::Current(const std::wstring& device) {
  if (OldFilesThere()) return std::make_shared<const Json::Value>(Load(device));
  return Read();
}

bool DeviceProfileRecord::Store(Json::Value& document) {
  const DuiLib::CDuiString path = Path();
  document[kForm] = kThisForm;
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
  // What was written is what the next question finds, unless the file changes again.
  std::lock_guard<std::mutex> guard(g_knownLock);
  Known& known = g_known[KnownKey(path)];
  known.stamp = FileStamp::Of(path);
  known.document = std::make_shared<const Json::Value>(document);
  return true;
}

Json::Value* DeviceProfileRecord::DeviceEntry(Json::Value& document, const std::string& key) {
  if (!NameFits(key)) {
    DebugLog(L"device record: the device name " + Utf8ToWide(key) + L" is longer than the record takes");
    return nullptr;
  }
  Json::Value& devices = document[kDevices];
  if (!devices.isMember(key) && devices.size() >= kMaxDevices) {
    // The entry used longest ago gives way: one without a mark before one with a mark, which the device
    // then loses; never the entry of a device in use.
    std::string unmarked, marked;
    for (const std::string& name : devices.getMemberNames()) {
      if (IsConnected(Path(), name)) continue;
      std::string& oldest = HasMark(devices[name]) ? marked : unmarked;
      if (oldest.empty() || UseOf(devices[name]) < UseOf(devices[oldest])) oldest = name;
    }
    if (unmarked.empty() && marked.empty()) {
      DebugLog(L"device record: the record is full of devices connected in this run; " + Utf8ToWide(key) +
               L" is not recorded (it is read or written as at a first connect)");
      return nullptr;
    }
    if (!unmarked.empty()) {
      DebugLog(L"device record: the record is full; the entry of " + Utf8ToWide(unmarked) +
               L", used longest ago, gives way to " + Utf8ToWide(key));
    } else {
      DebugLog(L"device record: the record is full of devices behind their profiles; the entry of " +
               Utf8ToWide(marked) + L", absent longest, gives way to " + Utf8ToWide(key) + L": it loses " +
               Utf8ToWide(Holding(devices[marked])) + L" (it is read or written as at a first connect)");
    }
    devices.removeMember(unmarked.empty() ? marked : unmarked);
  }
  Json::Value& entry = devices[key];
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  return &entry;
}

template <class Change>
bool DeviceProfileRecord::Update(const std::wstring& device, Change change) {
  const std::string key = Utf8(device);
  if (!NameFits(key)) {
    DebugLog(L"device record: the device name " + device + L" is longer than the record takes");
    return false;
  }
  // The change is made on the device's entry alone: the record is copied, and written, only when it changes.
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& devices = JsonGet(*current, kDevices);
  const Json::Value before = devices.isMember(key) ? devices[key] : Json::Value(Json::objectValue);
  Json::Value changed = before;
  if (!change(changed)) return false;
  Tidy(changed);
  if (WithoutUse(changed) == WithoutUse(before)) return true;
  Json::Value document = *current;
  if (WithoutUse(changed).empty()) {
    document[kDevices].removeMember(key);
    return Store(document);
  }
  Json::Value* entry = DeviceEntry(document, key);
  if (entry == nullptr) return false;
  *entry = std::move(changed);
  (*entry)[kUsed] = Json::UInt64(NextUse(document));
  return Store(document);
}

bool DeviceProfileRecord::NoteConnected(const std::wstring& device) {
  const std::string key = Utf8(device);
  {
    std::lock_guard<std::mutex> guard(g_knownLock);
    g_known[KnownKey(Path())].connected.insert(key);
  }
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& devices = JsonGet(*current, kDevices);
  // A device without an entry gets one with its first change; one that is the newest already stays so.
  if (!devices.isMember(key)) return true;
  uint64_t newest = 0;
  for (const std::string& name : devices.getMemberNames())
    if (name != key) newest = std::max(newest, UseOf(devices[name]) + 1);
  if (UseOf(devices[key]) >= newest && devices[key].isMember(kUsed)) return true;
  Json::Value document = *current;
  document[kDevices][key][kUsed] = Json::UInt64(NextUse(document));
  return Store(document);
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
  // The earlier version named each device by its model, whose devices have one name each; a later one
  // by the device's own name.
  const std::string model = key.substr(0, key.find('@'));
  std::vector<std::string> markNames;
  for (const std::string& name : {key, model})
    if (!mark.isNull() && mark[kUnsent].isMember(name) &&
        std::find(markNames.begin(), markNames.end(), name) == markNames.end())
      markNames.push_back(name);
  const bool inTaken = !taken.isNull() && taken[kDevices].isMember(model);
  if (markNames.empty() && !inTaken) return;

  Json::Value* entry = DeviceEntry(document, key);
  if (entry == nullptr) return;
  auto markBehind = [&](const std::string& profile) {
    if (Json::Value* marked = ProfileEntry(*entry, profile, key)) {
      (*marked)[kUnsent] = true;
      // Which custom colour groups it lacks was never kept: all of them.
      (*marked)[kAllColors] = true;
    }
  };
  for (const std::string& name : markNames) {
    const Json::Value& listed = mark[kUnsent][name];
    // The mark's older form named a single profile.
    Json::Value names(Json::arrayValue);
    if (listed.isString()) names.append(listed);
    if (listed.isArray()) names = listed;
    for (const Json::Value& profile : names)
      if (profile.isString() && !profile.asString().empty()) markBehind(profile.asString());
  }
  if (inTaken) {
    // The profile the model last took, with its file's size and time then: a file that changed since holds
    // changes the device never took. The only thing that version kept of what the device holds.
    const Json::Value& old = taken[kDevices][model];
    const Json::Value& profile = JsonGet(old, kProfile);
    const DuiLib::CDuiString name = profile.isString() ? Utf8ToDuiString(profile.asString()) : DuiLib::CDuiString();
    if (!name.IsEmpty() && IsBareFileName(name)) {
      const FileStamp now = FileStamp::Of(m_folder + name + L".Json");
      const bool same = now.Exists() && JsonGet(old, kSize).isUInt64() && JsonGet(old, kSize).asUInt64() == now.Size() &&
                        JsonGet(old, kTime).isString() && JsonGet(old, kTime).asString() == std::to_string(now.WriteTime());
      if (!same) markBehind(profile.asString());
    }
  }
  Tidy(*entry);
  if (entry->empty()) {
    document[kDevices].removeMember(key);
  } else {
    (*entry)[kUsed] = Json::UInt64(NextUse(document));
  }
  // The older files give up what was folded only once the record holds it: read once, never lost.
  if (!Store(document)) return;
  DebugLog(L"device record: what the older files held of " + Utf8ToWide(key) + L" is folded into it");
  if (!markNames.empty()) {
    for (const std::string& name : markNames) mark[kUnsent].removeMember(name);
    PutBack(markPath, mark, mark[kUnsent]);
  }
  if (inTaken) {
    taken[kDevices].removeMember(model);
    PutBack(takenPath, taken, taken[kDevices]);
  }
}

// ---- Behind a profile -------------------------------------------------------------------------------------

bool DeviceProfileRecord::IsBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& document = *current;
  const Json::Value& entry = JsonGet(JsonGet(document, kDevices), Utf8(device).c_str());
  return IsTrue(JsonGet(JsonGet(JsonGet(entry, kProfiles), Utf8(profile).c_str()), kUnsent));
}

bool DeviceProfileRecord::OtherBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  if (profile.IsEmpty()) return false;
  const std::shared_ptr<const Json::Value> document = Read();
  const std::string name = Utf8(profile);
  const std::string self = Utf8(device);
  const Json::Value& devices = JsonGet(*document, kDevices);
  for (const std::string& other : devices.getMemberNames())
    if (other != self && IsTrue(JsonGet(JsonGet(JsonGet(devices[other], kProfiles), name.c_str()), kUnsent))) return true;
  return false;
}

bool DeviceProfileRecord::SetBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  if (profile.IsEmpty()) return true;
  const std::string name = Utf8(profile);
  return Update(device, [&](Json::Value& entry) {
    Json::Value* marked = ProfileEntry(entry, name, Utf8(device));
    if (marked == nullptr) return false;
    (*marked)[kUnsent] = true;
    return true;
  });
}

bool DeviceProfileRecord::ClearBehind(const std::wstring& device, const DuiLib::CDuiString& profile) {
  const std::string name = Utf8(profile);
  return Update(device, [&](Json::Value& entry) {
    if (!entry.isMember(kProfiles) || !entry[kProfiles].isMember(name)) return true;
    Json::Value& marked = entry[kProfiles][name];
    marked.removeMember(kUnsent);
    marked.removeMember(kAllColors);
    return true;
  });
}

// ---- What the device held ----------------------------------------------------------------------------------

std::optional<DeviceProfileRecord::Held> DeviceProfileRecord::HeldBy(const std::wstring& device) {
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& document = *current;
  const Json::Value& held = JsonGet(JsonGet(JsonGet(document, kDevices), Utf8(device).c_str()), kHeld);
  Held taken;
  if (!held.isObject() || !FromHex(JsonGet(held, kBlock), kMaxBlockBytes, taken.values.block) ||
      !FromHex(JsonGet(held, kKeys), kMaxKeyBytes, taken.values.keys))
    return std::nullopt;
  taken.profile = Utf8ToWide(JsonGet(held, kProfile).asString());
  return taken;
}

bool DeviceProfileRecord::SetHeld(const std::wstring& device, const DuiLib::CDuiString& profile,
                                  const DeviceValues& values) {
  const std::string name = Utf8(profile);
  if (!NameFits(name) || values.block.size() > kMaxBlockBytes || values.keys.size() > kMaxKeyBytes) {
    DebugLog(L"device record: what " + device + L" holds is beyond the record's bounds; it is not recorded");
    return false;
  }
  return Update(device, [&](Json::Value& entry) {
    Json::Value held(Json::objectValue);
    held[kProfile] = name;
    held[kBlock] = Hex(values.block);
    held[kKeys] = Hex(values.keys);
    entry[kHeld] = held;
    return true;
  });
}

// ---- Beyond the block and the keys ---------------------------------------------------------------------------

bool DeviceProfileRecord::LacksRecoil(const std::wstring& device) {
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& document = *current;
  return IsTrue(JsonGet(JsonGet(JsonGet(document, kDevices), Utf8(device).c_str()), kRecoil));
}

bool DeviceProfileRecord::SetLacksRecoil(const std::wstring& device, bool lacks) {
  return Update(device, [&](Json::Value& entry) {
    entry[kRecoil] = lacks;
    return true;
  });
}

DeviceProfileRecord::ColorGroups DeviceProfileRecord::UnwrittenColors(const std::wstring& device,
                                                                      const DuiLib::CDuiString& profile) {
  const std::shared_ptr<const Json::Value> current = Current(device);
  const Json::Value& document = *current;
  const Json::Value& entry =
      JsonGet(JsonGet(JsonGet(JsonGet(document, kDevices), Utf8(device).c_str()), kProfiles), Utf8(profile).c_str());
  ColorGroups colors;
  colors.every = IsTrue(JsonGet(entry, kAllColors));
  std::vector<BYTE> mask;
  if (FromHex(JsonGet(entry, kColors), kColorBytes, mask))
    for (size_t i = 0; i < mask.size(); ++i)
      for (int bit = 0; bit < 8; ++bit)
        if ((mask[i] >> bit & 1) != 0) colors.groups.insert(static_cast<int>(i * 8 + bit));
  return colors;
}

bool DeviceProfileRecord::SetUnwrittenColors(const std::wstring& device, const DuiLib::CDuiString& profile,
                                             const std::set<int>& groups) {
  const std::string name = Utf8(profile);
  std::vector<BYTE> mask(kColorBytes, 0);
  for (int group : groups)
    if (group >= 0 && group < kColorGroups) mask[static_cast<size_t>(group / 8)] |= static_cast<BYTE>(1u << (group % 8));
  const bool none = std::all_of(mask.begin(), mask.end(), [](BYTE b) { return b == 0; });
  return Update(device, [&](Json::Value& entry) {
    if (none) {
      if (entry.isMember(kProfiles) && entry[kProfiles].isMember(name)) entry[kProfiles][name].removeMember(kColors);
      return true;
    }
    Json::Value* marked = ProfileEntry(entry, name, Utf8(device));
    if (marked == nullptr) return false;
    (*marked)[kColors] = Hex(mask);
    return true;
  });
}
