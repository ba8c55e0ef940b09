// The class library (MFC) as far as the system uses it: strings, files, the application object, windows
// with message maps, modal dialogs built from templates, data exchange, and the standard controls.
// Dialogs are real windows of the user layer; each open dialog answers automation (desktopctl).
#pragma once
#include <atomic>
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commctrl.h"
#include "windows.h"

// ---------------------------------------------------------------------------------------------------
// The window-system calls of dialogs and controls that the user layer leaves to the class library.
#ifndef EM_SETSEL
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#endif
#ifndef BM_CLICK
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#endif
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif
#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif
#ifndef ES_MULTILINE
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#endif
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_GROUPBOX 0x00000007L
#endif
#ifndef SS_LEFT
#define SS_LEFT 0x00000000L
#define SS_ICON 0x00000003L
#endif
#ifndef DS_MODALFRAME
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_FIXEDSYS 0x0008L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)
#endif
#ifndef MF_SEPARATOR
#define MF_BYCOMMAND 0x00000000L
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#endif
#ifndef RT_RCDATA
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#endif

// The system menu of a window: a list of items kept by the class library.
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert);
BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
int WINAPI GetMenuItemCount(HMENU menu);
// Drawing of an icon: recorded on the device context (nothing is drawn on a screen).
BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);

// Resources of the program's module (the table plat/resources.h fills, as the resource compiler would).
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
#define FindResource FindResourceW
#define LoadString LoadStringW
#define AppendMenu AppendMenuW

namespace plat {
class AutomationProvider;
}

// ---------------------------------------------------------------------------------------------------
#define afx_msg
#ifndef PASCAL
#define PASCAL
#endif
#define AFXAPI
#define AFX_IDW_PANE_FIRST 0xE900
#define ID_HELP 0xE146
#define DECLARE_DYNAMIC(cls)
#define IMPLEMENT_DYNAMIC(cls, base)
#define DECLARE_DYNCREATE(cls)
#define IMPLEMENT_DYNCREATE(cls, base)
#ifndef ASSERT
#define ASSERT(x) ((void)0)
#endif
#define VERIFY(x) ((void)(x))
#define ASSERT_VALID(x) ((void)0)
#define TRACE(...) ((void)0)
#define DEBUG_NEW new

// ---------------------------------------------------------------------------------------------------
// Strings
class CStringW {
 public:
  CStringW() = default;
  CStringW(const wchar_t* text) : s_(text ? text : L"") {}
  CStringW(const wchar_t* text, int length) : s_(text, static_cast<size_t>(length)) {}
  CStringW(const char* text);
  CStringW(const std::wstring& text) : s_(text) {}

  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);
  void AppendFormat(const wchar_t* format, ...);
  BOOL LoadString(UINT id);
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const wchar_t* GetString() const { return s_.c_str(); }
  operator const wchar_t*() const { return s_.c_str(); }
  wchar_t GetAt(int i) const { return s_[static_cast<size_t>(i)]; }
  int Find(const wchar_t* sub, int start = 0) const;
  int Find(wchar_t ch, int start = 0) const;
  int ReverseFind(wchar_t ch) const;
  CStringW Left(int count) const;
  CStringW Mid(int first) const;
  CStringW Mid(int first, int count) const;
  CStringW Right(int count) const;
  CStringW& TrimRight();
  CStringW& operator+=(const wchar_t* text) { s_ += text; return *this; }
  CStringW& operator+=(wchar_t ch) { s_ += ch; return *this; }
  CStringW& operator+=(const CStringW& other) { s_ += other.s_; return *this; }
  friend CStringW operator+(const CStringW& a, const wchar_t* b) { CStringW r(a); r += b; return r; }
  friend CStringW operator+(const CStringW& a, const CStringW& b) { CStringW r(a); r += b; return r; }
  bool operator==(const wchar_t* other) const { return s_ == (other ? other : L""); }
  bool operator==(const CStringW& other) const { return s_ == other.s_; }
  const std::wstring& str() const { return s_; }

 private:
  std::wstring s_;
};
typedef CStringW CString;

// ---------------------------------------------------------------------------------------------------
// Geometry and drawing
class CRect : public RECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// A device context; what is drawn on it is recorded for the code (and the tests) that look at it.
class CDC {
 public:
  virtual ~CDC() = default;
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON icon);
  HDC m_hDC = nullptr;
};

class CWnd;
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND hwnd_;
};

// ---------------------------------------------------------------------------------------------------
// Message maps
class CCmdTarget;
typedef BOOL (*AFX_MSG_THUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND entries match nCode (notification) and nID (control or command id)
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AFX_MSG_THUNK pfn;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP* GetThisMessageMap();   \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
    typedef theClass ThisClass;                                                  \
    typedef baseClass TheBaseClass;                                              \
    static_cast<void>(sizeof(ThisClass*));                                       \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                             \
  {0, 0, 0, 0, nullptr}};                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                 \
  }

#define ON_WM_SYSCOMMAND()                                                               \
  {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l, LRESULT*) -> BOOL {     \
     static_cast<ThisClass*>(t)->OnSysCommand(static_cast<UINT>(w), l);                  \
     return TRUE;                                                                        \
   }},
#define ON_WM_TIMER()                                                                    \
  {WM_TIMER, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM, LRESULT*) -> BOOL {            \
     static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT_PTR>(w));                      \
     return TRUE;                                                                        \
   }},
#define ON_WM_PAINT()                                                                    \
  {WM_PAINT, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM, LRESULT*) -> BOOL {              \
     static_cast<ThisClass*>(t)->OnPaint();                                              \
     return TRUE;                                                                        \
   }},
