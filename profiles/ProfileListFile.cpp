#include "ProfileListFile.h"

#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DebugLog.h"
#include "JsonFile.h"
#include "StringHelpers.h"

namespace {

const char kListMember[] = "profilelist";
const char kSelectMember[] = "profileselect";
const char kNameMember[] = "profilename";
const char kUuidMember[] = "profileUUID";

const Json::Value* EntryAt(const Json::Value& doc, int index) {
  if (!doc.isObject() || index < 0) return nullptr;
  const Json::Value& list = doc[kListMember];
  if (!list.isArray() || static_cast<Json::ArrayIndex>(index) >= list.size()) return nullptr;
  const Json::Value& entry = list[static_cast<Json::ArrayIndex>(index)];
  return entry.isObject() ? &entry : nullptr;
}

DuiLib::CDuiString TextMember(const Json::Value* entry, const char* key) {
  if (entry == nullptr) return {};
  const Json::Value& v = (*entry)[key];
  return v.isString() ? Utf8ToDuiString(v.asString()) : DuiLib::CDuiString();
}

// The list array of a document that is (or becomes) an object; a member of another type is replaced.
Json::Value& ListOf(Json::Value& doc) {
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  Json::Value& list = doc[kListMember];
  if (!list.isArray()) list = Json::Value(Json::arrayValue);
  return list;
}

}  // namespace

DuiLib::CDuiString CProfileListFile::ListPath(const CDuiString& folder) { return folder + L"ProfileList.ini"; }

DuiLib::CDuiString CProfileListFile::ProfilePath(const CDuiString& folder, const CDuiString& uuid) {
  return folder + uuid + L".Json";
}

namespace {

// A list without its "profilelist" array would give way to a new list of one profile, and every
// profile the user had would drop out of it: such a list is damaged, and set aside whole.
bool IsListDocument(const Json::Value& doc) {
  if (!doc.isObject()) return false;
  return doc[kListMember].isArray();  // a const lookup adds nothing
}

// An entry names its profile file only through a plain "profileUUID": one that is missing, not a
// text, empty or a path would leave its page without a file of its own.
bool NamesPlainFile(const Json::Value& entry) {
  if (!entry.isObject()) return false;
  const Json::Value& uuid = entry[kUuidMember];
  if (!uuid.isString()) return false;
  const DuiLib::CDuiString name = Utf8ToDuiString(uuid.asString());
  return !name.IsEmpty() && IsBareFileName(name);
}

bool TrimList(Json::Value& doc) {
  Json::Value& list = doc[kListMember];
  if (!list.isArray()) return false;
  Json::Value kept(Json::arrayValue);
  bool cut = false;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    if (!NamesPlainFile(list[i])) {
      DebugLog(L"profile list: entry " + std::to_wstring(i) + L" names no plain profile file; it is dropped");
      cut = true;
    } else if (kept.size() >= static_cast<Json::ArrayIndex>(CProfileListFile::kMaxEntries)) {
      DebugLog(L"profile list: more than " + std::to_wstring(CProfileListFile::kMaxEntries) +
               L" entries; the rest are dropped");
      cut = true;
      break;
    } else {
      kept.append(list[i]);
    }
  }
  if (cut) list = std::move(kept);
  return cut;
}

}  // namespace

CProfileListFile::ReadResult CProfileListFile::Read(CJsonFile& json, const CDuiString& listPath, Json::Value& doc) {
  doc = Json::Value();
  if (!PathFileExistsW(listPath)) return ReadResult::Missing;
  Json::Value read = json.ReadUserJsonFile(listPath, IsListDocument, TrimList);
  if (read.isNull()) return ReadResult::Damaged;
  doc = std::move(read);
  return ReadResult::Usable;
}

bool CProfileListFile::ListedName(const CDuiString& profilePath, CDuiString& name) {
  int cut = -1;
  for (int i = 0; i < profilePath.GetLength(); ++i)
    if (profilePath[i] == L'\\' || profilePath[i] == L'/') cut = i;
  const CDuiString folder = profilePath.Left(cut + 1);
  const CDuiString uuid = CJsonFile::GetBaseName(profilePath);
  if (uuid.IsEmpty()) return false;
  const Json::Value doc = CJsonFile::ReadJsonFile(ListPath(folder), CJsonFile::kMaxUserFileSize, nullptr);
  for (int i = 0, n = EntryCount(doc); i < n; ++i)
    if (EntryUuid(doc, i).CompareNoCase(uuid) == 0) {
      name = EntryName(doc, i);
      return true;
    }
  return false;
}

int CProfileListFile::EntryCount(const Json::Value& doc) {
  if (!doc.isObject()) return 0;
  const Json::Value& list = doc[kListMember];
  return list.isArray() ? static_cast<int>(list.size()) : 0;
}

DuiLib::CDuiString CProfileListFile::EntryName(const Json::Value& doc, int index) {
  return TextMember(EntryAt(doc, index), kNameMember);
}

DuiLib::CDuiString CProfileListFile::EntryUuid(const Json::Value& doc, int index) {
  return TextMember(EntryAt(doc, index), kUuidMember);
}

int CProfileListFile::StoredSelection(const Json::Value& doc) {
  if (!doc.isObject()) return -1;
  const Json::Value& v = doc[kSelectMember];
  if (v.isNull()) return 0;  // an absent selection reads as the first entry
  return v.isInt() ? v.asInt() : -1;
}

void CProfileListFile::SetEntry(Json::Value& doc, int index, const CDuiString& name, const std::string& uuid) {
  if (index < 0) return;
  Json::Value entry(Json::objectValue);
  entry[kNameMember] = WideToUtf8(name);
  entry[kUuidMember] = uuid;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
  Json::Value& list = ListOf(doc);
  if (static_cast<Json::ArrayIndex>(index) > list.size()) index = static_cast<int>(list.size());
  list[static_cast<Json::ArrayIndex>(index)] = entry;
}

