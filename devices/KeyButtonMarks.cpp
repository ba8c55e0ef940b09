#include "KeyButtonMarks.h"

#include "DeviceKeyButtonUI.h"

using DuiLib::CDeviceKeyButtonUI;

namespace {

enum class Overlay { KeySet, KeyUnset };

void ShowOverlay(CDeviceKeyButtonUI* button, Overlay overlay, bool shown) {
  if (overlay == Overlay::KeySet)
    button->SetKeySetImageHidden(!shown);
  else
    button->SetKeyUnsetImageHidden(!shown);
}

void Mark(CDeviceKeyButtonUI* button, Overlay overlay, bool marked) {
  ShowOverlay(button, overlay, marked);
  button->SetChanged(marked);
}

// The button of key i when it exists and has a record.
CDeviceKeyButtonUI* ButtonWithRecord(const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys, size_t i) {
  return i < keys.size() ? buttons[i] : nullptr;
}

// What a second selection of a flagged key does besides the unmark of a key back at its default.
enum class Reselect {
  Nothing,           // mouse
  ByFunctionAndP3,   // keyboard keys: marked unless function and parameter 3 equal the default's
  ByFunction,        // keyboard lights: marked unless the function equals the default
};

void MarkSelection(Overlay overlay, Reselect reselect, const KeyButtonList& buttons,
                   const std::vector<KeyAssignment>& keys, int selected) {
  if (selected < 0 || static_cast<size_t>(selected) >= keys.size()) return;
  for (size_t i = 0; i < buttons.size(); ++i) {
    CDeviceKeyButtonUI* button = ButtonWithRecord(buttons, keys, i);
    if (button == nullptr) continue;
    const KeyFunction& current = keys[i].Current;
    const KeyFunction& fallback = keys[i].Default;
    const bool isSelected = i == static_cast<size_t>(selected);
    if (!button->IsChanged()) {
      if (isSelected) Mark(button, overlay, true);
      continue;
    }
    const bool atDefault = fallback.IsSameFunction(current);
    if (atDefault) Mark(button, overlay, false);
    if (!isSelected || reselect == Reselect::Nothing) continue;
    const bool unchanged = atDefault && (reselect == Reselect::ByFunction || current.P3 == fallback.P3);
    Mark(button, overlay, !unchanged);
  }
}

}  // namespace

void RefreshKeyButtonMarks(const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    CDeviceKeyButtonUI* button = ButtonWithRecord(buttons, keys, i);
    if (button == nullptr) continue;
    button->SetKeySetImageHidden(keys[i].Default.IsSameFunction(keys[i].Current));
    button->SetKeyUnsetImageHidden(true);
    button->SetChanged(false);
  }
}

void ClearKeyButtonMarks(KeyPageForm form, const KeyButtonList& buttons) {
  for (CDeviceKeyButtonUI* button : buttons) {
    if (button == nullptr) continue;
    button->SetKeySetImageHidden(true);
    if (form == KeyPageForm::Mouse) continue;
    button->SetKeyUnsetImageHidden(true);
    button->SetChanged(false);
  }
}

void MarkKeySelection(KeyPageForm form, const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys,
                      int selected) {
  if (form == KeyPageForm::Keyboard)
    MarkSelection(Overlay::KeyUnset, Reselect::ByFunctionAndP3, buttons, keys, selected);
  else
    MarkSelection(Overlay::KeySet, Reselect::Nothing, buttons, keys, selected);
}

void MarkLightSelection(const KeyButtonList& buttons, const std::vector<KeyAssignment>& keys, int selected) {
  MarkSelection(Overlay::KeySet, Reselect::ByFunction, buttons, keys, selected);
}
