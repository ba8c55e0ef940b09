// What the fuzz targets share: a private scratch folder for readers that take a path.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "plat/debug.h"

namespace fuzz {

// A fresh folder under $TMPDIR (or /tmp), removed when the target ends.
inline const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/periconf-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    auto* made = new std::string(pattern);
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

inline std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

// The readers log what they refuse; a run of millions of inputs does not write it all out.
inline void QuietDebugOutput() {
  plat::SetDebugSink([](const std::string&) {});
}

// Scratch paths are plain ASCII.
inline std::wstring WidePath(const std::string& path) { return std::wstring(path.begin(), path.end()); }

// Writes the bytes as the whole file; aborts when it cannot (the run would test nothing).
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) abort();
}

}  // namespace fuzz
