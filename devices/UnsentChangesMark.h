// Which devices of one device folder are behind which of their profiles: the user changed something (a
// setting, a key, a reset, a profile switch) that the device never took. The mark is a small file of its
// own beside the profiles ("unsent_changes.json": {"unsent": {"<device>": ["<profile>", ...]}}), so that
// the next connect of that device, in this run or after a restart, writes the profile on screen into it
// rather than reading the device's values over it. The profile files themselves stay as they are. Both
// mouse models share one folder, and two devices may share a profile, so each entry names its device and
// lists its profiles; one device's entry is never touched by another's. User-interface thread.
#pragma once
#include <UIlib.h>

#include <string>

class UnsentChangesMark {
 public:
  static constexpr wchar_t kFileName[] = L"unsent_changes.json";

  // `folder`: the device folder, with its trailing separator.
  explicit UnsentChangesMark(DuiLib::CDuiString folder) : m_path(folder + kFileName) {}

  // Whether `device` is marked behind `profile` (the profile file's name).
  bool Holds(const std::wstring& device, const DuiLib::CDuiString& profile) const;
  // Marks `device` behind `profile`; false when the file could not be written (logged).
  bool Set(const std::wstring& device, const DuiLib::CDuiString& profile);
  // The mark of `device` on `profile` gone (the entry with its last profile, the file with its last
  // entry); false when the file could not be written or removed (logged).
  bool Clear(const std::wstring& device, const DuiLib::CDuiString& profile);

 private:
  DuiLib::CDuiString m_path;
};
