// What other processes of the session see: named mutexes, registry values, started processes, and
// modules. The test binary re-runs itself in a child mode to play the other process.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plat/desktop_dir.h"
#include "plat/text.h"

namespace fs = std::filesystem;

namespace {

std::wstring Self() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Fresh desktop, config and temporary folders for each test; children inherit them.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-session-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* sub : {"desktop", "config", "tmp", "work"}) fs::create_directories(root_ / sub);
    setenv("WIN32_DESKTOP_DIR", (root_ / "desktop").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts this binary in a child mode; returns its process handle.
  HANDLE Start(const std::wstring& parameters, const wchar_t* folder = nullptr) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    std::wstring self = Self();
    info.lpFile = self.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder;
    EXPECT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    return info.hProcess;
  }

  // Runs a child to its end (bounded) and returns its exit code.
  DWORD Run(const std::wstring& parameters, const wchar_t* folder = nullptr) {
    HANDLE p = Start(parameters, folder);
    if (!p) return 9999;
    EXPECT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
    DWORD code = 9999;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    CloseHandle(p);
    return code;
  }

  fs::path root_;
};

// Child mode: "mutex-probe <name> <wait ms>": exit 10 when the name already existed, 11 otherwise,
// plus 1 when the mutex could be owned within the wait.
int MutexProbe(const char* name, int waitMs) {
  HANDLE m = CreateMutexW(nullptr, FALSE, plat::Wide(name).c_str());
  int code = GetLastError() == ERROR_ALREADY_EXISTS ? 10 : 11;
  if (waitMs >= 0 && WaitForSingleObject(m, static_cast<DWORD>(waitMs)) == WAIT_OBJECT_0) {
    code += 20;
    ReleaseMutex(m);
  }
  CloseHandle(m);
  return code;
}

TEST_F(Session, NamedMutexIsSeenByASecondProcess) {
  EXPECT_EQ(Run(L"--child mutex-probe KORVA-R512Zedar -1"), 11u);  // nobody holds the name
  HANDLE m = CreateMutexW(nullptr, TRUE, L"KORVA-R512Zedar");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Run(L"--child mutex-probe KORVA-R512Zedar 0"), 10u);     // exists, owned here
  EXPECT_EQ(Run(L"--child mutex-probe other-name -1"), 11u);
  // Owned recursively by this thread; released for the other process only after the last release.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(Run(L"--child mutex-probe KORVA-R512Zedar 0"), 10u);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(Run(L"--child mutex-probe KORVA-R512Zedar 0"), 30u);     // exists, and free to own
  // A second handle in this process names the same mutex.
  HANDLE again = CreateMutexW(nullptr, TRUE, L"KORVA-R512Zedar");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  CloseHandle(m);
  EXPECT_EQ(Run(L"--child mutex-probe KORVA-R512Zedar -1"), 11u);    // gone with the last handle
}

TEST_F(Session, AWaitSeesAMutexReleasedByAnotherProcess) {
  HANDLE m = CreateMutexW(nullptr, TRUE, L"shared-owner");
  HANDLE child = Start(L"--child mutex-probe shared-owner 5000");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ReleaseMutex(m));
  ASSERT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  EXPECT_EQ(code, 30u);
  CloseHandle(child);
  CloseHandle(m);
}

// Child mode: "registry-check <expected language>": exit 0 when the values read back as written.
int RegistryCheck(const char* expected) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\korva\\PERICONF", 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  wchar_t text[64];
  DWORD size = sizeof text, type = 0;
  if (RegQueryValueExW(key, L"language", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) return 2;
  if (type != REG_SZ || plat::Utf8(text) != expected) return 3;
  DWORD value = 0;
  size = sizeof value;
  if (RegQueryValueExW(key, L"Scale", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || value != 150)
    return 4;
  // Written here, read by the parent.
  DWORD seen = 1;
  RegSetValueExW(key, L"SeenByChild", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seen), sizeof seen);
  RegCloseKey(key);
  return 0;
}

