#include "EditNumber.h"

#include <climits>
#include <cwctype>
#include <string>

using namespace DuiLib;

int ReadEditNumber(LPCTSTR text, int low, int high) {
  const wchar_t* at = text != nullptr ? text : L"";
  while (std::iswspace(static_cast<wint_t>(*at))) ++at;
  bool negative = false;
  if (*at == L'+' || *at == L'-') negative = *at++ == L'-';
  long long value = 0;
  for (; *at >= L'0' && *at <= L'9'; ++at) {
    value = value * 10 + (*at - L'0');
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // saturates; clamped below
  }
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

int TakeEditNumber(CControlUI* edit, int low, int high) {
  const CDuiString text = edit != nullptr ? edit->GetText() : CDuiString();
  const int value = ReadEditNumber(text.GetData(), low, high);
  const std::wstring shown = std::to_wstring(value);
  if (edit != nullptr && shown != text.GetData()) {
    edit->SetText(shown.c_str());
    if (auto* e = dynamic_cast<CEditUI*>(edit)) e->SetSel(static_cast<long>(shown.size()), static_cast<long>(shown.size()));
  }
  return value;
}
