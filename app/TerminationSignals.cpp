#include "TerminationSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "DebugLog.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int sig) {
  const auto byte = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// Waits for the process to end by itself; further signals in the meantime change nothing.
void AwaitOrderlyEnd(int graceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd p{g_signalPipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      char byte = 0;
      [[maybe_unused]] ssize_t n = read(g_signalPipe[0], &byte, 1);
    }
  }
}

void Watch(const std::function<bool()>& requestEnd, int graceMs) {
  char byte = 0;
  ssize_t n;
  while ((n = read(g_signalPipe[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) return;
  const int sig = static_cast<unsigned char>(byte);
  if (!requestEnd()) _exit(0);  // nothing to put in order yet
  AwaitOrderlyEnd(graceMs);
  DebugLog(L"the orderly end did not finish within " + std::to_wstring(graceMs) + L" ms after signal " +
           std::to_wstring(sig) + L": the process ends now");
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);  // not reached: the signal ends the process before raise returns
}

}  // namespace

void WatchTerminationSignals(std::function<bool()> requestEnd, int graceMs) {
  if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::thread([requestEnd = std::move(requestEnd), graceMs] { Watch(requestEnd, graceMs); }).detach();
}
