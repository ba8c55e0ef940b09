#include "ProfileNameRules.h"

#include "StringHelpers.h"

namespace ProfileNameRules {

bool IsNameTaken(const std::vector<CDuiString>& names, const CDuiString& candidate, int skipIndex) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) == skipIndex) continue;
    if (names[i].CompareNoCase(candidate) == 0) return true;
  }
  return false;
}

CDuiString NewProfileName(const std::vector<CDuiString>& names) {
  CDuiString candidate;
  for (int n = 1;; ++n) {
    candidate.Format(L"Profile%d", n);
    if (!IsNameTaken(names, candidate)) return candidate;
  }
}

CDuiString CopyProfileName(const std::vector<CDuiString>& names, const CDuiString& source) {
  // "%s copy" by concatenation: the name may hold any character, formatting adds nothing here.
  CDuiString candidate = source + L" copy";
  while (IsNameTaken(names, candidate)) candidate += L" copy";
  return candidate;
}

CDuiString ImportProfileName(const std::vector<CDuiString>& names, const CDuiString& baseName) {
  if (IsBlankString(baseName)) return NewProfileName(names);
  CDuiString candidate = baseName;
  for (int n = 1; IsNameTaken(names, candidate); ++n) {
    CDuiString suffix;
    suffix.Format(L"(%d)", n);
    candidate += suffix;
  }
  return candidate;
}

}  // namespace ProfileNameRules
