// Which profile each device of a folder last took, and how its profile file was then: a small file of its
// own beside the profiles ("device_profiles.json": {"devices": {"<model>": {"profile": "<profile file's
// name>", "size": <bytes>, "time": "<last write, 100 ns units>"}}}), so that it outlives a replug, a
// silence and a restart. At its connect a device is read into the profile on screen only when it has no
// record yet (its first connect on this folder) or when the record names that profile and the file is as
// it was: otherwise the profile changed while the device was away (on either page, or while the program
// was not running), or the device last took another profile, and it is written with the profile instead.
// Both mouse models share one folder, so each entry names its model. User-interface thread.
#pragma once
#include <UIlib.h>

#include <string>

#include "FileStamp.h"

class DeviceProfileRecord {
 public:
  static constexpr wchar_t kFileName[] = L"device_profiles.json";

  // `folder`: the device folder, with its trailing separator.
  explicit DeviceProfileRecord(DuiLib::CDuiString folder) : m_path(folder + kFileName) {}

  enum class AtConnect { Read, Write };
  // What the connect of `model` does with the profile `profile` whose file is `profilePath`.
  AtConnect Decide(const std::wstring& model, const DuiLib::CDuiString& profile,
                   const DuiLib::CDuiString& profilePath) const;
  // `model` holds `profile` as its file was at `stamp`. False when the record could not be written (logged);
  // nothing is written when the entry holds that already.
  bool Took(const std::wstring& model, const DuiLib::CDuiString& profile, const FileStamp& stamp);

 private:
  DuiLib::CDuiString m_path;
};
