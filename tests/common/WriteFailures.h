// Ways to make a file write fail in a test that runs as root, whom a read-only folder does not stop.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "UIString.h"

namespace writefail {

// The temporary file a save of the target makes on this thread (the writer's own naming), or on a thread of
// another process.
inline std::string TempPathOf(const std::string& target, unsigned long process, unsigned long thread) {
  return target + "." + std::to_string(process) + "-" + std::to_string(thread) + ".tmp";
}
inline std::string TempPathOf(const std::string& target) {
  return TempPathOf(target, GetCurrentProcessId(), GetCurrentThreadId());
}

inline std::string Native(const DuiLib::CDuiString& path) {
  std::string out;
  for (const wchar_t* c = path.GetData(); *c != 0; ++c) out += *c == L'\\' ? '/' : static_cast<char>(*c);
  return out;
}

// A folder where the save's temporary file goes: the file cannot be made, as in a read-only folder.
class BlockedSave {
 public:
  explicit BlockedSave(const std::string& target) : blocker_(TempPathOf(target)) {
    std::filesystem::create_directory(blocker_);
  }
  // The saves another process makes on its main thread (Periconf's window thread).
  BlockedSave(const std::string& target, pid_t process) : blocker_(TempPathOf(target, process, process)) {
    std::filesystem::create_directory(blocker_);
  }
  ~BlockedSave() {
    std::error_code ignored;
    std::filesystem::remove(blocker_, ignored);
  }
  BlockedSave(const BlockedSave&) = delete;
  BlockedSave& operator=(const BlockedSave&) = delete;

 private:
  std::string blocker_;
};

// No byte more goes into any file of this process while it lives: files are made, their writes fail,
// as on a full disk. Output redirected to a file is lost meanwhile: check results after it ends.
class FullDisk {
 public:
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = signal(SIGXFSZ, SIG_IGN);  // the write reports the failure instead of ending the process
    rlimit none = before_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, previous_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit before_{};
  sighandler_t previous_ = SIG_DFL;
};

// Whether any temporary file of a save is left in the folder.
inline bool HoldsTemporaryFiles(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.is_regular_file() && entry.path().extension() == ".tmp") return true;
  return false;
}

}  // namespace writefail
