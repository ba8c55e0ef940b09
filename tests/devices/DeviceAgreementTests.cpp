// The merge of what a device holds with its profile on its own: one table of every kind of block (the
// mouse's, the keyboard's) x the setting that changed x who changed it; then the record itself: its
// entries, its bounds, a full record, and the files of the previous release as it wrote them.
#include <gtest/gtest.h>
#include <json/json.h>
#include <plat/debug.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../common/TempFolder.h"
#include "DeviceAgreement.h"
#include "DeviceProfileRecord.h"
#include "FileStamp.h"
#include "JsonFile.h"
#include "KeyboardSettingsBlock.h"
#include "MouseSettingsBlock.h"
#include "StringHelpers.h"

namespace {

using Bytes = std::vector<BYTE>;

struct BlockKind {
  const char* name;
  std::span<const BlockMember> members;
  size_t blockSize;
  size_t keys;
};

const BlockKind kMouseBlock{"mouse", MouseSettingsBlock::kMembers, MouseSettingsBlock::kSize, 11};
const BlockKind kKeyboardBlock{"keyboard", KeyboardSettingsBlock::kMembers, KeyboardSettingsBlock::kSize, 170};

size_t MemberNamed(const BlockKind& kind, const std::string& name) {
  for (size_t i = 0; i < kind.members.size(); ++i)
    if (name == kind.members[i].name) return i;
  ADD_FAILURE() << kind.name << " has no member " << name;
  return 0;
}

DeviceValues Values(const BlockKind& kind) {
  DeviceValues values;
  for (size_t i = 0; i < kind.blockSize; ++i) values.block.push_back(static_cast<BYTE>(7 * i + 3));
  for (size_t i = 0; i < 3 * kind.keys; ++i) values.keys.push_back(static_cast<BYTE>(0x10 + i % 3));
  return values;
}

// A setting: a member of the block, or a key slot (member empty).
struct Setting {
  const char* what;
  const char* member;  // nullptr: key slot 3
};

void Change(DeviceValues& values, const BlockKind& kind, const Setting& setting, BYTE by) {
  if (setting.member == nullptr) {
    values.keys[3 * 3 + 1] = static_cast<BYTE>(values.keys[3 * 3 + 1] + by);
    return;
  }
  const BlockMember& member = kind.members[MemberNamed(kind, setting.member)];
  values.block[member.offset + member.length - 1u] = static_cast<BYTE>(values.block[member.offset + member.length - 1u] + by);
}

enum class Who { Neither, Device, Profile, Both, BothAlike };
const char* WhoName(Who who) {
  static const char* const names[] = {"neither", "device", "profile", "both", "both alike"};
  return names[static_cast<int>(who)];
}

// Every kind x setting x side: only the device changed it -> taken; the profile changed it, or both did ->
// the device lacks it; nothing, or both to the same value -> nothing.
TEST(AgreementRulesTest, EachSettingGoesToTheSideThatDidNotChangeIt) {
  const std::vector<std::pair<const BlockKind*, std::vector<Setting>>> kinds = {
      {&kMouseBlock,
       {{"rate", "polling rate"}, {"DPI stage", "DPI stage 2 X"}, {"stage on/off", "DPI stage 3 on"},
        {"sensor option", "motion sync"}, {"light", "brightness"}, {"key", nullptr}}},
      {&kKeyboardBlock,
       {{"rate", "polling rate"}, {"sensor option", "Windows key lock"}, {"light", "brightness"}, {"key", nullptr}}},
  };
  for (const auto& [kind, settings] : kinds)
    for (const Setting& setting : settings)
      for (Who who : {Who::Neither, Who::Device, Who::Profile, Who::Both, Who::BothAlike}) {
        SCOPED_TRACE(std::string(kind->name) + ", " + setting.what + ", changed by " + WhoName(who));
        const DeviceValues base = Values(*kind);
        DeviceValues device = base, profile = base;
        if (who == Who::Device || who == Who::Both || who == Who::BothAlike) Change(device, *kind, setting, 1);
        if (who == Who::Profile || who == Who::Both) Change(profile, *kind, setting, 2);
        if (who == Who::BothAlike) Change(profile, *kind, setting, 1);
        const ValueMerge merge = CDeviceAgreement::Merge(kind->members, base, device, profile);
        const bool taken = who == Who::Device;
        EXPECT_EQ(merge.Takes(), taken);
        if (taken && setting.member != nullptr) {
          EXPECT_EQ(merge.takenMembers, std::vector<size_t>{MemberNamed(*kind, setting.member)});
        }
        if (taken && setting.member == nullptr) {
          EXPECT_EQ(merge.takenSlots, std::vector<int>{3});
        }
        EXPECT_EQ(merge.deviceLacks, who == Who::Profile || who == Who::Both);
        EXPECT_EQ(CDeviceAgreement::Differs(kind->members, device, profile), who == Who::Device || who == Who::Profile || who == Who::Both);
      }
}

TEST(AgreementRulesTest, WhatCannotBeTakenOrComparedIsNotTaken) {
  const DeviceValues base = Values(kMouseBlock);
  // A key the device made a macro call: its number is the device's, the profile's key is written.
  DeviceValues device = base;
  device.keys[3 * 4] = 0x70;
  ValueMerge merge = CDeviceAgreement::Merge(kMouseBlock.members, base, device, base);
  EXPECT_FALSE(merge.Takes());
  EXPECT_TRUE(merge.deviceLacks);
  // A device that reports another key count now: its keys are not merged, its block is.
  device = base;
  device.keys.resize(3 * 12, 0);
  device.block[MouseSettingsBlock::kPollingItem] ^= 1;
  merge = CDeviceAgreement::Merge(kMouseBlock.members, base, device, base);
  EXPECT_EQ(merge.takenMembers, std::vector<size_t>{MemberNamed(kMouseBlock, "polling rate")});
  EXPECT_TRUE(merge.takenSlots.empty());
  EXPECT_FALSE(merge.deviceLacks);
  // A base shorter than the block: what it lacks is left out.
  DeviceValues shortBase = base;
  shortBase.block.resize(MouseSettingsBlock::kDeepSleep);
  device = base;
  device.block[MouseSettingsBlock::kPollingUsb] ^= 1;
  merge = CDeviceAgreement::Merge(kMouseBlock.members, shortBase, device, base);
  EXPECT_FALSE(merge.Takes());
  EXPECT_FALSE(merge.deviceLacks);
}

// ---- The record --------------------------------------------------------------------------------------------

size_t Count(const plat::DebugCapture& log, const std::string& fragment) {
  const auto lines = log.Lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(fragment) != std::string::npos;
  }));
}

