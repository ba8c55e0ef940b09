#include "ModelListSender.h"

#include <process.h>

#include "DebugLog.h"
#include "MainWnd.h"
#include "WindowMessages.h"

namespace {

constexpr LPCWSTR kToolWindowTitle = L"Vexlor";
constexpr UINT kToolWindowTimeoutMs = 2000;  // the tool window is another program

}  // namespace

CModelListSender::~CModelListSender() {
  if (wake_ != nullptr) CloseHandle(wake_);
}

bool CModelListSender::Request(HWND owner, HANDLE stop, HANDLE* thread) {
  if (stop == nullptr || thread == nullptr) return false;
  if (*thread == nullptr) {
    owner_ = owner;
    stop_ = stop;
    if (wake_ == nullptr) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake_ == nullptr) return false;
    *thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CModelListSender::Run, this, 0, nullptr));
    if (*thread == nullptr) {
      DebugLog(L"the model list's thread did not start: the request is dropped");
      return false;
    }
  }
  if (waiting_.load() >= kMaxWaiting) {
    if (!dropLogged_) DebugLog(L"model-list requests come faster than the tool window takes them: some are dropped");
    dropLogged_ = true;
    return false;
  }
  if (waiting_.load() == 0) dropLogged_ = false;
  ++waiting_;
  SetEvent(wake_);
  return true;
}

unsigned WINAPI CModelListSender::Run(void* self) {
  auto* sender = static_cast<CModelListSender*>(self);
  SetThreadDescription(GetCurrentThread(), L"model list");
  const HANDLE handles[2] = {sender->stop_, sender->wake_};
  while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    while (sender->waiting_.load() > 0 && WaitForSingleObject(sender->stop_, 0) == WAIT_TIMEOUT) {
      // Taken off the wait before it is sent: the one being sent holds none of the waiting places.
      --sender->waiting_;
      sender->SendOnce();
    }
  }
  return 0;
}

void CModelListSender::SendOnce() {
  HWND tool = ::FindWindowW(nullptr, kToolWindowTitle);
  if (tool == nullptr) return;
  BYTE block[1024];
  CMainWnd::FillModelList(block);
  COPYDATASTRUCT data{};
  data.dwData = COPYDATA_MODEL_LIST;
  data.cbData = sizeof(block);
  data.lpData = block;
  if (::SendMessageTimeoutW(tool, WM_COPYDATA, reinterpret_cast<WPARAM>(owner_), reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, kToolWindowTimeoutMs, nullptr) == 0)
    DebugLog(L"the tool window did not take the model list");
}
