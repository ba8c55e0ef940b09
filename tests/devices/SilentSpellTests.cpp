// A device that falls silent and answers again: what the user changed meanwhile, and a profile switch the
// silence cut short, reach it once it answers; the user hears of the silence once per spell. The pages of
// each kind against the simulated devices, on the virtual clock; the page's thread is the window's.
#include <plat/debug.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "../common/ClockTestMessages.h"
#include "DevicePageTestSupport.h"
#include "DeviceProfileUI.h"
#include "WindowMessages.h"

namespace {

using devicetest::Bytes;
using devsim::Area;

// A device kind: its page's layout and folder, the main window's values for its row, and its model.
struct Kind {
  const char* name;
  const wchar_t* layout;
  const char* folder;
  USHORT cableType, receiverType;
  int keys, leds, modelIndex, powerStatus, profileIndex;
  std::function<std::unique_ptr<devsim::DeviceModel>()> attach;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

template <class Model>
std::function<std::unique_ptr<devsim::DeviceModel>()> Attaching(
    std::unique_ptr<Model> (*attach)(const devsim::AttachOptions&)) {
  return [attach] { return std::unique_ptr<devsim::DeviceModel>(attach({})); };
}

const Kind kKinds[] = {
    {"CableMouse", L"XML\\DeviceXml\\mousedevice.xml", "mouse", 2, 6, 11, 15, 0, 1, 1,
     Attaching(&devsim::AttachWiredMouse)},
    {"ReceiverMouse", L"XML\\DeviceXml\\mousedevice.xml", "mouse", 2, 6, 11, 15, 0, 1, 1,
     Attaching(&devsim::AttachReceiverMouse)},
    {"CableKeyboard", L"XML\\DeviceXml\\keyboarddevice.xml", "keyboard", 1, 9, 170, 170, 2, 0, 0,
     Attaching(&devsim::AttachWiredKeyboard)},
    // A page without a power status, keys or macros.
    {"MousePad", L"XML\\DeviceXml\\mousepaddevice.xml", "MousePad", 3, 3, 0, 15, 3, 0, 2,
     Attaching(&devsim::AttachMousePad)},
};

// What a profile puts into the device.
constexpr Area kProfileAreas[] = {Area::Config, Area::KeyTable, Area::KeyTableAlt, Area::Macro, Area::Colors,
                                  Area::Recoil};

class SilentSpellTest : public devicetest::DevicePageTest<CMoraventUSBDevice, devsim::DeviceModel>,
                        public testing::WithParamInterface<Kind> {
 protected:
  SilentSpellTest() : DevicePageTest(GetParam().folder, GetParam().cableType, GetParam().receiverType) {}

  void SetUp() override {
    DevicePageTest::SetUp();
    static bool loaded = false;
    if (!loaded) {
      loaded = true;
      DuiLib::CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
      DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    }
    const Kind& kind = GetParam();
    ASSERT_NE(BuildPage(kind.layout,
                        [&](CMoraventUSBDevice& page) {
                          page.SetKeyCount(kind.keys);
                          page.SetLedCount(kind.leds);
                          page.SetModelIndex(kind.modelIndex);
                          page.SetHasPowerStatus(kind.powerStatus);
                          const std::string folder = kind.folder;
                          page.SetDeviceFolder(std::wstring(folder.begin(), folder.end()).c_str());
                          page.SetProfileIndex(kind.profileIndex);
                          page.SetLightConfigName(L"ovrin_light");
                        }),
              nullptr);
    Plug(GetParam().attach());
    Connect();
    // The light thread's steps would keep the clock moving; nothing here needs them.
    page_->StopLightThread();
    model_->ClearCapture();
  }

  // Runs `fn` on this thread, the page's and so the window's, while another thread moves the clock on
  // whenever a thread waits on it: the window's exchanges wait out their time-outs as in the program.
  template <class Fn>
  void OnWindowThread(Fn fn) {
    std::atomic<bool> done{false};
    std::thread driver([&] {
      while (!done.load()) {
        if (plat::VirtualClockWaiters() > 0)
          plat::AdvanceVirtualClock(1);
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    fn();
    done.store(true);
    driver.join();
  }
  // What the page's thread has been handed (the answer after a silence among it), run there.
  void HandleMessages() {
    OnWindowThread([] { ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages)); });
  }

  // A light colour picked in the window, as the main window's light actions make it.
  void PickColour(BYTE red) {
    LightParams params = page_->GetLightParams();
    params.Red = red;
    params.Green = static_cast<BYTE>(red ^ 0x5A);
    DWORD words[4];
    params.ToWords(words);
    page_->SetLightParams(words[0], words[1], words[2], words[3]);
    page_->SaveProfile();
    page_->ApplyLightSettings();
    page_->UploadProfileBlock(0, 0, 1, 0, 0);
  }
  // A new profile of the page's list (made from the template) picked, as the main window applies it.
  void SwitchProfile() {
    auto* profiles = dynamic_cast<CDeviceProfileUI*>(page_->GetManager()->FindSubControlByName(page_, L"DeviceProfileItem"));
    ASSERT_NE(profiles, nullptr);
    profiles->NewProfile();
    profiles->SelectProfile(profiles->ReloadProfileList() - 1, false);
    page_->SetProfileName(profiles->GetCurrentProfileUUID());
    page_->ReloadProfile();
    page_->OnMacroListChanged();
    page_->RefreshControls();
    page_->UploadWholeProfile([](int outcome) { return outcome == 0; });
  }
  // An exchange off the window's thread, as the page's polls make them: the first answer ends the spell.
  void AskOffTheWindowsThread() {
    OnWindowThread([&] {
      std::thread([&] {
        BYTE current = 0;
        page_->GetCommandChannel().ReadConfig(&current, 1, 0);
      }).join();
    });
  }

  std::vector<Bytes> Areas() const {
    std::vector<Bytes> areas;
    for (Area area : kProfileAreas) areas.push_back(model_->Engine().AreaBytes(area));
    return areas;
  }
  // Whether the device holds what the screen shows: the page's whole profile (and the mouse's recoil
  // data, when the test saved them) written again changes nothing in it.
  void ExpectDeviceHoldsTheScreen(bool withRecoil = false) {
    const std::vector<Bytes> held = Areas();
    OnWindowThread([&] {
      page_->UploadWholeProfile([](int outcome) { return outcome == 0; });
      page_->UploadCustomLightColors();
      if (withRecoil && Mouse() != nullptr) Mouse()->UploadShootData();
    });
    EXPECT_FALSE(page_->GetCommandChannel().IsSilent());
    for (size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(Areas()[i], held[i]) << devsim::AreaName(kProfileAreas[i]);
  }
  CMoraventMouseDevice* Mouse() { return dynamic_cast<CMoraventMouseDevice*>(page_); }
  // A recoil pattern saved in the mouse's editor: the first shipped gun file in the user's folder, sent.
  void SaveRecoilPattern() {
    std::ifstream in(std::string(PERICONF_DEFAULT_DATA_DIR) + "/ShootData_0.Shoot", std::ios::binary);
    WriteUserFile("ShootData_0.Shoot", std::string(std::istreambuf_iterator<char>(in), {}));
    Mouse()->UploadShootData();
  }
  size_t SilenceNotices() {
    const auto seen = main_.Take();
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const std::vector<UINT_PTR>& m) {
      return m[0] == WM_DEVICE_SILENT;
    }));
  }
  static size_t Count(const plat::DebugCapture& log, const std::string& fragment) {
    const auto lines = log.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(fragment) != std::string::npos;
    }));
  }
};