// The record names each device and each of its profiles: one device's entry, or one profile's, never goes
// with another's, whether marked behind it or holding what it agreed on.
TEST(DeviceProfileRecordTest, EachDeviceAndEachProfileHasAnEntryOfItsOwn) {
  TempFolder folder;
  DeviceProfileRecord record(folder.WidePath(""));
  const std::wstring first = L"mousedevice@320F:225A", second = L"mousedevice1";
  const DeviceValues values = Values(kMouseBlock);
  ASSERT_TRUE(record.SetBehind(first, L"profile-a"));
  ASSERT_TRUE(record.SetBehind(second, L"profile-a"));
  ASSERT_TRUE(record.SetBehind(first, L"profile-b"));
  ASSERT_TRUE(record.SetHeld(second, L"profile-a", values));
  ASSERT_TRUE(record.SetLacksRecoil(first, true));
  ASSERT_TRUE(record.SetUnwrittenColors(first, L"profile-b", {1, 127}));
  EXPECT_TRUE(record.ClearBehind(first, L"profile-a"));
  EXPECT_FALSE(record.IsBehind(first, L"profile-a"));
  EXPECT_TRUE(record.IsBehind(first, L"profile-b"));
  EXPECT_TRUE(record.IsBehind(second, L"profile-a")) << "what it holds leaves its mark to the catch-up";
  EXPECT_FALSE(record.IsBehind(second, L"profile-b"));
  EXPECT_FALSE(record.HeldBy(first).has_value());
  ASSERT_TRUE(record.HeldBy(second).has_value());
  EXPECT_EQ(record.HeldBy(second)->values, values);
  EXPECT_TRUE(record.LacksRecoil(first));
  EXPECT_FALSE(record.LacksRecoil(second));
  EXPECT_EQ(record.UnwrittenColors(first, L"profile-b").groups, (std::set<int>{1, 127}));
  EXPECT_FALSE(record.UnwrittenColors(first, L"profile-b").every);
  // Marks alone go with their last one: an entry without any goes whole, and the file with the last entry.
  EXPECT_TRUE(record.ClearBehind(first, L"profile-b"));
  EXPECT_TRUE(record.SetUnwrittenColors(first, L"profile-b", {}));
  EXPECT_TRUE(record.SetLacksRecoil(first, false));
  const Json::Value document = CJsonFile::ReadJsonFile(folder.WidePath("device_record.json"));
  EXPECT_EQ(document["devices"].getMemberNames(), std::vector<std::string>{WideToUtf8(second.c_str())});
  EXPECT_TRUE(record.ClearBehind(second, L"profile-a"));
  EXPECT_TRUE(folder.Exists("device_record.json")) << "it still holds what the second device holds";
}

