// A profile folder with a template, and JSON helpers for the profile data tests.
#pragma once
#include <json/json.h>

#include <memory>
#include <string>

#include "../common/TempFolder.h"
#include "JsonFile.h"

inline Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  return root;
}

// Compact text of a value, for comparing document shapes.
inline std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

class ProfileFolder {
 public:
  static constexpr const char* kTemplate =
      R"({"profilename":"Template","profileUUID":"t","Device":[{"LightInfo":{"SelectItem":3,"Light":2},
          "KeyList":[{"Assignment":1048832,"DefaultAssignment":1048832}]}]})";

  ProfileFolder() { dir.Write("default.json", kTemplate); }

  template <typename Profile>
  void Prepare(Profile& profile, const std::string& file = "p.Json") const {
    profile.SetDefaultProfilePath(dir.WidePath("default.json"));
    profile.SetDeviceIndex(0);
    profile.SetProfilePath(dir.WidePath(file));
  }

  Json::Value ReadFile(const std::string& name = "p.Json") const { return ParseJson(dir.Read(name)); }

  TempFolder dir;
};
