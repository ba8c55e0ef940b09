#include "Periconf.h"

#include <UIlib.h>
#include <objbase.h>
#include <ole2.h>

#include <string>

#include "ControlClasses.h"
#include "DebugLog.h"
#include "MainWnd.h"
#include "PrivateFont.h"
#include "ProductKey.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr int kFontCount = 8;

void RemoveFonts(CPrivateFont* fonts) {
  for (int i = kFontCount - 1; i >= 0; --i) fonts[i].RemoveFont();
}

}  // namespace

void SetupSkinResources() {
  CPaintManagerUI::SetResourceType(UILIB_FILE);
  CDuiString path = CPaintManagerUI::GetInstancePath();
  path += L"skin\\";
  CPaintManagerUI::SetResourcePath(path);
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  RegisterControlClasses();
}

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  CPrivateFont fonts[kFontCount];
  for (int i = 0; i < kFontCount; ++i) fonts[i].LoadFontFile(kPrivateFontFiles[i]);  // a missing font is skipped

  if (FAILED(CoInitialize(nullptr))) {
    RemoveFonts(fonts);
    return 0;
  }
  OleInitialize(nullptr);

  RegisterWindowMessages();
  const UINT showInstance = WM_SHOW_INSTANCE_MSG;
  DebugLog(L"软件标示：" + std::to_wstring(showInstance));

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kProductKeyString);
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another copy runs: it shows itself, this one ends without a window.
    DWORD recipients = BSM_APPLICATIONS;
    BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, showInstance, 0, 1);
    CloseHandle(mutex);
    OleUninitialize();
    CoUninitialize();
    RemoveFonts(fonts);
    return 0;
  }

  CPaintManagerUI::SetInstance(hInstance);
  SetupSkinResources();

  auto* window = new CMainWnd;
  if (window->Create(nullptr, kProductKeyString, 0x96CA0000, 0, 0, 0, 800, 572) == nullptr) {
    DebugLog(L"the main window could not be created");
  } else {
    HICON icon = LoadIconW(hInstance, MAKEINTRESOURCEW(107));
    ::SendMessageW(window->GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    window->CenterWindow();
    CPaintManagerUI::MessageLoop();
  }

  delete window;
  CResourceManager::GetInstance()->Release();
  OleUninitialize();
  CoUninitialize();
  if (mutex != nullptr) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  RemoveFonts(fonts);
  return 0;
}
