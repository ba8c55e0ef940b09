#include "ControlLookup.h"

namespace {

bool HasName(DuiLib::CControlUI* control, LPVOID name) {
  return control->GetName() == static_cast<LPCTSTR>(name);
}

}  // namespace

DuiLib::CControlUI* FindControlByName(DuiLib::CControlUI* root, LPCTSTR name) {
  if (root == nullptr || name == nullptr) return nullptr;
  return root->FindControl(&HasName, const_cast<LPTSTR>(name), UIFIND_ALL | UIFIND_ME_FIRST);
}