#define ON_WM_QUERYDRAGICON()                                                            \
  {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM, LRESULT* r) -> BOOL {    \
     *r = reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnQueryDragIcon());      \
     return TRUE;                                                                        \
   }},
#define ON_WM_CLOSE()                                                                    \
  {WM_CLOSE, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM, LRESULT*) -> BOOL {              \
     static_cast<ThisClass*>(t)->OnClose();                                              \
     return TRUE;                                                                        \
   }},
#define ON_MESSAGE(message, memberFxn)                                                   \
  {static_cast<UINT>(message), 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) -> BOOL { \
     *r = (static_cast<ThisClass*>(t)->*(memberFxn))(w, l);                               \
     return TRUE;                                                                         \
   }},
#define ON_COMMAND(id, memberFxn)                                                         \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id),                           \
   [](CCmdTarget* t, WPARAM, LPARAM, LRESULT*) -> BOOL {                                  \
     (static_cast<ThisClass*>(t)->*(memberFxn))();                                        \
     return TRUE;                                                                         \
   }},
#define ON_BN_CLICKED(id, memberFxn)                                                      \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id),                  \
   [](CCmdTarget* t, WPARAM, LPARAM, LRESULT*) -> BOOL {                                  \
     (static_cast<ThisClass*>(t)->*(memberFxn))();                                        \
     return TRUE;                                                                         \
   }},

class CObject {
 public:
  virtual ~CObject() = default;
};

class CCmdTarget : public CObject {
 public:
  // Runs the first entry of the map chain (this class first) that matches; false when none does.
  BOOL DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---------------------------------------------------------------------------------------------------
// Files
class CFileException : public CObject {};

class CFile : public CObject {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x2000,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };
  CFile() = default;
  ~CFile() override;
  virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
  virtual ULONGLONG GetLength() const;
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual void Close();
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// ---------------------------------------------------------------------------------------------------
// Windows
class CMenu {
 public:
  HMENU m_hMenu = nullptr;
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, text); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
};

class CDataExchange;

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Binds a window created elsewhere (a dialog's control) to this object.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual void DoDataExchange(CDataExchange* dx);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  LRESULT Default();

  // Window calls; those that change state of a window owned by another thread are carried out on
  // that thread (dialogs are driven by worker threads).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void SetWindowText(LPCWSTR text);
  int GetWindowText(LPWSTR text, int size) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void Invalidate(BOOL erase = TRUE);
  BOOL RedrawWindow();
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  CMenu* GetSystemMenu(BOOL revert);
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  virtual BOOL DestroyWindow();

  // The window procedure behind every window of the class library.
  static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static CWnd* FromHandlePermanent(HWND hwnd);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy() {}

  // Controls of a dialog, by id (children created from the template).
  std::map<int, std::unique_ptr<CWnd>> children_;
  std::map<int, CWnd*> bound_;
  CMenu systemMenu_;
  bool attachedOnly_ = false;
  friend class CDialog;
  friend class CDataExchange;
  friend class DialogAutomation;
  friend void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control);
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};
// Binds control id of the dialog to the given object (the object then speaks for that window).
void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control);

// ---------------------------------------------------------------------------------------------------
// Dialogs. A template says what DoModal builds: the dialog and its controls in dialog units.
struct AfxDialogItem {
  const wchar_t* windowClass;  // "Button", "Static", "Edit", PROGRESS_CLASSW
  int id;                      // -1: no id
  const wchar_t* text;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};
struct AfxDialogTemplate {
  UINT id;
  const wchar_t* caption;
  const wchar_t* fontName;
  WORD pointSize;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  std::vector<AfxDialogItem> items;
};
// The templates are the program's resources; it registers them before its first dialog opens.
void AfxRegisterDialogTemplate(const AfxDialogTemplate& dialogTemplate);
const AfxDialogTemplate* AfxFindDialogTemplate(UINT id);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  void EndDialog(int result);
  UINT GetTemplateId() const { return m_nIDHelp; }
  BOOL IsModalRunning() const { return modalRunning_.load(); }
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // What desktopctl sees of the open dialog: the dialog, its controls by id and its system menu.
  plat::AutomationProvider* GetAutomationProvider() const;
  // Called on the dialog's thread once its window and controls exist and WM_INITDIALOG has run,
  // and again (opened false) when its loop has ended; tests wait for it.
  static void SetOpenObserver(void (*observer)(CDialog* dialog, bool opened));

  UINT m_nIDHelp;
  CWnd* m_pParentWnd;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  BOOL CreateFromTemplate(const AfxDialogTemplate& t, HWND owner);
  std::atomic<bool> modalRunning_{false};
  int modalResult_ = -1;
  std::unique_ptr<class DialogAutomation> automation_;
  friend class DialogAutomation;
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT templateId = 0, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
};

// ---------------------------------------------------------------------------------------------------
// Controls
class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    static_cast<void>(noScroll);
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  }
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
};

// ---------------------------------------------------------------------------------------------------
// The application
class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitApplication();
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  HICON LoadIcon(UINT id) const;
  void SetRegistryKey(LPCWSTR key);
  afx_msg void OnHelp();

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_pszRegistryKey = nullptr;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  std::wstring registryKey_;
};

class CWinAppEx : public CWinApp {
 public:
  explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE);
};

CWinApp* AFXAPI AfxGetApp();
CWnd* AFXAPI AfxGetMainWnd();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
// Recorded: the control container (ActiveX hosting) is never used by our dialogs.
void AFXAPI AfxEnableControlContainer();
BOOL AFXAPI AfxIsControlContainerEnabled();
// The standard message box, owned by the main window, captioned with the application's name.
int AFXAPI AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The program's entry: runs the application object's InitInstance and, when it returns true, Run.
int AFXAPI AfxWinMain(int argc, char** argv);