TEST_F(Session, RegistryValuesAreReadBackByASecondProcess) {
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korva\\Periconf", 0, KEY_READ, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));  // never created
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Korva\\Periconf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const wchar_t* language = L"简体中文";
  EXPECT_EQ(RegSetValueExW(key, L"LANGUAGE", 0, REG_SZ, reinterpret_cast<const BYTE*>(language),
                           static_cast<DWORD>((std::wcslen(language) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  DWORD scale = 150;
  EXPECT_EQ(RegSetValueExW(key, L"Scale", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&scale), sizeof scale),
            ERROR_SUCCESS);
  EXPECT_EQ(Run(L"--child registry-check 简体中文"), 0u);
  DWORD seen = 0, size = sizeof seen, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"SeenByChild", nullptr, &type, reinterpret_cast<BYTE*>(&seen), &size), ERROR_SUCCESS);
  EXPECT_EQ(seen, 1u);
  // The size query, a short buffer, a missing value.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5 * sizeof(wchar_t));
  wchar_t small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, L"scale"), ERROR_SUCCESS);
  EXPECT_EQ(Run(L"--child registry-check 简体中文"), 4u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Another creation opens the existing key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\korva\\periconf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  EXPECT_TRUE(fs::exists(root_ / "config"));
}

// Child mode: "exit <code>": writes its working folder to "cwd.txt" there, then exits with code.
int ExitWith(const char* code) {
  std::ofstream("cwd.txt") << fs::current_path().string();
  return std::atoi(code);
}

TEST_F(Session, StartedProcessIsWaitedForWithItsExitCode) {
  std::wstring work = plat::ToSystemPath((root_ / "work").string());
  EXPECT_EQ(Run(L"--child exit 42", work.c_str()), 42u);
  std::ifstream in(root_ / "work" / "cwd.txt");
  std::string cwd;
  std::getline(in, cwd);
  EXPECT_EQ(fs::path(cwd), fs::canonical(root_ / "work"));

  // Quoted parameters reach the program as Windows splits them.
  HANDLE p = Start(L"--child exit \"7\"");
  DWORD code = 0;
  ASSERT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(p);

  // A child that waits is still active, and can be ended.
  p = Start(L"--child sleep 20000");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(p, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(p, 3));
  ASSERT_EQ(WaitForSingleObject(p, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(p);

  // Failures: a missing program, a missing working folder.
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", L"no-such-program.exe", nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", Self().c_str(), L"--child exit 0",
                                                     L"\\no\\such\\folder", 1)),
            32);
}

TEST_F(Session, UrlsOpenThroughXdgOpenAsOneArgument) {
  // A stand-in xdg-open that records its arguments, one per line.
  fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  fs::path record = root_ / "args.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const wchar_t* url = L"https://example.com/a?b=1&c=$(touch x);d";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = url;
  EXPECT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  setenv("PATH", oldPath.c_str(), 1);
  std::ifstream in(record);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, plat::Utf8(url) + "\n");
}

TEST_F(Session, LibraryIsLoadedAndASymbolCalled) {
  // The module's path as the system names it: backslashes and ".dll".
  std::wstring path = plat::ToSystemPath(SAMPLE_MODULE_PATH);
  path = path.substr(0, path.size() - 3) + L".DLL";
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  using Add = int (*)(int, int);
  Add add = reinterpret_cast<Add>(reinterpret_cast<void*>(GetProcAddress(module, "SampleAdd")));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 1005);
  EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  wchar_t name[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, name, MAX_PATH);
  EXPECT_EQ(plat::ToNativePath(std::wstring(name, n).c_str()), fs::canonical(SAMPLE_MODULE_PATH).string());
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LoadLibraryW(L"SDK\\absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Child mode: "tick-step": the smallest step between two successive readings of GetTickCount, over 20
// steps (a step that the process was put aside in shows longer, never shorter).
int TickStep() {
  DWORD now = GetTickCount();
  for (int i = 0; i < 100000000; ++i) {
    const DWORD next = GetTickCount();
    if (next != now) {
      now = next;
      break;
    }
  }
  DWORD smallest = UINT32_MAX;
  for (int step = 0; step < 20; ++step) {
    DWORD next = now;
    for (int i = 0; i < 100000000 && next == now; ++i) next = GetTickCount();
    smallest = (std::min)(smallest, next - now);
    now = next;
  }
  return static_cast<int>(smallest);
}

TEST_F(Session, TimerResolutionSettingSelectsOneMillisecondTicks) {
  setenv("WIN32_TIMER_RESOLUTION_MS", "1", 1);
  EXPECT_LT(Run(L"--child tick-step"), 15u);
  unsetenv("WIN32_TIMER_RESOLUTION_MS");
  EXPECT_GE(Run(L"--child tick-step"), 15u);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    std::string mode = argv[2];
    if (mode == "mutex-probe" && argc == 5) return MutexProbe(argv[3], std::atoi(argv[4]));
    if (mode == "registry-check" && argc == 4) return RegistryCheck(argv[3]);
    if (mode == "exit" && argc == 4) return ExitWith(argv[3]);
    if (mode == "tick-step") return TickStep();
    if (mode == "sleep" && argc == 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
      return 0;
    }
    return 99;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