TEST_P(SilentSpellTest, ChangesMadeWhileSilentReachTheDeviceWhenItAnswersAndTheUserIsToldOncePerSpell) {
  const std::vector<Bytes> before = Areas();
  plat::DebugCapture log;
  for (int spell = 0; spell < 2; ++spell) {
    SCOPED_TRACE(spell);
    const std::vector<Bytes> atStart = Areas();
    model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
    // The first pick finds the silence, the next one is not sent at all: each is saved all the same.
    const BYTE last = static_cast<BYTE>(0x80 + spell);
    OnWindowThread([&] {
      PickColour(static_cast<BYTE>(0x40 + spell));
      PickColour(last);
      if (Mouse() != nullptr && spell == 0) SaveRecoilPattern();
    });
    EXPECT_TRUE(page_->GetCommandChannel().IsSilent());
    EXPECT_EQ(Areas(), atStart);
    EXPECT_EQ(SilenceNotices(), 1u);
    page_->ReloadProfile();  // from the file
    EXPECT_EQ(page_->GetLightParams().Red, last);

    model_->ClearFaults();
    AskOffTheWindowsThread();
    HandleMessages();
    EXPECT_EQ(Count(log, "is brought to the profile on screen"), static_cast<size_t>(spell + 1));
    EXPECT_NE(Areas()[0], before[0]);  // the colour reached the settings block
    if (Mouse() != nullptr) {
      EXPECT_NE(Areas().back(), before.back());  // and the recoil pattern its area
    }
    EXPECT_EQ(SilenceNotices(), 0u);
    ExpectDeviceHoldsTheScreen(true);
  }
  // A spell in which the window asked nothing of the device leaves it as it is.
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
  OnWindowThread([&] {
    std::thread([&] {
      BYTE current = 0;
      page_->GetCommandChannel().ReadConfig(&current, 1, 0);
    }).join();
  });
  EXPECT_TRUE(page_->GetCommandChannel().IsSilent());
  model_->ClearFaults();
  model_->ClearCapture();
  AskOffTheWindowsThread();
  HandleMessages();
  // Only questions reach it (the page's own probe may ask too): no write session is opened.
  for (const Bytes& command : model_->Commands()) EXPECT_NE(command[3], 0x01);
  EXPECT_EQ(SilenceNotices(), 0u);
  EXPECT_EQ(Count(log, "is brought to the profile on screen"), 2u);
}

TEST_P(SilentSpellTest, AProfileSwitchCutByTheSilenceIsWrittenWholeWhenTheDeviceAnswers) {
  OnWindowThread([&] { PickColour(0x61); });
  const std::vector<Bytes> first = Areas();
  // The switch's first settings chunk is taken, its answer never comes: the session is left open.
  model_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x06, .count = -1});
  OnWindowThread([&] { SwitchProfile(); });
  const std::vector<Bytes> sent = model_->Commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[3], 0x06);
  EXPECT_TRUE(model_->Engine().SessionOpen());
  EXPECT_EQ(SilenceNotices(), 1u);

  model_->ClearFaults();
  AskOffTheWindowsThread();
  HandleMessages();
  EXPECT_FALSE(model_->Engine().SessionOpen());
  EXPECT_NE(Areas()[0], first[0]);  // the second profile's light, not the first's
  ExpectDeviceHoldsTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SilentSpellTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
