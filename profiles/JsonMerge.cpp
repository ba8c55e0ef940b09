#include "JsonMerge.h"

#include <set>
#include <string>

namespace {

// Profiles nest a few levels only; a document nested deeper than this is merged whole below it.
constexpr int kMaxDepth = 32;

bool Same(const Json::Value& a, const Json::Value& b, int depth) {
  if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool()) {
    if (a.isDouble() || b.isDouble()) return a.asDouble() == b.asDouble();
    const bool aNegative = a.isInt64() && a.asInt64() < 0, bNegative = b.isInt64() && b.asInt64() < 0;
    if (aNegative || bNegative) return aNegative && bNegative && a.asInt64() == b.asInt64();
    return a.asLargestUInt() == b.asLargestUInt();
  }
  if (a.type() != b.type()) return false;
  if (depth >= kMaxDepth) return a == b;
  if (a.isObject()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string name = it.name();
      const Json::Value* other = b.find(name.data(), name.data() + name.size());
      if (other == nullptr || !Same(*it, *other, depth + 1)) return false;
    }
    return true;
  }
  if (a.isArray()) {
    if (a.size() != b.size()) return false;
    for (Json::ArrayIndex i = 0; i < a.size(); ++i)
      if (!Same(a[i], b[i], depth + 1)) return false;
    return true;
  }
  return a == b;
}

Json::Value Merge(const Json::Value& base, const Json::Value& mine, const Json::Value& theirs, int depth) {
  if (Same(mine, base, depth)) return theirs;
  if (Same(theirs, base, depth) || Same(theirs, mine, depth)) return mine;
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
        if (!inBase || !Same(theirs[name], base[name], depth + 1)) merged[name] = theirs[name];
      } else if (!inTheirs) {
        if (!inBase || !Same(mine[name], base[name], depth + 1)) merged[name] = mine[name];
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

bool SameJsonValue(const Json::Value& a, const Json::Value& b) { return Same(a, b, 0); }
