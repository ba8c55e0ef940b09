// Which device kinds of one device folder are behind their profile on screen: the user changed something
// (a setting, a key, a reset, a profile switch) that the device never took. The mark is a small file of its
// own beside the profiles ("unsent_changes.json": {"unsent": {"<model>": "<profile>"}}), so that the next
// connect of that kind, in this run or after a restart, writes the profile on screen into the device rather
// than reading the device's values over it. The profile files themselves stay as they are. Both mouse
// models share one folder, so each entry names its model. User-interface thread.
#pragma once
#include <UIlib.h>

#include <string>

class UnsentChangesMark {
 public:
  static constexpr wchar_t kFileName[] = L"unsent_changes.json";

  // `folder`: the device folder, with its trailing separator.
  explicit UnsentChangesMark(DuiLib::CDuiString folder) : m_path(folder + kFileName) {}

  bool Holds(const std::wstring& model) const;
  // Marks `model` behind `profile` (the profile file's name, for the log); false when the file could not be
  // written (logged).
  bool Set(const std::wstring& model, const DuiLib::CDuiString& profile);
  // The mark of `model` gone; the file goes with its last entry.
  void Clear(const std::wstring& model);

 private:
  DuiLib::CDuiString m_path;
};
