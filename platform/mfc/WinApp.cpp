// The application object and the program's entry.
#include <afxwin.h>

#include <atomic>

namespace {
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<bool> g_controlContainer{false};
}  // namespace

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
}

const AFX_MSGMAP* CWinApp::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (m_pMainWnd == nullptr || !m_pMainWnd->PreTranslateMessage(&msg)) DispatchMessageW(&msg);
  }
  return ExitInstance();
}

// Icons are recorded by their resource number: nothing is drawn on a screen.
HICON CWinApp::LoadIcon(UINT id) const { return reinterpret_cast<HICON>(static_cast<ULONG_PTR>(0x7F000000u | id)); }

void CWinApp::SetRegistryKey(LPCWSTR key) {
  registryKey_ = key ? key : L"";
  m_pszRegistryKey = registryKey_.c_str();
}

void CWinApp::OnHelp() {}

CWinAppEx::CWinAppEx(BOOL) : CWinApp(nullptr) {}

CWinApp* AFXAPI AfxGetApp() { return g_app.load(); }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_hInstance : nullptr;
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

void AFXAPI AfxEnableControlContainer() { g_controlContainer = true; }
BOOL AFXAPI AfxIsControlContainerEnabled() { return g_controlContainer.load(); }

int AFXAPI AfxWinMain(int, char**) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  app->m_hInstance = GetModuleHandleW(nullptr);
  if (!app->InitApplication() || !app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
