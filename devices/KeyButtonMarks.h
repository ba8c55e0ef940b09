// The marks of the key buttons on the keyboard and the mouse pictures: which keys are selected and which
// are reassigned. A key button carries two overlays (keyset, keyunset) and a changed flag; these
// operations set them from a key list (index = key index) and leave a button alone when it is empty or
// has no record in the list.
#pragma once
#include <vector>

#include "KeyFunction.h"
#include "KeyFunctionText.h"

namespace DuiLib {
class CDeviceKeyButtonUI;
}

using KeyButtonList = std::vector<DuiLib::CDeviceKeyButtonUI*>;

// Every key whose current function differs from its default shows its keyset overlay; the keyunset
// overlay is hidden and the changed flag cleared.
void RefreshKeyButtonMarks(const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys);

// Keyboard: both overlays hidden and the changed flag cleared; mouse: only the keyset overlay hidden.
void ClearKeyButtonMarks(KeyPageForm form, const KeyButtonList& buttons);

// The marks of a key selection: key `selected` is marked (keyunset overlay on the keyboard, keyset overlay
// on the mouse) and flagged; a flagged key whose function is back at its default is unmarked; selecting
// the marked, unassigned key again unmarks it (on the keyboard only when parameter 3 also equals the
// default's). A selected index outside the list marks nothing.
void MarkKeySelection(KeyPageForm form, const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys,
                      int selected);

// The keyboard's light selection over the second key list: as the keyboard's key selection with the
// keyset overlay, and without the parameter-3 test.
void MarkLightSelection(const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys, int selected);
