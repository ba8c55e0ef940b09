#include "UIUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "plat/text.h"

namespace DuiLib::util {

std::wstring Utf8ToWide(const std::string& s) { return plat::Wide(s); }

std::string WideToUtf8(const std::wstring& s) { return plat::Utf8(s); }

std::wstring ToLower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
  return s;
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace DuiLib::util
