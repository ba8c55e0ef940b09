#include "ProfileImport.h"

#include "DebugLog.h"
#include "JsonValueAccess.h"
#include "KeyFunction.h"
#include "ProfileValueBounds.h"

namespace {

// Why `entry` is no entry of the pattern's device kind; empty when it is one.
std::string OtherKindReason(const Json::Value& entry, const Json::Value& pattern) {
  for (const std::string& member : pattern.getMemberNames()) {
    const Json::Value& expected = pattern[member];
    if (!expected.isArray() && !expected.isObject()) continue;
    const Json::Value& held = JsonGet(entry, member.c_str());
    if (held.type() != expected.type()) return "its \"" + member + "\" is not of this device's kind";
    if (expected.isArray() && !expected.empty() && held.size() != expected.size())
      return "its \"" + member + "\" holds " + std::to_string(held.size()) + " entries, this device's " +
             std::to_string(expected.size());
  }
  return {};
}

}  // namespace

bool FitImportedProfile(Json::Value& imported, const Json::Value& templateDoc, ProfileImportProblem* problem,
                        bool needsLeftButton, const KeyFunctionOffer& offers) {
  auto refuse = [&](ProfileImportRefusal reason, const std::string& why) {
    if (problem != nullptr) *problem = ProfileImportProblem{reason, why};
    return false;
  };
  using enum ProfileImportRefusal;
  if (!imported.isObject()) return refuse(NotAProfile, "not a JSON object");
  if (JsonGet(imported, "profilename").isNull() || JsonGet(imported, "profileUUID").isNull())
    return refuse(NotAProfile, "no \"profilename\" or \"profileUUID\"");
  if (!JsonGet(JsonGet(imported, "Device"), 0u).isObject()) return refuse(NotAProfile, "no \"Device\" entry");
  const Json::Value& pattern = JsonGet(JsonGet(templateDoc, "Device"), 0u);
  if (!pattern.isObject()) return refuse(OtherDevice, "the device's profile template has no \"Device\" entry");
  if (const std::string why = OtherKindReason(imported["Device"][0u], pattern); !why.empty())
    return refuse(OtherDevice, why);
  Json::Value entry = imported["Device"][0u];
  std::string bounded = FitProfileEntry(entry, pattern, ProfileFit::Import, offers);
  if (needsLeftButton && !GivesLeftButton(JsonGet(entry, "KeyList")))
    return refuse(NoLeftButton, "no key gives the left click");
  // Of the root, the name, the UUID, the one entry the device uses and what the template's root holds.
  for (const std::string& member : imported.getMemberNames())
    if (member != "profilename" && member != "profileUUID" && member != "Device" &&
        !(templateDoc.isObject() && templateDoc.isMember(member))) {
      imported.removeMember(member);
      bounded += (bounded.empty() ? "" : ", ") + member;
    }
  if (imported["Device"].size() > 1) {
    imported["Device"].resize(1);
    bounded += (bounded.empty() ? "" : ", ") + std::string("Device.length");
  }
  if (!bounded.empty())
    DebugLog(L"imported profile: taken within its bounds: " + std::wstring(bounded.begin(), bounded.end()));
  imported["Device"][0u] = std::move(entry);
  return true;
}
