#include "LanguageList.h"

#include <string>

#include "AppFolders.h"
#include "DebugLog.h"
#include "JsonFile.h"

Json::Value ReadLanguageList() {
  const Json::Value root = CJsonFile::ReadJsonFile(GetDefaultDataFolder() + L"Language.config");
  if (!root.isObject()) return Json::Value(Json::arrayValue);
  Json::Value list = root["Language"];
  if (!list.isArray()) return Json::Value(Json::arrayValue);
  if (list.size() > static_cast<Json::ArrayIndex>(kMaxLanguages)) {
    DebugLog(L"Language.config lists " + std::to_wstring(list.size()) + L" languages; only the first " +
             std::to_wstring(kMaxLanguages) + L" are offered");
    list.resize(static_cast<Json::ArrayIndex>(kMaxLanguages));
  }
  return list;
}
