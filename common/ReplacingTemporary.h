// The temporary file through which a write replaces one of the user's files: "<target>.<process>-<thread>.tmp"
// beside the file the write replaces, which for a symbolic link is the file it leads to, so that a link stays
// a link. A write holds its temporary's name while it runs; one that a write left behind (the program ended
// during a save) is removed at the next save or read of its target, and no file of another naming, nor one
// a running writer may still use, ever is.
#pragma once
#include "UIString.h"

class ReplacingTemporary {
 public:
  // Names the temporary of this thread for a write of the path, and holds that name until destroyed.
  explicit ReplacingTemporary(const DuiLib::CDuiString& path);
  ~ReplacingTemporary();
  ReplacingTemporary(const ReplacingTemporary&) = delete;
  ReplacingTemporary& operator=(const ReplacingTemporary&) = delete;

  // The file the write replaces: the path, or the file a symbolic link there leads to.
  const DuiLib::CDuiString& Target() const { return m_target; }
  const DuiLib::CDuiString& Path() const { return m_path; }

  // The path, or the file it leads to when it is a symbolic link (through every link of a chain, at most
  // a few dozen); a link to a file that is not there leads to where that file would be.
  static DuiLib::CDuiString TargetOf(const DuiLib::CDuiString& path);
  // Removes the temporaries of this naming beside the target of the path that no write holds: of this
  // process and not held by a write of its, or of a process that is no longer running. Each is logged.
  static void RemoveStale(const DuiLib::CDuiString& path);

 private:
  DuiLib::CDuiString m_target;
  DuiLib::CDuiString m_path;
};
