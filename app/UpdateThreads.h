// The settings window's three update threads: the check asks the update server about every component
// once, the download fetches the rows the user accepted, the install checks and starts them. Each waits
// only on its stop event (and its wake event), so a stop ends it at once; each reaches the window only
// through CallSetWnd, which runs a step on the window's thread while the thread waits for it.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "UpdateComponents.h"
#include "UpdateQuery.h"

class CSetWnd;

// What a thread gets: its window, its stop event and, for the download and install threads, the event
// that wakes it (a download request; a row downloaded). The block outlives the window when its thread
// did not end in time.
struct UpdateThreadArgs {
  HWND window = nullptr;
  HANDLE stop = nullptr;
  HANDLE wake = nullptr;
  std::vector<UpdateComponentRecord> components;  // the check thread's copy
};

// The row a download reports on.
struct DownloadRowContext {
  HWND window = nullptr;
  int row = -1;
};

// WM_UPDATE_THREAD_CALL's wParam: run the call in lParam, or show the notice that a package could not
// be started.
enum UpdateThreadCallKind : WPARAM { kRunStep = 0, kShowStartFailure = 1 };

// Runs step on the window's thread and waits for it. False when the window is gone or its threads
// are stopping: the step did not run, and the thread ends.
bool CallSetWnd(HWND window, const std::function<void(CSetWnd&)>& step);

unsigned WINAPI UpdateCheckThread(void* args);
unsigned WINAPI UpdateDownloadThread(void* args);
unsigned WINAPI UpdateInstallThread(void* args);

// The component's row name: "Driver" for the program itself, else its display name.
DuiLib::CDuiString UpdateRowName(const UpdateComponentRecord& component);
// The row of a component before (or without) an answer: its current version, nothing offered.
UpdateQueryResult InitialUpdateResult(const UpdateComponentRecord& component);
