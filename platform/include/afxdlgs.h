// The class library's file dialog, over GetOpenFileNameW / GetSaveFileNameW (headless dialogs that
// automation or a test's responder answers).
#pragma once
#include "afxwin.h"
#include "commdlg.h"

class CFileDialog {
 public:
  // filter: the class library's form, "Pictures (*.png;*.jpg)|*.png;*.jpg|All files (*.*)|*.*||".
  explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                       CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;

  OPENFILENAMEW m_ofn{};

 private:
  BOOL open_;
  std::wstring filter_;
  std::wstring defaultExtension_;
  std::vector<wchar_t> file_;
};
