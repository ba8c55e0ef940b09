// Peers on the desktop bus for the tests, the benchmark scripts and a person trying the bus by hand, in
// the session that WIN32_DESKTOP_DIR names:
//   bus_peers silent COUNT [FIRST_PID]   COUNT bus sockets, for pids FIRST_PID (default 2) upwards, that
//                                        take every connection and never answer; each is held until its
//                                        asker closes it. Prints "listening COUNT", runs until a signal.
//   bus_peers watch NAME                 a top-level window that prints "WPARAM LPARAM" for each message
//                                        NAME (a registered message) it receives, until a signal.
//   bus_peers ask HANDLE MS TEXT         asks the window for its control tree every MS milliseconds and
//                                        prints how long each answer took ("ms N"), until a control's
//                                        text holds TEXT (then "found") or a signal.
//   bus_peers hold                       a top-level window whose thread holds each message WM_APP + 1
//                                        for wParam milliseconds; prints "window HANDLE", runs until a
//                                        signal.
//   bus_peers flood PID PROCESSES        PROCESSES processes that connect to the bus of PID and close
//                                        again as fast as they can; at a signal prints "connections N".
//   bus_peers late HANDLE TIMEOUT TIMES  TIMES times: sends WM_APP + 1 to the window (held twice TIMEOUT)
//                                        with a time-out of TIMEOUT ms and prints how long after its
//                                        time-out the send returned, counted from its call, the connect
//                                        included ("late MS"); then, once the window is free, one that it
//                                        answers at once, and whether it was answered ("quick answered
//                                        MS" or "quick failed MS", from its call).
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "plat/automation.h"
#include "plat/desktop_bus.h"
#include "windows.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

std::string SocketPath(const std::string& dir, pid_t pid) { return dir + "/bus-" + std::to_string(pid) + ".sock"; }

int Silent(int count, pid_t first) {
  const char* dir = std::getenv("WIN32_DESKTOP_DIR");
  if (dir == nullptr || count <= 0) return 2;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<pollfd> polled;
  std::vector<std::string> paths;
  for (pid_t pid = first; pid < first + count; ++pid) {
    // Bound under another name and renamed once it listens, as a process's own: never seen refusing.
    const std::string path = SocketPath(dir, pid), temp = path + ".new";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (temp.size() >= sizeof addr.sun_path) return 2;
    std::memcpy(addr.sun_path, temp.c_str(), temp.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
        rename(temp.c_str(), path.c_str()) != 0) {
      std::fprintf(stderr, "bus_peers: cannot listen on %s\n", path.c_str());
      return 1;
    }
    polled.push_back(pollfd{fd, POLLIN, 0});
    paths.push_back(path);
  }
  std::printf("listening %d\n", count);
  std::fflush(stdout);
  const size_t listeners = polled.size();
  while (!g_stop) {
    if (poll(polled.data(), polled.size(), 500) <= 0) continue;  // a signal that came before the poll is seen
    for (size_t i = 0; i < listeners; ++i) {
      if (polled[i].revents == 0) continue;
      const int fd = accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) polled.push_back(pollfd{fd, POLLIN, 0});
    }
    // A request is read and dropped; a connection its asker closed is closed here.
    for (size_t i = listeners; i < polled.size();) {
      char chunk[4096];
      if (polled[i].revents != 0 && recv(polled[i].fd, chunk, sizeof chunk, 0) <= 0) {
        close(polled[i].fd);
        polled[i] = polled.back();
        polled.pop_back();
        continue;
      }
      ++i;
    }
  }
  for (const auto& path : paths) unlink(path.c_str());
  return 0;
}

UINT g_watched = 0;

LRESULT CALLBACK WatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == g_watched && g_watched != 0) {
    std::printf("%llu %lld\n", static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    std::fflush(stdout);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A top-level window of its own class, its messages handled until a signal; `made` runs once it is there.
int RunWindow(WNDPROC proc, LPCWSTR cls, LPCWSTR title, void (*made)(HWND) = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, cls, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;
  if (made != nullptr) made(window);
  while (!g_stop) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);  // a signal is seen within 200 ms
  }
  DestroyWindow(window);
  return 0;
}

