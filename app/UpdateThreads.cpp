#include "UpdateThreads.h"

#include "DebugLog.h"
#include "SetWnd.h"
#include "UpdateInfoListItemUI.h"
#include "UpdatePackage.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr DWORD kPauseAfterDownloadMs = 4000;
constexpr DWORD kPauseBeforeInstallMs = 1000;

bool Stopped(HANDLE stop) { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

// A pause that a stop cuts short: true when the stop came.
bool PauseUnlessStopped(HANDLE stop, DWORD ms) { return WaitForSingleObject(stop, ms) == WAIT_OBJECT_0; }

// Waits for the thread's wake event: false when the stop came first.
bool WaitForWork(const UpdateThreadArgs& args) {
  HANDLE events[] = {args.stop, args.wake};
  return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

}  // namespace

bool CallSetWnd(HWND window, const std::function<void(CSetWnd&)>& step) {
  return ::SendMessageW(window, WM_UPDATE_THREAD_CALL, kRunStep, reinterpret_cast<LPARAM>(&step)) == 1;
}

CDuiString UpdateRowName(const UpdateComponentRecord& component) {
  return component.modelCode == L"ALL" ? CDuiString(L"Driver") : component.displayName;
}

UpdateQueryResult InitialUpdateResult(const UpdateComponentRecord& component) {
  UpdateQueryResult result;
  result.name = UpdateRowName(component);
  if (component.kind != kUpdateKindProgram)
    result.currentVersionText.Format(L"V%04x", static_cast<unsigned>(component.version));
  else
    result.currentVersionText = component.versionText;
  result.state = kRowUpToDate;
  return result;
}

unsigned WINAPI UpdateCheckThread(void* argument) {
  const auto& args = *static_cast<UpdateThreadArgs*>(argument);
  if (!CallSetWnd(args.window, [](CSetWnd& w) { w.SetUpdateStatus(kStatusChecking); })) return 0;
  for (const UpdateComponentRecord& component : args.components) {
    const UpdateQueryResult initial = InitialUpdateResult(component);
    if (!CallSetWnd(args.window, [&](CSetWnd& w) { w.AddUpdateRow(initial); })) return 0;
  }
  bool anyAnswered = false;
  for (size_t k = 0; k < args.components.size(); ++k) {
    const UpdateComponentRecord& component = args.components[k];
    UpdateQueryResult result = QueryUpdate(BuildAppKey(component), component.version,
                                           component.kind != kUpdateKindProgram, component.installedVersionText,
                                           args.stop);
    if (Stopped(args.stop)) return 0;
    if (result.failure != UpdateQueryFailure::None) {
      // A query that got no usable answer says nothing about the component: never "up to date".
      result = InitialUpdateResult(component);
      result.state = kRowNoInformation;
    } else {
      anyAnswered = true;
      if (result.name.IsEmpty()) result = InitialUpdateResult(component);  // an answer without an offer
    }
    result.name = component.displayName;
    if (!CallSetWnd(args.window, [&](CSetWnd& w) { w.UpdateRow(result, static_cast<int>(k)); })) return 0;
  }
  CallSetWnd(args.window, [&](CSetWnd& w) { w.FinishUpdateCheck(anyAnswered); });
  return 0;
}

unsigned WINAPI UpdateDownloadThread(void* argument) {
  const auto& args = *static_cast<UpdateThreadArgs*>(argument);
  while (WaitForWork(args)) {
    for (int index = 0;; ++index) {
      bool exists = false, take = false, installer = false;
      CDuiString url, path;
      if (!CallSetWnd(args.window, [&](CSetWnd& w) {
            exists = index < w.GetRowCount();
            take = exists && w.BeginDownload(index, url, path, installer);
          }))
        return 0;
      if (!exists) break;
      if (!take) continue;
      DownloadRowContext row{args.window, index};
      const PackageDownload outcome = DownloadPackage(url, path, &CSetWnd::DownloadProgress, &row, args.stop, installer);
      if (outcome == PackageDownload::Stopped) return 0;
      if (!CallSetWnd(args.window, [&](CSetWnd& w) { w.EndDownload(index, outcome); })) return 0;
      if (PauseUnlessStopped(args.stop, kPauseAfterDownloadMs)) return 0;
      ::SendMessageW(args.window, WM_UPDATE_DOWNLOADED, 0, 0);
    }
  }
  return 0;
}

unsigned WINAPI UpdateInstallThread(void* argument) {
  const auto& args = *static_cast<UpdateThreadArgs*>(argument);
  while (WaitForWork(args)) {
    for (;;) {
      int index = -1;
      if (!CallSetWnd(args.window, [&](CSetWnd& w) { index = w.FindRowToInstall(); })) return 0;
      if (index < 0) break;
      DebugLog(L"下载成功\n");
      if (PauseUnlessStopped(args.stop, kPauseBeforeInstallMs)) return 0;
      CDuiString path;
      bool installer = false, begun = false;
      if (!CallSetWnd(args.window, [&](CSetWnd& w) { begun = w.BeginInstall(index, path, installer); })) return 0;
      if (!begun) continue;
      // The signature is checked right before the start: a package changed since its download is refused.
      const PackageRun outcome = RunVerifiedPackage(path, installer, args.stop);
      if (outcome == PackageRun::Stopped) return 0;
      if (!CallSetWnd(args.window, [&](CSetWnd& w) { w.EndInstall(index, outcome); })) return 0;
    }
  }
  return 0;
}
