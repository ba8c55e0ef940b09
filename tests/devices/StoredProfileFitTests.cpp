// A stored profile read as an import reads it, on every kind of page against its simulated device: each
// member of the kind's template missing or of another shape, and key functions the kind's key panel does
// not offer, reach the page, the device and the next save as the template's own values do; the same rows
// through an import give the same.
#include <plat/debug.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../common/TemplateRows.h"
#include "../common/WriteFailures.h"
#include "DevicePageTestSupport.h"
#include "JsonMerge.h"
#include "KeySetControlUI.h"
#include "LightLevel.h"
#include "MoraventKeyboardDevice.h"
#include "FileStamp.h"
#include "PageKinds.h"
#include "ProfileImport.h"
#include "ProfileIndexMembers.h"

namespace {

using devsim::Area;
using Kind = devicetest::PageKind;
using templaterows::FirstDifference;
using templaterows::Hex;
using templaterows::PageShows;
using templaterows::Row;

const Kind kKinds[] = {devicetest::kCableMouse, devicetest::kCableKeyboard, devicetest::kMousePad};

// What a profile puts into the device.
constexpr Area kProfileAreas[] = {Area::Config, Area::KeyTable, Area::KeyTableAlt, Area::Macro, Area::Colors};

class StoredProfileFitTest : public devicetest::DevicePageTest<CMoraventUSBDevice, devsim::DeviceModel>,
                             public testing::WithParamInterface<Kind> {
 protected:
  StoredProfileFitTest() : DevicePageTest(GetParam().folder, GetParam().cableType, GetParam().receiverType) {}
  void SetUp() override {
    DevicePageTest::SetUp();
    devicetest::LoadSkinOnce();
    const Kind& kind = GetParam();
    ASSERT_NE(BuildPage(kind.layout, [&](CMoraventUSBDevice& page) { kind.Configure(page); }), nullptr);
    Plug(kind.attach({}));
    Connect();
    page_->StopLightThread();  // its steps would keep the clock moving; nothing here needs them
    stored_ = ProfileFile();
    ASSERT_TRUE(stored_.isObject());
  }
  // Runs `fn` on this thread, the window's, while another moves the clock on whenever a thread waits.
  template <class Fn>
  void OnWindowThread(Fn fn) {
    const clocktest::ClockDriver clock;
    fn();
  }
  struct Result {
    std::vector<std::string> areas;  // in hex
    std::wstring page;
  };
  // The entry stored as the current profile's, then taken as the main window applies a profile: read,
  // shown (with the key `key` selected on a page with keys) and written into the device.
  Result Apply(const Json::Value& entry) {
    Json::Value doc = stored_;
    doc["Device"][0u] = entry;
    CJsonFile::WriteJsonFile(page_->GetProfileName(), doc);
    return TakeStored();
  }
  // The stored file, as it stands, taken as Apply takes it.
  Result TakeStored() {
    page_->ReloadProfile();
    page_->OnMacroListChanged();
    page_->RefreshControls();
    OnWindowThread([&] {
      page_->UploadWholeProfile([](int outcome) { return outcome == 0; });
      page_->UploadCustomLightColors();
    });
    if (GetParam().keys > 0) page_->SelectKeyButton(Key());
    Result result;
    for (Area area : kProfileAreas) result.areas.push_back(Hex(model_->Engine().AreaBytes(area)));
    result.page = PageShows(page_);
    return result;
  }
  int Key() const { return GetParam().keys > 64 ? 64 : 3; }  // the keyboard's A, a mouse's right button

  Json::Value stored_;
};

TEST_P(StoredProfileFitTest, EveryMemberMissingOrMisshapenIsTheTemplatesOnThePageTheDeviceAndTheFile) {
  const Json::Value templateDoc = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath());
  const Json::Value pattern = templateDoc["Device"][0u];
  ASSERT_TRUE(pattern.isObject());
  const Result expected = Apply(pattern);
  // What the next save writes of the template's entry (the readers add what they ask for: the keyboard
  // the colours of its custom group).
  page_->SaveProfile();
  const Json::Value saved = ProfileFile()["Device"][0u];

