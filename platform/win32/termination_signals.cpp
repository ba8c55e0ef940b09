// The watcher of the termination signals: the handler only wakes its thread, which asks for the orderly
// end and cuts a stuck one short.
#include "../include/plat/termination_signals.h"

#include <errno.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "../include/winbase.h"

namespace plat {
namespace {

// The handler's wake-up of the watcher: a semaphore, which costs the process no descriptor (a program
// short of them still gets its end).
sem_t g_signalled;
std::atomic<int> g_firstSignal{0};

void OnTerminationSignal(int sig) {
  int none = 0;
  g_firstSignal.compare_exchange_strong(none, sig);
  sem_post(&g_signalled);
}

// Waits for the process to end by itself; further signals in the meantime change nothing.
void AwaitOrderlyEnd(int graceMs) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += graceMs / 1000;
  deadline.tv_nsec += static_cast<long>(graceMs % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000;
  }
  while (sem_clockwait(&g_signalled, CLOCK_MONOTONIC, &deadline) == 0 || errno == EINTR) {
  }
}

void Watch(const std::function<bool()>& requestEnd, int graceMs) {
  while (sem_wait(&g_signalled) != 0) {
    if (errno != EINTR) return;
  }
  const int sig = g_firstSignal.load();
  if (!requestEnd()) _exit(0);  // nothing to put in order yet
  AwaitOrderlyEnd(graceMs);
  const std::wstring line = L"the orderly end did not finish within " + std::to_wstring(graceMs) +
                            L" ms after signal " + std::to_wstring(sig) + L": the process ends now";
  OutputDebugStringW(line.c_str());
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);  // not reached: the signal ends the process before raise returns
}

}  // namespace

void WatchTerminationSignals(std::function<bool()> requestEnd, int graceMs) {
  if (sem_init(&g_signalled, 0, 0) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::thread([requestEnd = std::move(requestEnd), graceMs] { Watch(requestEnd, graceMs); }).detach();
}

}  // namespace plat
