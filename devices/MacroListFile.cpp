#include "MacroListFile.h"

#include <shlwapi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "FileCopy.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

// An object whose array member, when present, is an array (or null).
bool HasArrayMember(const Json::Value& document, const char* key) {
  if (!document.isObject()) return false;
  const Json::Value& member = document[key];  // a const lookup adds nothing
  return member.isArray() || member.isNull();
}

bool IsListDocument(const Json::Value& document) { return HasArrayMember(document, "MacroInfo"); }
bool IsMacroDocument(const Json::Value& document) { return HasArrayMember(document, "Events"); }

bool CutArray(Json::Value& document, const char* key, int bound, const wchar_t* what) {
  Json::Value& items = document[key];
  if (!items.isArray() || items.size() <= static_cast<Json::ArrayIndex>(bound)) return false;
  DebugLog(std::wstring(L"more than ") + std::to_wstring(bound) + L" " + what + L"; the rest are dropped");
  items.resize(static_cast<Json::ArrayIndex>(bound));
  return true;
}

bool TrimList(Json::Value& document) {
  return CutArray(document, "MacroInfo", MacroListFile::kMaxMacros, L"macros in the macro list");
}
bool TrimMacro(Json::Value& document) {
  return CutArray(document, "Events", MacroListFile::kMaxEventsPerMacro, L"events in a macro");
}

// One read (and repair) of a list file at a time in the process: two readers never give one duplicate
// two new Guids.
std::mutex g_listReadLock;

DuiLib::CDuiString FolderOf(const DuiLib::CDuiString& path) {
  const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
  return slash >= 0 ? path.Left(slash + 1) : DuiLib::CDuiString();
}

bool SameGuid(const DuiLib::CDuiString& a, const DuiLib::CDuiString& b) {
  // Names of files, and files are found without case.
  return a.CompareNoCase(b) == 0;
}

bool Listed(const std::vector<DuiLib::CDuiString>& guids, const DuiLib::CDuiString& guid) {
  return std::any_of(guids.begin(), guids.end(), [&](const DuiLib::CDuiString& g) { return SameGuid(g, guid); });
}

// A Guid that no macro of the list has and that names no file of the folder yet.
DuiLib::CDuiString FreshGuid(const DuiLib::CDuiString& folder, const std::vector<DuiLib::CDuiString>& taken) {
  const DuiLib::CDuiString stamp = Utf8ToDuiString(CJsonFile::MakeTimeStampId());
  DuiLib::CDuiString guid = stamp;
  for (int k = 1; Listed(taken, guid) || PathFileExistsW(folder + guid + L".mac"); ++k)
    guid = stamp + L"_" + std::to_wstring(k).c_str();
  return guid;
}

// Two macros of the list that share a "Guid" share its file: a change of one would be a change of the other,
// and a delete of one would take the other's actions. Every macro after the first gets a Guid of its own,
// with a copy of the file, and the list is written so; the files first, so that the list never names a
// file that is not there. When that cannot be written the list stays as it was (the copies go again).
void GiveEachMacroItsOwnGuid(Json::Value& document, const DuiLib::CDuiString& path) {
  if (JsonArraySize(JsonGet(document, "MacroInfo")) < 2) return;
  Json::Value& macros = document["MacroInfo"];
  const DuiLib::CDuiString folder = FolderOf(path);
  std::vector<DuiLib::CDuiString> guids;
  for (const Json::Value& macro : macros) guids.push_back(Utf8ToDuiString(JsonText(JsonGet(macro, "Guid"))));
  const Json::Value asRead = document;
  std::vector<DuiLib::CDuiString> copies;
  bool changed = false;
  auto undo = [&](const wchar_t* why) {
    for (const DuiLib::CDuiString& copy : copies) DeleteFileW(copy);
    document = asRead;
    DebugLog(std::wstring(L"macros share a Guid, and ") + why + L"; the list is left as it is: " + path.GetData());
  };
  for (Json::ArrayIndex i = 1; i < macros.size(); ++i) {
    const DuiLib::CDuiString shared = guids[i];
    bool earlier = false;
    for (Json::ArrayIndex j = 0; j < i && !earlier; ++j) earlier = !shared.IsEmpty() && SameGuid(guids[j], shared);
    if (!earlier) continue;
    const DuiLib::CDuiString fresh = FreshGuid(folder, guids);
    const DuiLib::CDuiString source = folder + shared + L".mac";
    if (IsBareFileName(shared) && PathFileExistsW(source)) {
      const DuiLib::CDuiString copy = folder + fresh + L".mac";
      if (!CopyFileReplacing(source, copy)) return undo(L"a copy of their file could not be made");
      copies.push_back(copy);
    }
    DebugLog(L"macro " + std::to_wstring(i) + L" shares the Guid \"" + shared.GetData() + L"\" with an earlier one; it is given \"" +
             fresh.GetData() + L"\" with a copy of its file");
    guids[i] = fresh;
    JsonMember(macros[i], "Guid") = WideToUtf8(fresh);
    changed = true;
  }
  if (!changed) return;
  // A repair the user did not ask for: its failure is logged, and what the user does next is told.
  if (CJsonFile::WriteJsonFile(path, document, CJsonFile::FailureNotice::Caller) != 0) undo(L"the list could not be written");
}

}  // namespace

