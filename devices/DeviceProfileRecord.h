// What each device of a folder holds of its profiles: a small file of its own beside the profiles
// ("device_record.json"), so that it outlives a replug, a silence and a restart:
//   {"form": 2, "devices": {"<device>": {
//      "used": <n>,                                   the device's entry was used n-th (the oldest gives way)
//      "held": {"profile": "<profile>", "block": "<hex>", "keys": "<hex>"},
//                                                     what the device held when it and that profile last
//                                                     agreed: its settings block and key table
//      "recoil": true,                                the recoil data it lacks
//      "profiles": {"<profile>": {"unsent": true,     changes of that profile it never took
//                                 "colors": "<hex>",  the keyboard's custom colour groups it lacks (a bit each)
//                                 "allColors": true}}}}}   which groups it lacks is not known: all of them
// Both mouse models share one folder and two devices may share a profile, so each device has its entry and
// each profile its own under it; one device's entry is never touched by another's. The record has bounds
// by construction (16 devices, 64 profiles a device, the bytes of the largest block and key table); a
// larger file, or one of another form, is set aside whole and every device is then read or written as at
// its first connect. A full record makes room, so that the device changed now is always recorded: the
// entry used longest ago gives way (its "used" is its last connect or change), one without a mark (a
// profile it is behind, colours or recoil data it lacks) before any with one; with every entry marked, the
// marked one of the device absent longest gives way, logged with what it loses (it is then read or written
// as at a first connect). A device connected in this run never gives way: with every entry such (more
// devices at once than the record holds), the new device is not recorded, logged. The file is parsed again
// only when it changed (its stamp), so the questions of one action cost one read. The record of an earlier
// form (a "size" and "time" per profile) keeps its marks; the files of an earlier version, a mark file and
// a file of the profiles taken, are folded into it, each device's part once, when that device first uses
// the record. User-interface thread.
#pragma once
#include <UIlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "DeviceAgreement.h"

namespace Json {
class Value;
}

class DeviceProfileRecord {
 public:
  static constexpr wchar_t kFileName[] = L"device_record.json";
  // The files of an earlier version: the mark ({"unsent": {"<device>": ["<profile>", ...] or
  // "<profile>"}}, each device under its model's name or its own) and the profiles taken ({"devices":
  // {"<model>": {"profile", "size", "time"}}}).
  static constexpr wchar_t kOldMarkName[] = L"unsent_changes.json";
  static constexpr wchar_t kOldTakenName[] = L"device_profiles.json";

  // The bounds of what the record holds.
  static constexpr unsigned kMaxDevices = 16;
  static constexpr unsigned kMaxProfiles = 64;
  static constexpr size_t kMaxBlockBytes = 96;   // the mouse's block
  static constexpr size_t kMaxKeyBytes = 512;    // a key table of 170 keys
  static constexpr size_t kMaxNameBytes = 128;   // a device's or a profile's name, UTF-8
  static constexpr int kColorGroups = 128;
  // What a record within those bounds stays below, with room for its layout.
  static constexpr uint64_t kMaxFileBytes = 384 * 1024;

  // `folder`: the device folder, with its trailing separator. `device`: the device's name in it, the
  // model's name, followed by "@" and the ids of its cable side where it has one.
  explicit DeviceProfileRecord(DuiLib::CDuiString folder) : m_folder(std::move(folder)) {}

  // ---- The device in use ---------------------------------------------------------------------------
  // `device` is connected (in this run): its entry, when it has one, is the newest, and it never gives
  // way to another device's; false when the record could not be written (logged).
  bool NoteConnected(const std::wstring& device);

  // ---- Behind a profile ---------------------------------------------------------------------------
  // Whether `device` is marked behind `profile`.
  bool IsBehind(const std::wstring& device, const DuiLib::CDuiString& profile);
  // Whether a device of the folder other than `device` is marked behind `profile`: the profile holds changes
  // that device never took, newer than what any device without a base holds. (The device's own mark is its
  // catch-up's, which lays the changes over what it reads.)
  bool OtherBehind(const std::wstring& device, const DuiLib::CDuiString& profile);
  // Marks `device` behind `profile`; false when the record could not be written (logged).
  bool SetBehind(const std::wstring& device, const DuiLib::CDuiString& profile);
  // The mark of `device` on `profile` gone (and with it the older form's "every colour group"); false when
  // the record could not be written (logged).
  bool ClearBehind(const std::wstring& device, const DuiLib::CDuiString& profile);

  // ---- What the device held when it and a profile last agreed ---------------------------------------
  struct Held {
    std::wstring profile;
    DeviceValues values;
  };
  std::optional<Held> HeldBy(const std::wstring& device);
  // Nothing is written when the record holds that already.
  bool SetHeld(const std::wstring& device, const DuiLib::CDuiString& profile, const DeviceValues& values);

  // ---- What the device lacks beyond its block and keys ----------------------------------------------
  bool LacksRecoil(const std::wstring& device);
  bool SetLacksRecoil(const std::wstring& device, bool lacks);
  struct ColorGroups {
    std::set<int> groups;
    bool every = false;  // an earlier form's mark: which groups is not known
  };
  ColorGroups UnwrittenColors(const std::wstring& device, const DuiLib::CDuiString& profile);
  bool SetUnwrittenColors(const std::wstring& device, const DuiLib::CDuiString& profile, const std::set<int>& groups);

 private:
  DuiLib::CDuiString Path() const { return m_folder + kFileName; }
  // The record, with what the earlier files hold of `device` folded in (and written) once.
  Json::Value Load(const std::wstring& device);
  bool Store(Json::Value& document);
  void FoldOldFiles(const std::string& device, Json::Value& document);
  // The record as the file holds it (in this form), parsed again only when the file changed since it was
  // last read or written.
  std::shared_ptr<const Json::Value> Read();
  // What Load gives, without a copy unless the older files are still to be folded.
  std::shared_ptr<const Json::Value> Current(const std::wstring& device);
  bool OldFilesThere() const;
  // The entry of `device`, made when there is none (in a full record another gives way, as above); null
  // when the name is beyond the record's bounds, or every entry is a device connected in this run (logged).
  Json::Value* DeviceEntry(Json::Value& document, const std::string& device);
  // Whether the change `change` makes to the entry of `device` needs a write, and the write.
  template <class Change>
  bool Update(const std::wstring& device, Change change);

  DuiLib::CDuiString m_folder;
};
