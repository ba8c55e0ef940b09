#include "JsonMerge.h"

#include <set>
#include <string>

namespace {

// Profiles nest a few levels only; a document nested deeper than this is merged whole below it.
constexpr int kMaxDepth = 32;

Json::Value Merge(const Json::Value& base, const Json::Value& mine, const Json::Value& theirs, int depth) {
  if (mine == base) return theirs;
  if (theirs == base || theirs == mine) return mine;
  if (depth >= kMaxDepth) return mine;
  if (base.isObject() && mine.isObject() && theirs.isObject()) {
    std::set<std::string> names;
    for (const Json::Value* side : {&base, &mine, &theirs})
      for (const std::string& name : side->getMemberNames()) names.insert(name);
    Json::Value merged(Json::objectValue);
    for (const std::string& name : names) {
      const bool inMine = mine.isMember(name), inTheirs = theirs.isMember(name), inBase = base.isMember(name);
      if (!inMine && !inTheirs) continue;
      if (!inMine) {
        // Removed here: it stays removed unless the other side changed it meanwhile.
        if (!inBase || theirs[name] != base[name]) merged[name] = theirs[name];
      } else if (!inTheirs) {
        if (!inBase || mine[name] != base[name]) merged[name] = mine[name];
      } else {
        merged[name] = Merge(base[name], mine[name], theirs[name], depth + 1);
      }
    }
    return merged;
  }
  if (base.isArray() && mine.isArray() && theirs.isArray() && base.size() == mine.size() &&
      base.size() == theirs.size()) {
    Json::Value merged(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < base.size(); ++i) merged.append(Merge(base[i], mine[i], theirs[i], depth + 1));
    return merged;
  }
  return mine;
}

}  // namespace

Json::Value MergeJsonChanges(const Json::Value& base, const Json::Value& mine, const Json::Value& theirs) {
  return Merge(base, mine, theirs, 0);
}