Json::Value MacroListFile::ReadListDocument(const DuiLib::CDuiString& path) {
  std::lock_guard<std::mutex> hold(g_listReadLock);
  Json::Value document = CJsonFile::ReadUserJsonFile(path, IsListDocument, TrimList);
  GiveEachMacroItsOwnGuid(document, path);
  return document;
}

Json::Value MacroListFile::ReadMacroDocument(const DuiLib::CDuiString& path) {
  return CJsonFile::ReadUserJsonFile(path, IsMacroDocument, TrimMacro);
}

MacroListFile MacroListFile::Read(const DuiLib::CDuiString& folder, const wchar_t* fileName) {
  MacroListFile list;
  list.m_folder = folder;
  const DuiLib::CDuiString path = folder + fileName;
  if (!PathFileExistsW(path)) return list;
  const Json::Value document = ReadListDocument(path);
  const Json::Value& macros = JsonGet(document, "MacroInfo");
  if (!macros.isArray()) {
    list.m_state = State::Damaged;
    DebugLog(std::wstring(L"macro list unreadable, its macros are left as they are: ") + path.GetData());
    return list;
  }
  list.m_state = State::Read;
  list.m_macros = macros;
  return list;
}

int MacroListFile::Count() const { return IsRead() ? static_cast<int>(m_macros.size()) : 0; }

EventListBlob::EventList MacroListFile::Events(int index) const {
  if (index < 0 || index >= Count()) {
    DebugLog(L"macro " + std::to_wstring(index) + L" is not in the macro list; it is sent empty");
    return {};
  }
  const Json::Value& macro = m_macros[static_cast<Json::ArrayIndex>(index)];
  const DuiLib::CDuiString guid = Utf8ToDuiString(JsonText(JsonGet(macro, "Guid")));
  if (guid.IsEmpty() || !IsBareFileName(guid)) {
    DebugLog(L"macro " + std::to_wstring(index) + L" has no usable file name; it is sent empty");
    return {};
  }
  return EventListBlob::FromJsonEvents(JsonGet(ReadMacroDocument(m_folder + guid + L".mac"), "Events"));
}

namespace {

int ExcessOf(const std::vector<EventListBlob::EventList>& lists, size_t space) {
  const size_t total = EventListBlob::SizeOf(lists);
  return total > space ? static_cast<int>(((total - space) >> 2) + 1) : 0;
}

}  // namespace

int MacroListFile::Excess(const std::vector<int>& indices, size_t space) const {
  if (!IsRead() || indices.empty()) return 0;
  std::vector<EventListBlob::EventList> lists;
  for (int index : indices) lists.push_back(Events(index));
  return ExcessOf(lists, space);
}

std::vector<BYTE> MacroListFile::Blob(const std::vector<int>& indices, size_t space, int* excess) const {
  if (excess != nullptr) *excess = 0;
  if (!IsRead()) return {};
  std::vector<EventListBlob::EventList> lists;
  for (int index : indices) lists.push_back(Events(index));
  const int over = ExcessOf(lists, space);
  if (excess != nullptr) *excess = over;
  return over > 0 ? std::vector<BYTE>() : EventListBlob::Build(lists, space);
}
