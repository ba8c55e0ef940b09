// One font file of the "Font" folder beside the executable, loaded for this process only.
#pragma once
#include <windows.h>

class CPrivateFont {
 public:
  static constexpr size_t kPathLength = MAX_PATH;

  CPrivateFont();  // the path starts as the executable's folder with a trailing backslash
  ~CPrivateFont() = default;
  CPrivateFont(const CPrivateFont&) = delete;
  CPrivateFont& operator=(const CPrivateFont&) = delete;

  // Appends the relative name to the path and adds the file's fonts; false when the path does not fit,
  // the file cannot be read or holds no font.
  bool LoadFontFile(LPCWSTR relativeName);
  void RemoveFont();
  bool IsLoaded() const { return m_font != nullptr; }
  LPCWSTR GetPath() const { return m_path; }

 private:
  WCHAR m_path[kPathLength] = {};
  HANDLE m_font = nullptr;
};

// The eight fonts of the skin, in load order.
extern const LPCWSTR kPrivateFontFiles[8];
