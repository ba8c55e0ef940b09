// Threads of the layer: CreateThread, _beginthreadex, exit codes, and the thread identities.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include <functional>
#include <future>
#include <thread>

#include "../include/plat/text.h"
#include "../include/plat/wait.h"
#include "../include/process.h"
#include "../include/winbase.h"
#include "internal.h"
#include "thread_object.h"

namespace plat {
namespace {

// Thrown by _endthreadex to unwind to the thread's start routine.
struct ThreadExit {
  DWORD code;
};

// Marks the thread's object ended when the thread goes away (threads the layer did not start).
struct CurrentThreadHolder {
  std::shared_ptr<ThreadObject> object;
  bool startedByLayer = false;
  ~CurrentThreadHolder() {
    if (!object || startedByLayer) return;
    std::lock_guard<std::mutex> g(DispatcherLock());
    object->EndLocked(0);
  }
};

thread_local CurrentThreadHolder t_current;

HANDLE StartThread(std::function<DWORD()> body, LPDWORD threadId) {
  auto object = std::make_shared<ThreadObject>();
  std::promise<DWORD> idPromise;
  std::future<DWORD> id = idPromise.get_future();
  try {
    std::thread([object, body = std::move(body), idPromise = std::move(idPromise)]() mutable {
      t_current.object = object;
      t_current.startedByLayer = true;
      idPromise.set_value(GetCurrentThreadId());
      DWORD code;
      try {
        code = body();
      } catch (const ThreadExit& exit) {
        code = exit.code;
      }
      std::lock_guard<std::mutex> g(DispatcherLock());
      object->EndLocked(code);
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->threadId = id.get();
  if (threadId) *threadId = object->threadId;
  return NewHandle(object);
}

}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadObject() {
  if (!t_current.object) {
    t_current.object = std::make_shared<ThreadObject>();
    t_current.object->threadId = GetCurrentThreadId();
  }
  return t_current.object;
}

}  // namespace plat

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                           LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & CREATE_SUSPENDED) plat::LogNotice("CreateThread: CREATE_SUSPENDED is not supported; the thread starts now");
  return plat::StartThread([start, param] { return start(param); }, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, _beginthreadex_proc_type start, void* arg, unsigned initFlag,
                         unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  if (initFlag & CREATE_SUSPENDED)
    plat::LogNotice("_beginthreadex: CREATE_SUSPENDED is not supported; the thread starts now");
  DWORD id = 0;
  HANDLE h = plat::StartThread([start, arg] { return static_cast<DWORD>(start(arg)); }, &id);
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

void _endthreadex(unsigned exitCode) {
  if (plat::t_current.startedByLayer) throw plat::ThreadExit{exitCode};
  plat::LogNotice("_endthreadex called on a thread the layer did not start; ignored");
}

void WINAPI ExitThread(DWORD exitCode) {
  if (plat::t_current.startedByLayer) throw plat::ThreadExit{exitCode};
  plat::LogNotice("ExitThread called on a thread the layer did not start; ignored");
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::shared_ptr<plat::ThreadObject> object =
      thread == GetCurrentThread() ? plat::CurrentThreadObject() : plat::ObjectAs<plat::ThreadObject>(thread);
  if (!object || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::DispatcherLock());
  *exitCode = object->ExitCodeLocked();
  return TRUE;
}

BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode) {
  auto object = plat::ObjectAs<plat::ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Killing a thread here would leave locks and heap state broken: the thread is left to end by itself.
  plat::LogNotice("TerminateThread(" + std::to_string(object->threadId) + ", " + std::to_string(exitCode) +
                  "): not killed; the thread is detached and ends by itself");
  return TRUE;
}

HRESULT WINAPI SetThreadDescription(HANDLE thread, LPCWSTR description) {
  constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057L);
  if (description == nullptr) return kInvalidArgument;
  std::string name = plat::Utf8(description).substr(0, 15);
  if (thread == GetCurrentThread()) return pthread_setname_np(pthread_self(), name.c_str()) == 0 ? 0 : kInvalidArgument;
  auto object = plat::ObjectAs<plat::ThreadObject>(thread);
  if (!object) return static_cast<HRESULT>(0x80070006L);  // the handle is invalid
  std::ofstream comm("/proc/self/task/" + std::to_string(object->threadId) + "/comm");
  comm << name;
  return comm.good() ? 0 : kInvalidArgument;
}

DWORD WINAPI GetCurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