void CProfileListFile::KeepConsistent(Json::Value& doc) {
  // The same entries as a read keeps: what a read would drop is never written.
  ListOf(doc);
  TrimList(doc);
  const int selection = StoredSelection(doc);
  const int count = EntryCount(doc);
  if (selection < 0 || selection >= count) SetSelection(doc, selection >= count && count > 0 ? count - 1 : 0);
}

bool CProfileListFile::NamesNoProfile(const Json::Value& doc, const CDuiString& folder) {
  for (int i = 0, n = EntryCount(doc); i < n; ++i) {
    const CDuiString uuid = EntryUuid(doc, i);
    if (!uuid.IsEmpty() && PathFileExistsW(ProfilePath(folder, uuid))) return false;
  }
  return true;
}

namespace {

// The profiles the folder holds, by UUID: files "<uuid>.Json" that read as a profile object of ours,
// with its entries or naming itself.
std::vector<std::pair<DuiLib::CDuiString, DuiLib::CDuiString>> ProfilesInFolder(const DuiLib::CDuiString& folder) {
  std::vector<std::pair<DuiLib::CDuiString, DuiLib::CDuiString>> found;  // {uuid, name}
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(folder + L"*.Json", &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  std::vector<DuiLib::CDuiString> uuids;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const DuiLib::CDuiString fileName = data.cFileName;
    // The extension as the list names it: "device_record.json" and the like are other files.
    if (fileName.GetLength() <= 5 || fileName.Right(5) != L".Json") continue;
    const DuiLib::CDuiString uuid = fileName.Left(fileName.GetLength() - 5);
    if (IsBareFileName(uuid)) uuids.push_back(uuid);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(uuids.begin(), uuids.end(), [](const DuiLib::CDuiString& a, const DuiLib::CDuiString& b) {
    return std::wstring_view(a.GetData()) < std::wstring_view(b.GetData());
  });
  for (const DuiLib::CDuiString& uuid : uuids) {
    const Json::Value profile =
        CJsonFile::ReadJsonFile(CProfileListFile::ProfilePath(folder, uuid), CJsonFile::kMaxUserFileSize, nullptr);
    if (!profile.isObject()) continue;
    const Json::Value& ownUuid = profile["profileUUID"];
    const bool namesItself = ownUuid.isString() && Utf8ToDuiString(ownUuid.asString()).CompareNoCase(uuid) == 0;
    if (!profile["Device"].isArray() && !namesItself) continue;
    const Json::Value& name = profile["profilename"];
    found.push_back({uuid, name.isString() ? Utf8ToDuiString(name.asString()) : DuiLib::CDuiString()});
  }
  return found;
}

}  // namespace

int CProfileListFile::RebuildFromFolder(Json::Value& doc, const CDuiString& folder) {
  Json::Value& list = ListOf(doc);
  const int selection = StoredSelection(doc);
  list = Json::Value(Json::arrayValue);
  std::vector<CDuiString> names;
  for (const auto& [uuid, held] : ProfilesInFolder(folder)) {
    if (static_cast<int>(names.size()) >= kMaxEntries) break;
    const CDuiString name = ProfileNameRules::ImportProfileName(names, IsBlankString(held) ? uuid : held);
    SetEntry(doc, static_cast<int>(names.size()), name, WideToUtf8(uuid));
    names.push_back(name);
  }
  const int count = EntryCount(doc);
  SetSelection(doc, selection >= 0 && selection < count ? selection : 0);
  if (count > 0)
    DebugLog(L"profile list: it named no profile of the folder; it is made again from the profile files there (" +
             std::to_wstring(count) + L")");
  return count;
}

void CProfileListFile::SetEntryName(Json::Value& doc, int index, const CDuiString& name) {
  Json::Value& list = ListOf(doc);
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= list.size()) return;
  Json::Value& entry = list[static_cast<Json::ArrayIndex>(index)];
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  entry[kNameMember] = WideToUtf8(name);
}

void CProfileListFile::RemoveEntry(Json::Value& doc, int index) {
  Json::Value& list = ListOf(doc);
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= list.size()) return;
  Json::Value removed;
  list.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
}

void CProfileListFile::SetSelection(Json::Value& doc, int index) {
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  doc[kSelectMember] = index;
}

std::string CProfileListFile::FreeUuid(const Json::Value& doc, const CDuiString& folder, std::string candidate) {
  for (;;) {
    CDuiString wide = Utf8ToDuiString(candidate);
    bool taken = PathFileExistsW(ProfilePath(folder, wide)) != FALSE;
    for (int i = 0, n = EntryCount(doc); i < n && !taken; ++i) taken = EntryUuid(doc, i).CompareNoCase(wide) == 0;
    if (!taken) return candidate;
    candidate = NextTimeStampId(candidate);
  }
}

std::string CProfileListFile::NextTimeStampId(const std::string& id) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, end = 0;
  bool parsed = std::sscanf(id.c_str(), "%d_%d_%d_%d_%d_%d_%d%n", &y, &mo, &d, &h, &mi, &s, &ms, &end) == 7 &&
                static_cast<size_t>(end) == id.size();
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Not an identifier of ours: still give a different one, so that a search for a free one ends.
  if (!parsed || !date.ok()) return id + "_1";
  sys_time<milliseconds> t = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms + 1};
  sys_days dayPart = floor<days>(t);
  year_month_day next{dayPart};
  hh_mm_ss<milliseconds> time{t - dayPart};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d_%02u_%02u_%02d_%02d_%02d_%03d", static_cast<int>(next.year()),
                static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return buf;
}