  std::vector<Row> rows = templaterows::RowsOf(pattern, static_cast<Json::ArrayIndex>(Key()));
  if (pattern.isMember("KeyList")) {
    // Functions neither key panel shows as what they are, and those of the other device's panel only.
    const Json::ArrayIndex k = static_cast<Json::ArrayIndex>(Key());
    const std::string key = "/KeyList/#" + std::to_string(k);
    const bool keyboard = GetParam().cableType == DeviceTypeKeyboard;
    std::vector<int> foreign = {0x101100, 0x130900, 0x720400, 0xB00000, 0x000102, 0x200304, 0x300102, 0xA00100};
    for (int f : keyboard ? std::vector<int>{0x130100, 0x720000} : std::vector<int>{0xD0A201}) foreign.push_back(f);
    for (int function : foreign)
      rows.push_back({key + " function " + std::to_string(function),
                      [=](Json::Value& e) { e["KeyList"][k]["Assignment"] = function; }});
    rows.push_back({key + " a default of Volume+",
                    [=](Json::Value& e) { e["KeyList"][k]["DefaultAssignment"] = 0x30E900; }});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Json::Value entry = pattern;
    row.change(entry);
    Result got = Apply(entry);
    EXPECT_EQ(got.areas, expected.areas);
    EXPECT_TRUE(got.page == expected.page) << FirstDifference(got.page, expected.page);
    page_->SaveProfile();
    EXPECT_TRUE(SameJsonValue(ProfileFile()["Device"][0u], saved)) << CJsonFile::FileText(ProfileFile());

    Json::Value imported = stored_;
    imported["Device"][0u] = entry;
    ProfileImportProblem problem;
    const bool taken = FitImportedProfile(imported, templateDoc, &problem, GetParam().cableType == DeviceTypeMouse,
                                          CKeySetControlUI::FunctionOffer(GetParam().cableType));
    EXPECT_EQ(taken, !row.otherDevice) << problem.detail;
    if (!taken) continue;
    // The template's entry itself, whose page and device are the expected ones; another is applied to show how.
    if (SameJsonValue(imported["Device"][0u], pattern)) continue;
    ADD_FAILURE() << "imported as " << CJsonFile::FileText(imported["Device"][0u]);
    got = Apply(imported["Device"][0u]);
    EXPECT_EQ(got.areas, expected.areas);
    EXPECT_TRUE(got.page == expected.page) << FirstDifference(got.page, expected.page);
  }
}

// Values a read takes within their bounds, a light mode the page does not list among them: the page and
// the device have them so at once, the file at the next save; the read tells it once.
TEST_P(StoredProfileFitTest, WhatAReadBoundsIsWrittenAtTheNextSaveAndToldOnce) {
  Json::Value entry = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath())["Device"][0u];
  entry["LightInfo"]["SelectItem"] = 99;
  entry["LightInfo"]["Red"] = 1000;
  plat::DebugCapture log;
  Apply(entry);
  const LightParams shown = page_->GetLightParams();
  EXPECT_EQ(shown.Red, 255);
  if (GetParam().cableType != DeviceTypeMousePad) {
    EXPECT_EQ(shown.LightMode, 0);  // the first mode the page lists
  }
  size_t told = 0;
  for (const std::string& line : log.Lines()) told += line.find("taken within its bounds") != std::string::npos;
  EXPECT_EQ(told, 1u);
  EXPECT_EQ(ProfileFile()["Device"][0u]["LightInfo"]["SelectItem"].asInt(), 99);
  EXPECT_EQ(ProfileFile()["Device"][0u]["LightInfo"]["Red"].asInt(), 1000);
  page_->SaveProfile();
  EXPECT_EQ(ProfileFile()["Device"][0u]["LightInfo"]["SelectItem"].asInt(), shown.LightMode);
  EXPECT_EQ(ProfileFile()["Device"][0u]["LightInfo"]["Red"].asInt(), 255);
}

