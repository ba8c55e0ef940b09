// CFileDialog and AfxMessageBox over the window layer's standard dialogs.
#include <afxdlgs.h>
#include <afxwin.h>

#include <algorithm>

namespace {
constexpr DWORD kFileBuffer = 4096;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : open_(openFileDialog), file_(kFileBuffer, L'\0') {
  // The class library separates the filter's parts with '|'; the system call wants zeros.
  if (filter != nullptr) {
    filter_ = filter;
    for (auto& c : filter_)
      if (c == L'|') c = L'\0';
    filter_.push_back(L'\0');
  }
  if (defaultExtension != nullptr) defaultExtension_ = defaultExtension;
  if (fileName != nullptr) {
    const std::wstring name(fileName);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kFileBuffer - 1), file_.begin());
  }
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = kFileBuffer;
  m_ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
  m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  if (m_ofn.hwndOwner == nullptr) {
    if (CWnd* main = AfxGetMainWnd()) m_ofn.hwndOwner = main->m_hWnd;
  }
  const BOOL chosen = open_ ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }

CString CFileDialog::GetFileName() const {
  const std::wstring path(m_ofn.lpstrFile);
  const size_t cut = path.find_last_of(L"\\/");
  return CString(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

CString CFileDialog::GetFileExt() const {
  const std::wstring name = GetFileName().str();
  const size_t dot = name.rfind(L'.');
  return CString(dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1));
}

int AFXAPI AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  const wchar_t* caption = app && app->m_pszAppName ? app->m_pszAppName : L"";
  return MessageBoxW(main ? main->m_hWnd : nullptr, text, caption, type);
}
