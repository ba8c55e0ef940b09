// Cost of one command exchange through the hidsim daemon: the program opens the first vendor collection
// the daemon serves (usage page 0xFF1C) on a command channel and reads one chunk of the settings area
// (command 0x05: one output report, one input report in reply) COUNT times. It prints its own CPU time
// and wake-ups per exchange, and those of the daemon whose pid it is given, measured around the loop.
//   hidsim_exchange_benchmark DAEMON_PID [COUNT]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <filesystem>

#include "HidCommandChannel.h"
#include "HidDevice.h"

namespace {

struct Usage {
  double cpuUs = 0;
  long wakeUps = 0;
};

Usage OwnUsage() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return {r.ru_utime.tv_sec * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_sec * 1e6 + r.ru_stime.tv_usec, r.ru_nvcsw};
}

// The daemon's CPU time (all its threads) and its threads' voluntary context switches.
Usage DaemonUsage(long pid) {
  Usage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  u.cpuUs = (utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeUps += std::stol(line.substr(24));
  }
  return u;
}

std::wstring VendorPath() {
  CHidDevice probe;
  std::wstring found;
  if (!probe.EnumeratePaths()) return found;
  for (LPCWSTR path = probe.NextPath(); path != nullptr && found.empty(); path = probe.NextPath()) {
    CHidDevice device;
    if (device.Open(path, TRUE, FALSE, TRUE, FALSE) && device.GetCaps().UsagePage == 0xFF1C) found = path;
  }
  probe.FreePaths();
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hidsim_exchange_benchmark DAEMON_PID [COUNT]\n");
    return 2;
  }
  const long daemon = std::atol(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
  const std::wstring path = VendorPath();
  CHidCommandChannel channel;
  if (path.empty() || !channel.OpenDevice(path.c_str(), 2)) {
    std::fprintf(stderr, "no vendor collection on the daemon's bus\n");
    return 1;
  }
  BYTE block[8];
  for (int i = 0; i < 200; ++i) channel.ReadConfig(block, sizeof block, 0);  // warm up
  const Usage ownBefore = OwnUsage(), daemonBefore = DaemonUsage(daemon);
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int i = 0; i < count; ++i)
    if (channel.ReadConfig(block, sizeof block, 0) != HID_CMD_OK) ++failed;
  const double wallUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const Usage ownAfter = OwnUsage(), daemonAfter = DaemonUsage(daemon);
  const double own = (ownAfter.cpuUs - ownBefore.cpuUs) / count;
  const double sim = (daemonAfter.cpuUs - daemonBefore.cpuUs) / count;
  std::printf("exchange through hidsim: %.1f us of CPU (client %.1f, daemon %.1f), %.1f us wall, "
              "wake-ups %.2f client + %.2f daemon, over %d exchanges%s (goal: under 50 us of CPU)\n",
              own + sim, own, sim, wallUs / count,
              static_cast<double>(ownAfter.wakeUps - ownBefore.wakeUps) / count,
              static_cast<double>(daemonAfter.wakeUps - daemonBefore.wakeUps) / count, count,
              failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
  channel.CloseDevices();
  return failed ? 1 : 0;
}
