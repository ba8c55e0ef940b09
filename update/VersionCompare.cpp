// Version texts compared number by number.
#include "VersionCompare.h"

#include <cstdint>
#include <vector>

namespace {

int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return 99;
}

std::vector<uint64_t> Numbers(const DuiLib::CDuiString& text, int base) {
  std::vector<uint64_t> numbers;
  const int length = text.GetLength();
  int i = 0;
  while (i <= length) {
    uint64_t value = 0;
    int digit;
    for (; i < length && (digit = DigitValue(text[i])) < base; ++i)
      value = value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)
                  ? UINT64_MAX
                  : value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    numbers.push_back(value);
    while (i < length && text[i] != L'.') ++i;  // whatever follows the digits of a part is not read
    ++i;
  }
  while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

}  // namespace

int CompareVersions(const DuiLib::CDuiString& a, const DuiLib::CDuiString& b, int base) {
  if (base != 16) base = 10;
  std::vector<uint64_t> x = Numbers(a, base), y = Numbers(b, base);
  for (size_t i = 0; i < x.size() || i < y.size(); ++i) {
    uint64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}