// A light change writes only the light settings, and the rest of the entry as the read took it: what the
// page shows and the device has, not what the file held beyond its bounds. A mouse whose keys give no left
// click has it back on its key, on the page, in the device and in the file.
TEST_P(StoredProfileFitTest, ALightChangeSavesTheRestAsTheReadTookIt) {
  const Kind& kind = GetParam();
  const Json::Value pattern = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath())["Device"][0u];
  struct Member {
    std::vector<std::string> path;
    Json::Value stored;
    Json::Value read;  // null: the template's
  };
  std::vector<Member> members;
  if (kind.cableType == DeviceTypeMouse) {
    members = {{{"DPIStages", "StageDPIs", "#0", "StageDPIX"}, 99999, 26000},
               {{"SystemStages", "ReportSelectItemUSB"}, 9, Json::Value()},
               // The right button: no key gives the left click.
               {{"KeyList", "#1", "Assignment"}, 0x100200, Json::Value()}};
  } else if (kind.cableType == DeviceTypeKeyboard) {
    members = {{{"SystemStages", "Repeat"}, 70000, 31}, {{"SystemStages", "PollingRate"}, 9, Json::Value()}};
  } else {
    members = {{{"LightList", "#0", "LEDBrightness"}, 300, kMaxLightLevel}};  // the pad keeps no more than its lights
  }
  Json::Value entry = pattern, asRead = pattern;
  for (const Member& m : members) {
    templaterows::At(entry, m.path) = m.stored;
    if (!m.read.isNull()) templaterows::At(asRead, m.path) = m.read;
  }
  const Result expected = Apply(asRead);
  const Result read = Apply(entry);
  EXPECT_EQ(read.areas, expected.areas);
  EXPECT_TRUE(read.page == expected.page) << FirstDifference(read.page, expected.page);

  LightParams light = page_->GetLightParams();
  light.Red = static_cast<BYTE>(light.Red ^ 0x40);
  DWORD words[4];
  light.ToWords(words);
  page_->SetLightParams(words[0], words[1], words[2], words[3]);
  page_->SaveLightSettings();
  Json::Value saved = ProfileFile()["Device"][0u];
  EXPECT_EQ(saved["LightInfo"]["Red"].asInt(), light.Red);
  for (const Member& m : members) EXPECT_EQ(templaterows::At(saved, m.path), templaterows::At(asRead, m.path)) << m.path.back();
}

// The keyboard's custom colours stored beyond a colour's byte reach its colour bank as a colour's bounds
// take them, and the next save writes them so.
class KeyboardStoredProfileFitTest : public StoredProfileFitTest {};

TEST_P(KeyboardStoredProfileFitTest, CustomKeyColoursAreBoundedAsColours) {
  Json::Value entry = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath())["Device"][0u];
  entry["LightInfo"]["SelectItem"] = CMoraventKeyboardDevice::kCustomColorMode;
  entry["LightInfo"]["CustomGroup"] = 0;
  entry["CustomLightMode"]["CustomLightModeGroupIndex"] = 0;
  Json::Value colour;
  colour["Red"] = 1000;
  colour["Green"] = -20;
  colour["Blue"] = 256;
  colour["Alpha"] = 300;
  for (Json::ArrayIndex k = 0; k < 170; ++k) entry["CustomLightMode"]["LightColorInfo"][0u][k] = colour;
  const Result got = Apply(entry);
  const std::string bank = got.areas[std::size(kProfileAreas) - 1];
  EXPECT_NE(bank.find("fe00fe"), std::string::npos);  // ff 00 ff, scaled by the alpha of 255 as the bank takes it
  EXPECT_EQ(bank.find("e8ec00"), std::string::npos);  // the stored numbers' low bytes
  page_->SaveProfile();
  const Json::Value saved = ProfileFile()["Device"][0u]["CustomLightMode"]["LightColorInfo"][0u][5u];
  EXPECT_EQ(saved["Red"].asInt(), 255);
  EXPECT_EQ(saved["Green"].asInt(), 0);
  EXPECT_EQ(saved["Blue"].asInt(), 255);
  EXPECT_EQ(saved["Alpha"].asInt(), 255);
}

