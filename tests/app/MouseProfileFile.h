// The mouse folder's files as a process test reads them: the current profile's entry, through the list file.
#pragma once
#include <json/json.h>

#include <fstream>
#include <string>

namespace {

inline Json::Value CurrentProfileEntry(const std::string& folder) {
  Json::Value list, profile;
  std::ifstream listIn(folder + "ProfileList.ini");
  Json::Reader().parse(listIn, list);
  const Json::Value& entries = list["profilelist"];
  const int selected = list["profileselect"].asInt();
  std::string uuid;
  for (const Json::Value& e : entries)
    if (e.isObject() && (uuid.empty() || &e == &entries[selected])) uuid = e["profileUUID"].asString();
  std::ifstream in(folder + uuid + ".Json");
  Json::Reader().parse(in, profile);
  return profile["Device"][0u];
}

}  // namespace
