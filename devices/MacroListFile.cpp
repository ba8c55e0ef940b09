#include "MacroListFile.h"

#include <shlwapi.h>

#include <string>

#include "DebugLog.h"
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

}  // namespace

Json::Value MacroListFile::ReadListDocument(const DuiLib::CDuiString& path) {
  return CJsonFile::ReadUserJsonFile(path, IsListDocument, TrimList);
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
