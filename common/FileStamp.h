// What a file is now, as far as telling a change goes: whether it is there, its size and last write time,
// and how many times this process replaced it. A page that keeps what it last read of a file shared with
// other pages reads the file again only when its stamp moved: the write count catches a rewrite of the
// same size within one tick of the file system's clock, the size and time a writer of another process.
#pragma once
#include <UIlib.h>

#include <cstdint>

class FileStamp {
 public:
  // A stamp that matches no file: what was never read is read.
  FileStamp() = default;
  static FileStamp Of(const DuiLib::CDuiString& path);
  // The program's writers, after they replaced or removed a file (any thread).
  static void NoteWritten(const DuiLib::CDuiString& path);

  bool Matches(const FileStamp& other) const {
    return m_taken && other.m_taken && m_exists == other.m_exists && m_size == other.m_size &&
           m_writeTime == other.m_writeTime && m_writes == other.m_writes;
  }
  bool Exists() const { return m_exists; }
  // What outlives the process: the size and the last write time (100 ns units).
  uint64_t Size() const { return m_size; }
  uint64_t WriteTime() const { return m_writeTime; }

 private:
  bool m_taken = false;
  bool m_exists = false;
  uint64_t m_size = 0;
  uint64_t m_writeTime = 0;
  uint64_t m_writes = 0;
};