// Every index member of the mice and the keyboard stored as a real beyond every integer (or an unsigned
// number beyond the signed range) is the template's choice (a switch the end of its range): so on the
// page, in the device and in the file after a light change and after a whole save. Text that names no
// number leaves a file that is not JSON: it is set aside whole, and the template's profile takes its place.
class IndexMemberStoredTest : public StoredProfileFitTest {};

TEST_P(IndexMemberStoredTest, AnIndexMemberBeyondEveryIntegerIsTheTemplatesChoice) {
  const Json::Value pattern = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath())["Device"][0u];
  ASSERT_TRUE(pattern.isObject());
  struct Member {
    std::vector<std::string> path;
    bool isSwitch;
  };
  // The index members of the template, found as the bounding finds them: by their name and the name of the
  // object or list they stand in; of a list, one element.
  std::vector<Member> members;
  std::function<void(const Json::Value&, const std::string&, std::vector<std::string>)> collect =
      [&](const Json::Value& node, const std::string& block, std::vector<std::string> at) {
        if (node.isArray() && !node.empty()) {
          const Json::ArrayIndex i = std::min<Json::ArrayIndex>(node.size() - 1, 1);
          at.push_back("#" + std::to_string(i));
          collect(node[i], block, at);
          return;
        }
        if (!node.isObject()) return;
        for (const std::string& name : node.getMemberNames()) {
          std::vector<std::string> next = at;
          next.push_back(name);
          if (node[name].isObject() || node[name].isArray())
            collect(node[name], name, next);
          else if (IsOptionMember(block, name) || IsSwitchMember(block, name))
            members.push_back({next, IsSwitchMember(block, name)});
        }
      };
  collect(pattern, "Device", {});
  ASSERT_GE(members.size(), GetParam().cableType == DeviceTypeMouse ? 10u : 8u);

  const Result templates = Apply(pattern);
  // A whole number the marker stands for in the file's text, which then holds the stored text in its place.
  constexpr int kMarker = 987654321;
  const struct {
    const char* text;
    bool readable;
  } stored[] = {{"1e300", true}, {"-1e300", true}, {"1e19", true}, {"18446744073709551615", true},
                {"1e999", false}, {"NaN", false}};
  for (const Member& m : members) {
    const std::string name = m.path[m.path.size() - 2] + "." + m.path.back();
    // A switch, bounded by the range of its number first, is on above it and off below it.
    Json::Value on = pattern, off = pattern;
    templaterows::At(on, m.path) = 1;
    templaterows::At(off, m.path) = 0;
    const Result onShown = m.isSwitch ? Apply(on) : templates;
    const Result offShown = m.isSwitch ? Apply(off) : templates;
    for (const auto& s : stored) {
      SCOPED_TRACE(name + " stored as " + s.text);
      const bool below = s.text[0] == '-';
      Json::Value want = !s.readable || !m.isSwitch ? pattern : below ? off : on;
      const Result& expected = !s.readable ? templates : below ? offShown : onShown;
      const std::string path = writefail::Native(page_->GetProfileName());
      Json::Value entry = pattern;
      templaterows::At(entry, m.path) = kMarker;
      Json::Value doc = stored_;
      doc["Device"][0u] = entry;
      std::string text = CJsonFile::FileText(doc);
      const size_t at = text.find(std::to_string(kMarker));
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::to_string(kMarker).size(), s.text);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
      FileStamp::NoteWritten(page_->GetProfileName());  // a rewrite of the same size within one tick

      const Result got = TakeStored();
      EXPECT_EQ(got.areas, expected.areas);
      EXPECT_TRUE(got.page == expected.page) << FirstDifference(got.page, expected.page);
      EXPECT_EQ(std::filesystem::exists(path + ".bad"), !s.readable);
      std::filesystem::remove(path + ".bad");

      // A save of the light alone writes the rest as the page shows it; so does a whole save.
      page_->SaveLightSettings();
      Json::Value saved = ProfileFile()["Device"][0u];
      EXPECT_EQ(templaterows::At(saved, m.path), templaterows::At(want, m.path)) << CJsonFile::FileText(saved);
      EXPECT_TRUE(templaterows::At(saved, m.path).isIntegral());
      page_->SaveProfile();
      saved = ProfileFile()["Device"][0u];
      EXPECT_EQ(templaterows::At(saved, m.path), templaterows::At(want, m.path));
    }
  }
}