// A full record makes room for the device changed now: the entry used longest ago (its last connect or
// change) gives way, one without a mark (behind a profile, lacking its recoil data or colours) before one
// with a mark; with every entry marked, the marked one of the device absent longest gives way, logged with
// what it loses; never a device connected in this run: when every entry is such, the new device is not
// recorded and nothing gives way.
TEST(DeviceProfileRecordTest, AFullRecordMakesRoomForTheDeviceChangedNowButNeverWithADeviceInUse) {
  const std::wstring wired = L"mousedevice@320F:225A";
  enum class Oldest { Unmarked, ConnectedSince, ConnectedBefore, Behind, LacksRecoil, LacksColours };
  enum class Others { Held, Marked, Connected };
  struct Case {
    const char* what;
    Oldest oldest;  // the wired mouse, whose entry is the first made
    Others others;  // the 15 entries made after it
    const char* gone;  // the entry that gives way; nullptr: none, the new device is not recorded
  };
  const Case cases[] = {
      {"nothing keeps it: it gives way", Oldest::Unmarked, Others::Held, "mousedevice@320F:225A"},
      {"connected again since, without a change: no longer the oldest", Oldest::ConnectedSince, Others::Held, "other1"},
      {"connected in this run, 15 others used since: kept", Oldest::ConnectedBefore, Others::Held, "other1"},
      {"behind its profile, the others not: kept", Oldest::Behind, Others::Held, "other1"},
      {"lacking its recoil data: kept", Oldest::LacksRecoil, Others::Held, "other1"},
      {"lacking colours: kept", Oldest::LacksColours, Others::Held, "other1"},
      {"every entry marked: the device absent longest gives way", Oldest::Behind, Others::Marked, "mousedevice@320F:225A"},
      {"every entry marked, the oldest in use: the next absent longest gives way", Oldest::ConnectedBefore,
       Others::Marked, "other1"},
      {"every entry a device in use: the new device is not recorded", Oldest::ConnectedBefore, Others::Connected,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    DeviceProfileRecord record(folder.WidePath(""));
    plat::DebugCapture log;
    ASSERT_TRUE(record.SetHeld(wired, L"p", Values(kMouseBlock)));
    if (c.oldest == Oldest::ConnectedBefore) { ASSERT_TRUE(record.NoteConnected(wired)); }
    if (c.oldest == Oldest::Behind) { ASSERT_TRUE(record.SetBehind(wired, L"p")); }
    if (c.oldest == Oldest::LacksRecoil) { ASSERT_TRUE(record.SetLacksRecoil(wired, true)); }
    if (c.oldest == Oldest::LacksColours) { ASSERT_TRUE(record.SetUnwrittenColors(wired, L"p", {4})); }
    for (unsigned i = 1; i < DeviceProfileRecord::kMaxDevices; ++i) {
      const std::wstring other = L"other" + std::to_wstring(i);
      if (c.others == Others::Marked) {
        ASSERT_TRUE(record.SetBehind(other, (L"q" + std::to_wstring(i)).c_str()));
      } else {
        ASSERT_TRUE(record.SetHeld(other, L"p", Values(kKeyboardBlock)));
      }
      if (c.others == Others::Connected) { ASSERT_TRUE(record.NoteConnected(other)); }
    }
    if (c.oldest == Oldest::ConnectedSince) {
      // A connect that changes nothing is a use: it is the newest now (as a restart's would be, with
      // nothing connected in the run that follows).
      ASSERT_TRUE(record.NoteConnected(wired));
      const Json::Value devices = CJsonFile::ReadJsonFile(folder.WidePath("device_record.json"))["devices"];
      for (const std::string& name : devices.getMemberNames())
        if (name != WideToUtf8(wired.c_str())) {
          EXPECT_LT(devices[name]["used"].asUInt64(), devices[WideToUtf8(wired.c_str())]["used"].asUInt64());
        }
    }
    const Json::Value before = CJsonFile::ReadJsonFile(folder.WidePath("device_record.json"));
    // The new device's change is a mark: a profile it is behind (a change that missed it).
    const bool recorded = record.SetBehind(L"mousedevice1", L"p");
    EXPECT_EQ(recorded, c.gone != nullptr);
    EXPECT_EQ(record.IsBehind(L"mousedevice1", L"p"), recorded) << "the new device's mark";
    const Json::Value after = CJsonFile::ReadJsonFile(folder.WidePath("device_record.json"));
    const Json::Value& devices = after["devices"];
    EXPECT_EQ(devices.size(), DeviceProfileRecord::kMaxDevices);
    if (c.gone == nullptr) {
      EXPECT_EQ(after, before) << "nothing gives way";
      EXPECT_EQ(Count(log, "gives way"), 0u);
      EXPECT_EQ(Count(log, "mousedevice1 is not recorded"), 1u);
      continue;
    }
    // Only the entry that gave way went; every other entry is as it was.
    for (const std::string& name : before["devices"].getMemberNames()) {
      EXPECT_EQ(devices.isMember(name), name != c.gone) << name;
      if (name != c.gone) { EXPECT_EQ(devices[name], before["devices"][name]) << name; }
    }
    EXPECT_EQ(Count(log, "gives way"), 1u);
    const std::string line = "the entry of " + std::string(c.gone) +
                             (c.others == Others::Marked ? ", absent longest, gives way to mousedevice1: it loses "
                                                         : ", used longest ago, gives way to mousedevice1");
    EXPECT_EQ(Count(log, line), 1u) << line;
    if (c.others == Others::Marked && c.oldest == Oldest::Behind) {
      // What it loses, named: the changes of its profile and its base.
      EXPECT_EQ(Count(log, "the changes of p it never took, what it last agreed on with p"), 1u);
      // Back on the profile, it is written with it: another device is marked behind the profile.
      EXPECT_TRUE(record.OtherBehind(wired, L"p"));
    }
  }
}

// Every question of one action costs one read of the file: it is parsed again only once it changed,
// by this process or another.
TEST(DeviceProfileRecordTest, TheFileIsParsedAgainOnlyOnceItChanged) {
  TempFolder folder;
  DeviceProfileRecord record(folder.WidePath(""));
  ASSERT_TRUE(record.SetBehind(L"mousedevice@320F:225A", L"p"));
  ASSERT_TRUE(record.SetHeld(L"mousedevice1", L"p", Values(kMouseBlock)));
  ASSERT_TRUE(record.IsBehind(L"mousedevice@320F:225A", L"p"));
  // Another process's record.
  folder.Write("device_record.json", "{\"form\": 2, \"devices\": {\"mousedevice1\": {\"used\": 3, "
                                     "\"profiles\": {\"q\": {\"unsent\": true}}}}}");
  EXPECT_FALSE(record.IsBehind(L"mousedevice@320F:225A", L"p"));
  EXPECT_TRUE(record.IsBehind(L"mousedevice1", L"q"));
  EXPECT_TRUE(record.OtherBehind(L"mousedevice@320F:225A", L"q"));
  EXPECT_FALSE(record.OtherBehind(L"mousedevice1", L"q")) << "its own mark is not another's";
  EXPECT_FALSE(record.OtherBehind(L"mousedevice@320F:225A", L"p"));
  EXPECT_FALSE(record.HeldBy(L"mousedevice1").has_value());
  // A damaged one is set aside once, not at every question.
  folder.Write("device_record.json", "{ not json");
  plat::DebugCapture log;
  EXPECT_FALSE(record.IsBehind(L"mousedevice1", L"q"));
  EXPECT_FALSE(record.LacksRecoil(L"mousedevice1"));
  EXPECT_EQ(Count(log, "set aside"), 1u);
}

// The record stays within what its devices and profiles need: a file of the accepted form beyond that, or
// one holding more than a device holds, is set aside whole and not read again; what is beyond the bounds
// is not written.
TEST(DeviceProfileRecordTest, ARecordBeyondItsBoundsIsSetAsideAndNeverWritten) {
  TempFolder folder;
  DeviceProfileRecord record(folder.WidePath(""));
  plat::DebugCapture log;
  // The earlier accepted form, grown past what a record of its devices holds.
  std::string large = "{\"devices\": {\"mousedevice\": {\"p\": {\"unsent\": true, \"size\": 1, \"time\": \"";
  large += std::string(DeviceProfileRecord::kMaxFileBytes, '1') + "\"}}}}";
  folder.Write("device_record.json", large);
  EXPECT_FALSE(record.IsBehind(L"mousedevice", L"p"));
  EXPECT_TRUE(folder.Exists("device_record.json.bad"));
  EXPECT_FALSE(folder.Exists("device_record.json"));
  // Within the size, a held block longer than any device's: not of the record's form.
  const std::string longBlock = "{\"form\": 2, \"devices\": {\"mousedevice\": {\"held\": {\"profile\": \"p\", \"block\": \"" +
                                std::string(2 * (DeviceProfileRecord::kMaxBlockBytes + 1), '0') + "\", \"keys\": \"\"}}}}";
  folder.Write("device_record.json", longBlock);
  EXPECT_FALSE(record.HeldBy(L"mousedevice").has_value());
  EXPECT_TRUE(folder.Exists("device_record.json.bad.1"));
  // Beyond the bounds nothing is written.
  DeviceValues huge = Values(kMouseBlock);
  huge.keys.resize(DeviceProfileRecord::kMaxKeyBytes + 3);
  EXPECT_FALSE(record.SetHeld(L"mousedevice", L"p", huge));
  EXPECT_FALSE(record.SetBehind(L"mousedevice", std::wstring(DeviceProfileRecord::kMaxNameBytes + 1, L'n').c_str()));
  EXPECT_FALSE(folder.Exists("device_record.json"));
  // A record as large as its bounds allow, as the record writes it, is still read.
  Json::Value full(Json::objectValue);
  full["form"] = 2;
  for (unsigned d = 0; d < DeviceProfileRecord::kMaxDevices; ++d) {
    Json::Value& device = full["devices"][std::to_string(d) + std::string(DeviceProfileRecord::kMaxNameBytes - 2, 'd')];
    device["used"] = Json::UInt64(UINT64_MAX - d);
    device["recoil"] = true;
    device["held"]["profile"] = std::string(DeviceProfileRecord::kMaxNameBytes, 'h');
    device["held"]["block"] = std::string(2 * DeviceProfileRecord::kMaxBlockBytes, 'f');
    device["held"]["keys"] = std::string(2 * DeviceProfileRecord::kMaxKeyBytes, 'f');
    for (unsigned p = 0; p < DeviceProfileRecord::kMaxProfiles; ++p) {
      Json::Value& profile = device["profiles"][std::to_string(p) + std::string(DeviceProfileRecord::kMaxNameBytes - 2, 'p')];
      profile["unsent"] = true;
      profile["allColors"] = true;
      profile["colors"] = std::string(DeviceProfileRecord::kColorGroups / 4, 'f');
    }
  }
  ASSERT_EQ(CJsonFile::WriteJsonFile(folder.WidePath("device_record.json"), full), 0);
  EXPECT_LE(FileStamp::Of(folder.WidePath("device_record.json")).Size(), DeviceProfileRecord::kMaxFileBytes);
  const std::wstring first = L"0" + std::wstring(DeviceProfileRecord::kMaxNameBytes - 2, L'd');
  EXPECT_TRUE(record.HeldBy(first).has_value());
  EXPECT_EQ(record.UnwrittenColors(first, (L"0" + std::wstring(DeviceProfileRecord::kMaxNameBytes - 2, L'p')).c_str()).groups.size(),
            static_cast<size_t>(DeviceProfileRecord::kColorGroups));
}

// The previous release's files, as it wrote them: the mark under the model's name (and, later, the device's),
// the profiles taken under the model's name; and this record's earlier form. Each device's part is folded
// once; a damaged record is set aside before anything takes its place.
TEST(DeviceProfileRecordTest, TheEarlierFilesAreFoldedOnceAndADamagedRecordIsSetAside) {
  TempFolder folder;
  folder.Write("p.Json", "{}");
  folder.Write("q.Json", "{}");
  const FileStamp stamp = FileStamp::Of(folder.WidePath("p.Json"));
  const std::string taken = "{\"devices\": {\"mousedevice\": {\"profile\": \"p\", \"size\": " +
                            std::to_string(stamp.Size()) + ", \"time\": \"" + std::to_string(stamp.WriteTime()) +
                            "\"}, \"mousedevice1\": {\"profile\": \"q\", \"size\": 1, \"time\": \"1\"}}}";
  folder.Write("device_profiles.json", taken);
  folder.Write("unsent_changes.json", "{\"unsent\": {\"mousedevice\": \"old\", \"mousedevice1\": [\"r\"], \"keyboarddevice\": [\"k\"]}}");
  DeviceProfileRecord record(folder.WidePath(""));
  const std::wstring wired = L"mousedevice@320F:225A", other = L"mousedevice1";
  plat::DebugCapture log;
  EXPECT_TRUE(record.IsBehind(wired, L"old")) << "the model's mark, its single-name form";
  EXPECT_FALSE(record.IsBehind(wired, L"p")) << "the profile it took, unchanged since";
  EXPECT_TRUE(record.UnwrittenColors(wired, L"old").every) << "which groups was never kept";
  ASSERT_TRUE(record.ClearBehind(wired, L"old"));
  EXPECT_FALSE(record.IsBehind(wired, L"old")) << "once folded, a mark cleared stays cleared";
  EXPECT_EQ(Count(log, "is folded into it"), 1u);
  // The other devices' parts wait in the older files for them.
  EXPECT_TRUE(folder.Exists("unsent_changes.json"));
  EXPECT_TRUE(record.IsBehind(other, L"r"));
  EXPECT_TRUE(record.IsBehind(other, L"q")) << "its file is not as it was when the device took it";
  EXPECT_FALSE(folder.Exists("device_profiles.json"));
  EXPECT_EQ(CJsonFile::ReadJsonFile(folder.WidePath("unsent_changes.json"))["unsent"].getMemberNames(),
            std::vector<std::string>{"keyboarddevice"});

  // This record's earlier form keeps its marks; what it said of stamps is no base.
  folder.Write("device_record.json",
               "{\"devices\": {\"keyboarddevice\": {\"k2\": {\"size\": 4, \"time\": \"9\", \"unsent\": true}, \"k3\": {\"size\": 4, \"time\": \"9\"}}}}");
  EXPECT_TRUE(record.IsBehind(L"keyboarddevice", L"k2"));
  EXPECT_TRUE(record.IsBehind(L"keyboarddevice", L"k")) << "and the old mark file's part is folded beside them";
  EXPECT_FALSE(record.IsBehind(L"keyboarddevice", L"k3"));
  EXPECT_FALSE(record.HeldBy(L"keyboarddevice").has_value());

  folder.Write("device_record.json", "{ not json");
  EXPECT_FALSE(record.IsBehind(other, L"r")) << "a damaged record is no record";
  EXPECT_TRUE(folder.Exists("device_record.json.bad")) << "and is set aside";
  EXPECT_GE(Count(log, "device_record.json"), 1u);
}

}  // namespace
