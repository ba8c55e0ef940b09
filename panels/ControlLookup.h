// Finding a control by name under a control, depth first in child order, the control itself first: as
// the paint manager's FindSubControlByName does, but also for a tree that is not in a window yet.
#pragma once
#include <UIlib.h>

DuiLib::CControlUI* FindControlByName(DuiLib::CControlUI* root, LPCTSTR name);

// The named control as the given class, or nullptr when it is missing or of another class.
template <class T>
T* FindControlAs(DuiLib::CControlUI* root, LPCTSTR name) {
  return dynamic_cast<T*>(FindControlByName(root, name));
}
