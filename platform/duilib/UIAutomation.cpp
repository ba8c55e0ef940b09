#include "UIAutomation.h"

#include <cwchar>

#include "UIColorPalette.h"
#include "UICombo.h"
#include "UIContainer.h"
#include "UIEdit.h"
#include "UIList.h"
#include "UIManager.h"
#include "UIProgress.h"
#include "UIUtil.h"

namespace DuiLib {

namespace {

bool ParseNumber(const std::wstring& s, long long& out) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  int base = (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) ? 16 : 10;
  if (s[0] == L'#') {
    out = wcstoll(s.c_str() + 1, &end, 16);
    return end != nullptr && *end == 0;
  }
  out = wcstoll(s.c_str(), &end, base);
  return end != nullptr && *end == 0;
}

// The index of an item of a combo or list, by number or by its text.
int ItemIndex(CContainerUI* owner, const std::wstring& argument) {
  long long n = 0;
  if (ParseNumber(argument, n)) return n >= 0 && n < owner->GetCount() ? static_cast<int>(n) : -1;
  for (int i = 0; i < owner->GetCount(); ++i)
    if (std::wstring(owner->GetItemAt(i)->GetText().GetData()) == argument) return i;
  return -1;
}

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

bool FindVisibleByName(CControlUI* control, LPVOID name) {
  return !control->GetName().IsEmpty() && control->GetName() == static_cast<LPCTSTR>(name);
}

}  // namespace

plat::AutomationNode CDuiAutomationProvider::NodeOf(CControlUI* pControl) {
  plat::AutomationNode node;
  node.name = pControl->GetName().GetData();
  node.cls = pControl->GetClass();
  node.text = pControl->GetText().GetData();
  node.visible = pControl->IsVisible();
  node.enabled = pControl->IsEnabled();
  if (auto* option = static_cast<COptionUI*>(pControl->GetInterface(DUI_CTR_OPTION))) {
    node.selected = option->IsSelected();
  } else if (auto* item = static_cast<IListItemUI*>(pControl->GetInterface(DUI_CTR_ILISTITEM))) {
    node.selected = item->IsSelected();
  }
  if (auto* progress = static_cast<CProgressUI*>(pControl->GetInterface(DUI_CTR_PROGRESS))) {
    node.value = std::to_wstring(progress->GetValue());
  } else if (auto* combo = static_cast<CComboUI*>(pControl->GetInterface(DUI_CTR_COMBO))) {
    node.value = std::to_wstring(combo->GetCurSel());
  } else if (auto* list = static_cast<CListUI*>(pControl->GetInterface(DUI_CTR_LIST))) {
    node.value = std::to_wstring(list->GetCurSel());
  } else if (auto* tab = static_cast<CTabLayoutUI*>(pControl->GetInterface(DUI_CTR_TABLAYOUT))) {
    node.value = std::to_wstring(tab->GetCurSel());
  } else if (auto* palette = static_cast<CColorPaletteUI*>(pControl->GetInterface(DUI_CTR_COLORPALETTE))) {
    wchar_t buf[16];
    swprintf(buf, 16, L"#%08X", static_cast<unsigned>(palette->GetSelectColor()));
    node.value = buf;
  }
  if (auto* container = static_cast<CContainerUI*>(pControl->GetInterface(DUI_CTR_CONTAINER))) {
    node.children.reserve(static_cast<size_t>(container->GetCount()));
    for (int i = 0; i < container->GetCount(); ++i) node.children.push_back(NodeOf(container->GetItemAt(i)));
  }
  return node;
}

plat::AutomationNode CDuiAutomationProvider::Tree() {
  m_pManager->UpdateLayout();
  CControlUI* root = m_pManager->GetRoot();
  if (root == nullptr) return plat::AutomationNode();
  return NodeOf(root);
}