// A stored light mode that the page does not list (99, a real beyond every integer) is the page's first mode
// on the page and in the device on every path that takes the stored profile: a start of the page, a device
// plugged again, a write of the file while the device is connected followed by an upload; the next save
// writes it so.
class LightModeStoredTest : public StoredProfileFitTest {
 protected:
  enum class Path { Restart, Replug, WrittenWhileConnected };
  static const char* PathName(Path path) {
    return path == Path::Restart ? "restart" : path == Path::Replug ? "replug" : "written while connected";
  }
  struct Held {
    std::vector<uint8_t> block;  // the device's settings block 0
    int shownMode;
  };
  // From a fresh folder and device, connected once; then the profile file holds `mode` as its light mode
  // (written by another writer) and the page takes it on `path`.
  Held Take(Path path, const Json::Value& mode) {
    const Kind& kind = GetParam();
    Discard();
    std::filesystem::remove_all(FolderPath());
    devsim::AttachOptions options;
    if (kind.cableType == DeviceTypeKeyboard) options.keyboard = std::make_shared<devsim::Keyboard>();
    else options.mouse = std::make_shared<devsim::Mouse>();
    const auto attach = [&](bool) { return kind.attach(options); };
    const auto build = [&] { BuildPage(kind.layout, [&](CMoraventUSBDevice& page) { kind.Configure(page); }); };
    build();
    Plug(attach(false));
    Connect();
    page_->StopLightThread();
    Json::Value doc = ProfileFile();
    doc["Device"][0u]["LightInfo"]["SelectItem"] = mode;
    CJsonFile::WriteJsonFile(page_->GetProfileName(), doc);
    switch (path) {
      case Path::Restart:
      case Path::Replug:
        ComeBack(path == Path::Restart ? devicetest::Reconnect::PageRestart : devicetest::Reconnect::Replug, attach, build);
        page_->StopLightThread();
        break;
      case Path::WrittenWhileConnected:
        page_->TakeStoredProfile();
        OnWindowThread([&] { page_->UploadProfileBlock(0, 0, 1, 0, 0); });
        break;
    }
    return {model_->Engine().SettingsBlock(0), page_->GetLightParams().LightMode};
  }
};

TEST_P(LightModeStoredTest, AStoredLightModeTheListDoesNotHoldIsTheFirstModeOnEveryPath) {
  for (Path path : {Path::Restart, Path::Replug, Path::WrittenWhileConnected}) {
    const Held expected = Take(path, 0);
    for (const Json::Value& mode : {Json::Value(99), Json::Value(1e300), Json::Value(255)}) {
      SCOPED_TRACE(std::string(PathName(path)) + ", stored " + CJsonFile::FileText(mode));
      const Held got = Take(path, mode);
      EXPECT_EQ(got.shownMode, 0);
      EXPECT_EQ(Hex(got.block), Hex(expected.block));
      page_->SaveProfile();
      EXPECT_EQ(ProfileFile()["Device"][0u]["LightInfo"]["SelectItem"], Json::Value(0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MiceAndKeyboard, LightModeStoredTest,
                         testing::Values(devicetest::kCableMouse, devicetest::kCableKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Kinds, StoredProfileFitTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardStoredProfileFitTest, testing::Values(devicetest::kCableKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(MiceAndKeyboard, IndexMemberStoredTest,
                         testing::Values(devicetest::kCableMouse, devicetest::kReceiverMouse, devicetest::kCableKeyboard),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
