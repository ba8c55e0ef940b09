#include "MacroListFile.h"

#include <shlwapi.h>

#include <string>

#include "DebugLog.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "StringHelpers.h"

MacroListFile MacroListFile::Read(const DuiLib::CDuiString& folder, const wchar_t* fileName) {
  MacroListFile list;
  list.m_folder = folder;
  const DuiLib::CDuiString path = folder + fileName;
  if (!PathFileExistsW(path)) return list;
  const Json::Value document = CJsonFile::ReadJsonFile(path);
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
  return EventListBlob::FromJsonEvents(JsonGet(CJsonFile::ReadJsonFile(m_folder + guid + L".mac"), "Events"));
}

int MacroListFile::Excess(const std::vector<int>& indices, size_t space) const {
  if (!IsRead() || indices.empty()) return 0;
  std::vector<EventListBlob::EventList> lists;
  for (int index : indices) lists.push_back(Events(index));
  const size_t total = EventListBlob::SizeOf(lists);
  return total > space ? static_cast<int>(((total - space) >> 2) + 1) : 0;
}
