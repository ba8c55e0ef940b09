// What each device of a folder holds of its profiles: a small file of its own beside the profiles
// ("device_record.json": {"devices": {"<device>": {"<profile file's name>": {"size": <bytes>, "time":
// "<last write, 100 ns units>", "unsent": true}}}}), so that it outlives a replug, a silence and a restart.
// The size and time stand on the one profile the device last took, as its file then was; "unsent" on each
// profile whose changes the device never took (a setting, a key, a reset, a profile switch). At its
// connect a device is written with the profile on screen when it is behind that profile, or when the
// record says the profile changed since the device took it (on either page, or while the program was not
// running), or that the device last took another; it is read into the profile only on its first connect on
// this folder or when it holds the profile as its file is. Both mouse models share one folder and two
// devices may share a profile, so each device has its entry and each profile its own under it; one
// device's entry is never touched by another's. The record of an earlier version, a mark file and a file
// of the profiles taken, is folded into it, each device's part once, when that device first uses the
// record. User-interface thread.
#pragma once
#include <UIlib.h>

#include <string>

#include "FileStamp.h"

namespace Json {
class Value;
}

class DeviceProfileRecord {
 public:
  static constexpr wchar_t kFileName[] = L"device_record.json";
  // The files of an earlier version: the mark ({"unsent": {"<device>": ["<profile>", ...] or
  // "<profile>"}}) and the profiles taken ({"devices": {"<model>": {"profile", "size", "time"}}}).
  static constexpr wchar_t kOldMarkName[] = L"unsent_changes.json";
  static constexpr wchar_t kOldTakenName[] = L"device_profiles.json";

  // `folder`: the device folder, with its trailing separator. `device`: the device's name in it, the
  // model's name, followed by "@" and the ids of its cable side where it has one.
  explicit DeviceProfileRecord(DuiLib::CDuiString folder) : m_folder(std::move(folder)) {}

  // ---- Behind a profile ---------------------------------------------------------------------------
  // Whether `device` is marked behind `profile`.
  bool IsBehind(const std::wstring& device, const DuiLib::CDuiString& profile);
  // Marks `device` behind `profile`; false when the record could not be written (logged).
  bool SetBehind(const std::wstring& device, const DuiLib::CDuiString& profile);
  // The mark of `device` on `profile` gone; false when the record could not be written (logged).
  bool ClearBehind(const std::wstring& device, const DuiLib::CDuiString& profile);

  // ---- What the device took -----------------------------------------------------------------------
  enum class AtConnect { Read, Write };
  // What the connect of `device` does with the profile `profile` whose file is `profilePath`.
  AtConnect Decide(const std::wstring& device, const DuiLib::CDuiString& profile, const DuiLib::CDuiString& profilePath);
  // `device` holds `profile` as its file was at `stamp`. False when the record could not be written
  // (logged); nothing is written when the entry holds that already.
  bool Took(const std::wstring& device, const DuiLib::CDuiString& profile, const FileStamp& stamp);

 private:
  DuiLib::CDuiString Path() const { return m_folder + kFileName; }
  // The record, with what the earlier files hold of `device` folded in (and written) once.
  Json::Value Load(const std::wstring& device);
  bool Store(const Json::Value& document);
  void FoldOldFiles(const std::string& device, Json::Value& document);

  DuiLib::CDuiString m_folder;
};
