#include "PrivateFont.h"

#include <cwchar>
#include <vector>

const LPCWSTR kPrivateFontFiles[8] = {
    L"Font\\Simplified_Chinese.ttf", L"Font\\Display-Regular.otf", L"Font\\NotoSansThai-Regular.ttf",
    L"Font\\NotoSansCJKtc-Regular.otf", L"Font\\MiSans-Normal.ttf", L"Font\\MiSans-Demibold.ttf",
    L"Font\\MiSans-Semibold.ttf", L"Font\\MiSans-Light.ttf",
};

CPrivateFont::CPrivateFont() {
  WCHAR module[kPathLength] = {};
  DWORD n = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(kPathLength));
  if (n == 0 || n >= kPathLength) return;  // no folder: nothing will load
  WCHAR* slash = wcsrchr(module, L'\\');
  if (slash == nullptr) slash = wcsrchr(module, L'/');
  if (slash == nullptr) return;
  slash[1] = 0;
  wcsncpy(m_path, module, kPathLength - 1);
}

bool CPrivateFont::LoadFontFile(LPCWSTR relativeName) {
  if (relativeName == nullptr || m_path[0] == 0) return false;
  const size_t have = wcslen(m_path);
  const size_t add = wcslen(relativeName);
  if (have + add >= kPathLength) return false;  // a path that does not fit is not loaded
  wcscat(m_path, relativeName);

  HANDLE file = CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE || size == 0) {
    CloseHandle(file);
    return false;
  }
  std::vector<BYTE> bytes(static_cast<size_t>(size) + 1, 0);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes.data(), size, &read, nullptr);
  CloseHandle(file);
  if (!ok || read != size) return false;
  DWORD fonts = 0;
  m_font = AddFontMemResourceEx(bytes.data(), size, nullptr, &fonts);
  return m_font != nullptr;
}

void CPrivateFont::RemoveFont() {
  if (m_font == nullptr) return;
  RemoveFontMemResourceEx(m_font);
  m_font = nullptr;
}