bool CDuiAutomationProvider::Perform(const std::wstring& control, const std::string& action,
                                     const std::wstring& argument, std::string* error) {
  // Pages of the same kind repeat their controls' names: the one a person can see is the one meant.
  CControlUI* c = nullptr;
  if (CControlUI* root = m_pManager->GetRoot())
    c = root->FindControl(FindVisibleByName, const_cast<wchar_t*>(control.c_str()), UIFIND_VISIBLE | UIFIND_ME_FIRST);
  if (c == nullptr) c = m_pManager->FindControl(control.c_str());
  std::string name = util::WideToUtf8(control);
  if (c == nullptr) return Fail(error, "no control named " + name);
  // A user reaches a control only when it and every container around it are shown and enabled.
  for (CControlUI* p = c; p != nullptr; p = p->GetParent()) {
    std::string who = "control " + name;
    if (p != c) who += ": its parent " + util::WideToUtf8(p->GetName().IsEmpty() ? p->GetClass() : p->GetName().GetData());
    if (!p->IsOwnVisible()) return Fail(error, who + " is hidden");
    if (!p->IsEnabled()) return Fail(error, who + " is disabled");
  }
  if (!c->IsVisible()) return Fail(error, "control " + name + " is hidden");

  if (action == "click") {
    m_pManager->ClickControl(c);
    return true;
  }
  if (action == "select") {
    if (auto* combo = static_cast<CComboUI*>(c->GetInterface(DUI_CTR_COMBO))) {
      int i = ItemIndex(combo, argument);
      if (i < 0) return Fail(error, "combo " + name + " has no such item");
      if (!combo->GetItemAt(i)->IsEnabled()) return Fail(error, "item of " + name + " is disabled");
      combo->SelectItem(i, true, true);
      return true;
    }
    if (auto* list = static_cast<CListUI*>(c->GetInterface(DUI_CTR_LIST))) {
      int i = ItemIndex(list, argument);
      if (i < 0) return Fail(error, "list " + name + " has no such item");
      CControlUI* item = list->GetItemAt(i);
      if (!item->IsVisible() || !item->IsEnabled()) return Fail(error, "item of " + name + " is not selectable");
      m_pManager->ClickControl(item);
      return true;
    }
    if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(DUI_CTR_TABLAYOUT))) {
      long long n = 0;
      if (!ParseNumber(argument, n) || !tab->SelectItem(static_cast<int>(n)))
        return Fail(error, "tab layout " + name + " has no page " + util::WideToUtf8(argument));
      return true;
    }
    if (auto* option = static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION))) {
      if (!option->IsSelected()) m_pManager->ClickControl(option);
      return true;
    }
    return Fail(error, "control " + name + " cannot select");
  }
  if (action == "value") {
    long long n = 0;
    if (!ParseNumber(argument, n)) return Fail(error, "not a number: " + util::WideToUtf8(argument));
    if (auto* slider = static_cast<CSliderUI*>(c->GetInterface(DUI_CTR_SLIDER))) {
      slider->UserSetValue(static_cast<int>(n), true);
      return true;
    }
    if (auto* palette = static_cast<CColorPaletteUI*>(c->GetInterface(DUI_CTR_COLORPALETTE))) {
      palette->UserSelectColor(static_cast<DWORD>(n));
      return true;
    }
    if (auto* edit = static_cast<CEditUI*>(c->GetInterface(DUI_CTR_EDIT))) {
      m_pManager->SetFocus(edit);
      edit->TypeText(argument.c_str());
      m_pManager->SetFocus(nullptr);
      return true;
    }
    return Fail(error, "control " + name + " takes no value");
  }
  if (action == "text") {
    auto* edit = static_cast<CEditUI*>(c->GetInterface(DUI_CTR_EDIT));
    if (edit == nullptr) return Fail(error, "control " + name + " takes no text");
    if (edit->IsReadOnly()) return Fail(error, "edit " + name + " is read-only");
    m_pManager->SetFocus(edit);
    edit->TypeText(argument.c_str());
    m_pManager->SetFocus(nullptr);
    return true;
  }
  return Fail(error, "unknown action " + action);
}

}  // namespace DuiLib
