// Waiting for a worker thread from a window's thread: the worker may be inside a SendMessage to this
// thread, so this thread's messages are handled while it waits.
#pragma once
#include <windows.h>

#include <functional>

enum class PumpedWaitEnd { Ended, TimedOut, Failed };

// Waits up to limitMs for the thread to end. onSlow runs once when waitMs have passed without the end. A
// WM_QUIT taken from the queue meanwhile is posted again before the call returns.
PumpedWaitEnd WaitForThreadPumping(HANDLE thread, DWORD waitMs, DWORD limitMs, const std::function<void()>& onSlow);