int Watch(const char* name) {
  g_watched = RegisterWindowMessageA(name);
  if (g_watched == 0) return 1;
  return RunWindow(WatchProc, L"BusPeersWatch", L"bus_peers watch");
}

bool Holds(const plat::AutomationNode& node, const std::wstring& text) {
  if (node.text.find(text) != std::wstring::npos) return true;
  for (const auto& child : node.children)
    if (Holds(child, text)) return true;
  return false;
}

int Ask(const char* handle, int intervalMs, const char* text) {
  const auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(handle, nullptr, 0)));
  const std::string narrow = text;
  const std::wstring wanted(narrow.begin(), narrow.end());
  while (!g_stop) {
    const auto start = std::chrono::steady_clock::now();
    plat::AutomationNode tree;
    std::string error;
    const bool answered = plat::AutomationTree(hwnd, &tree, &error);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("ms %lld\n", static_cast<long long>(took.count()));
    std::fflush(stdout);
    if (!answered) {
      std::fprintf(stderr, "bus_peers: %s\n", error.c_str());
      return 1;
    }
    if (Holds(tree, wanted)) {
      std::printf("found\n");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
  }
  return 0;
}

constexpr UINT kHold = WM_APP + 1;

LRESULT CALLBACK HoldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kHold) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<WPARAM>(wParam, 60000)));
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int Hold() {
  return RunWindow(HoldProc, L"BusPeersHold", L"bus_peers hold", [](HWND window) {
    std::printf("window %#llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
  });
}

sockaddr_un BusAddressOf(pid_t pid) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const char* dir = std::getenv("WIN32_DESKTOP_DIR");
  const std::string path = SocketPath(dir != nullptr ? dir : "", pid);
  if (path.size() < sizeof addr.sun_path) std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

int Flood(pid_t pid, int processes) {
  const sockaddr_un addr = BusAddressOf(pid);
  void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED || addr.sun_path[0] == '\0') return 2;
  auto* connections = new (shared) std::atomic<long>(0);
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      while (!g_stop) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) ++*connections;
        close(fd);
      }
      _exit(0);
    }
    if (child > 0) children.push_back(child);
  }
  while (!g_stop) pause();
  for (pid_t child : children) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  std::printf("connections %ld\n", connections->load());
  return 0;
}

int Late(const char* handle, int timeoutMs, int times) {
  const auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(handle, nullptr, 0)));
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  for (int i = 0; i < times && !g_stop; ++i) {
    // Held past its time-out: its answer is the time-out, counted from the call, the connect included.
    auto start = Clock::now();
    DWORD_PTR result = 0;
    const BOOL held = SendMessageTimeoutW(hwnd, kHold, 2 * timeoutMs, 0, SMTO_ABORTIFHUNG, timeoutMs, &result);
    const DWORD heldError = GetLastError();
    std::printf("late %lld\n", since(start) - timeoutMs);
    if (held || heldError != ERROR_TIMEOUT)
      std::fprintf(stderr, "bus_peers: the held send ended with %s %lu\n", held ? "success" : "error",
                   static_cast<unsigned long>(heldError));
    // The held message ends before the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * timeoutMs + 50));
    // Answered at once by the window: it succeeds, within its time-out, unless the connect kept it out.
    start = Clock::now();
    const BOOL quick = SendMessageTimeoutW(hwnd, kHold, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result);
    std::printf("quick %s %lld\n", quick ? "answered" : "failed", since(start));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "silent" && (argc == 3 || argc == 4))
    return Silent(std::atoi(argv[2]), argc == 4 ? static_cast<pid_t>(std::atoi(argv[3])) : 2);
  if (command == "watch" && argc == 3) return Watch(argv[2]);
  if (command == "ask" && argc == 5) return Ask(argv[2], std::atoi(argv[3]), argv[4]);
  if (command == "hold" && argc == 2) return Hold();
  if (command == "flood" && argc == 4) return Flood(static_cast<pid_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  if (command == "late" && argc == 5) return Late(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr,
               "usage: bus_peers silent COUNT [FIRST_PID] | watch NAME | ask HANDLE MS TEXT | hold | flood PID "
               "PROCESSES | late HANDLE TIMEOUT TIMES\n");
  return 2;
}
