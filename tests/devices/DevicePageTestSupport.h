// A device page as the main window sets it up: built from the skin's layout with the program's own
// controls, given its model values, built (InitPage) over a user folder of the test's own, and connected
// to a simulated device. Page operations that close a session wait 10 ms on the clock, so they run through
// Run(), which drives the virtual clock until they return. The mouse, keyboard and mouse-pad pages' tests
// derive their fixtures from DevicePageTest.
#pragma once
#include <UIlib.h>
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/ClockTestMessages.h"
#include "../common/TempFolder.h"
#include "../link/LinkTestSupport.h"
#include "../platform/user/test_desktop.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileUI.h"
#include "JsonFile.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "PanelControls.h"
#include "devsim/devsim.h"

namespace devicetest {

// The skin's resources and texts, which every page of the process shares: control texts become language
// keys, read in English.
inline void LoadSkinOnce() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  DuiLib::CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

using namespace DuiLib;
using linktest::Bytes;
using linktest::Request;

// What the main window's layout callback does for the tags of the device pages (the light panel among
// them); the mouse's recoil editor's
// layout is built only when asked for (without it the page has no editor, and no editor puts gun files in
// place).
class PageCallback : public IDialogBuilderCallback {
 public:
  explicit PageCallback(CPaintManagerUI& manager, bool withRecoilEditor = false)
      : manager_(manager), withRecoilEditor_(withRecoilEditor) {}
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (_wcsicmp(tag, L"MoraventMouseDevice") == 0) return new CMoraventMouseDevice();
    if (_wcsicmp(tag, L"MoraventKeyboardDevice") == 0) return new CMoraventKeyboardDevice();
    if (_wcsicmp(tag, L"MoraventMousePadDevice") == 0) return new CMoraventMousePadDevice();
    if (CControlUI* own = CreatePanelControlForTag(tag)) return own;
    if (_wcsicmp(tag, L"DeviceProfileUI") == 0) {
      CDialogBuilder nested;
      return nested.Create(L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr, nullptr, &manager_);
    }
    if (_wcsicmp(tag, L"KeySetControlUI") == 0) {
      CDialogBuilder nested;
      return nested.Create(L"XML\\CustomControlXML\\KeySetControl.xml", nullptr, nullptr, &manager_);
    }
    if (_wcsicmp(tag, L"LightSetControlUI") == 0) {
      CDialogBuilder nested;
      return nested.Create(L"XML\\CustomControlXML\\LightControl.xml", nullptr, nullptr, &manager_);
    }
    if (withRecoilEditor_ && _wcsicmp(tag, L"ShootKeySetControlUI") == 0) {
      CDialogBuilder nested;
      return nested.Create(L"XML\\CustomControlXML\\ShootControl.xml", nullptr, this, &manager_);
    }
    return nullptr;
  }

 private:
  CPaintManagerUI& manager_;
  bool withRecoilEditor_;
};

// Messages the page sends or posts to its main window.
struct MainWindow {
  std::vector<std::vector<UINT_PTR>> seen;  // {message, wParam, lParam}
  usertest::Handler handler = [this](HWND, UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (msg >= 0xC00 && msg < 0xE00) {
      seen.push_back({msg, static_cast<UINT_PTR>(w), static_cast<UINT_PTR>(l)});
      return 0;
    }
    return std::nullopt;
  };
  HWND hwnd = nullptr;
  MainWindow() { hwnd = usertest::MakeWindow(&handler, L"device page test main window"); }
  ~MainWindow() { DestroyWindow(hwnd); }
  std::vector<std::vector<UINT_PTR>> Take() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    auto out = seen;
    seen.clear();
    return out;
  }
};

inline void UseTestDesktopOnce() {
  static bool done = false;
  if (!done) usertest::UsePrivateDesktop();
  done = true;
}

// The ways a device comes back to its page: the program started again (a new page over the same user
// files), the device unplugged and plugged in again, the device moved from its cable to its receiver.
enum class Reconnect { PageRestart, Replug, CableToReceiver };

inline const char* ReconnectName(Reconnect how) {
  switch (how) {
    case Reconnect::PageRestart: return "page restart";
    case Reconnect::Replug: return "replug";
    case Reconnect::CableToReceiver: return "cable to receiver";
  }
  return "";
}

// The key table that a key list gives in the factory layout (key j in slot j), slots 0..count-1.
inline Bytes KeyTableOf(const std::vector<KeyAssignment>& keys, size_t count) {
  Bytes table(3 * count, 0);
  for (size_t j = 0; j < count && j < keys.size(); ++j) {
    table[3 * j] = keys[j].Current.Type;
    table[3 * j + 1] = keys[j].Current.P1;
    table[3 * j + 2] = keys[j].Current.P2;
  }
  return table;
}

template <class Page, class Model>
class DevicePageTest : public testing::Test {
 protected:
  // The captured debug lines that hold `fragment`.
  static size_t Count(const plat::DebugCapture& log, const std::string& fragment) {
    const auto lines = log.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(fragment) != std::string::npos;
    }));
  }

  // The page's device folder under the product folder, and the interface types of its two links.
  DevicePageTest(std::string deviceFolder, USHORT cableType, USHORT receiverType)
      : deviceFolder_(std::move(deviceFolder)), cableType_(cableType), receiverType_(receiverType) {}

  void SetUp() override {
    UseTestDesktopOnce();
    setenv("XDG_DATA_HOME", data_.Root().c_str(), 1);
    std::string skin = PERICONF_SKIN_DIR;
    CPaintManagerUI::SetResourcePath(CDuiString(std::wstring(skin.begin(), skin.end()).c_str()));
    RegisterPanelControls();
    CControlFactory::GetInstance()->RegistControl(L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl);
  }

  // Builds the page from the layout as the main window does: `configure` gives it its model values, then
  // InitPage runs. A page built before goes first, and so does the model it was connected to.
  Page* BuildPage(const wchar_t* layout, const std::function<void(Page&)>& configure, bool withRecoilEditor = false) {
    Discard();
    manager_ = std::make_unique<CPaintManagerUI>();
    PageCallback callback(*manager_, withRecoilEditor);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &callback, manager_.get());
    page_ = dynamic_cast<Page*>(root);
    EXPECT_NE(page_, nullptr) << builder.GetLastErrorMessage();
    if (page_ == nullptr) return nullptr;
    manager_->AttachDialog(page_);
    page_->SetLayoutXml(layout);
    page_->SetMainWindow(main_.hwnd);
    configure(*page_);
    page_->InitPage();
    return page_;
  }

  // Attaches the model and opens the page's command channel on it as the main window's connect does.
  void Plug(std::unique_ptr<Model> model) {
    model_ = std::move(model);
    const USHORT type = model_->IsReceiver() ? receiverType_ : cableType_;
    ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(model_->CommandPath().c_str(), type));
    model_->ClearCapture();
  }

  // The device comes back `how`: attach(true) attaches it through its receiver, attach(false) on its
  // cable, over the same device state; `build` builds the page again. Then the page connects.
  void ComeBack(Reconnect how, const std::function<std::unique_ptr<Model>(bool receiver)>& attach,
                const std::function<void()>& build) {
    if (how == Reconnect::PageRestart) {
      build();
    } else {
      page_->GetCommandChannel().CloseDevices();
      model_.reset();
    }
    Plug(attach(how == Reconnect::CableToReceiver));
    Connect();
  }

  // The key list as the key panel leaves it after `edit` (the profile document too, not the file).
  void ChangeKeys(const std::function<void(std::vector<KeyAssignment>&)>& edit) {
    std::vector<KeyAssignment> keys = page_->GetKeyList();
    edit(keys);
    page_->SetKeyList(keys);
  }

  // From a fresh user folder and a device attached on its cable by attach(false): the page built and
  // connected, its key list changed by `remap`, written and stored as the key panel's save does (the
  // device then holds KeyTableOf the list in its first `slots` slots); then the device comes back `how`.
  void RemapThenComeBack(Reconnect how, const std::function<std::unique_ptr<Model>(bool receiver)>& attach,
                         const std::function<void()>& build,
                         const std::function<void(std::vector<KeyAssignment>&)>& remap, size_t slots) {
    Discard();
    std::filesystem::remove_all(FolderPath());
    build();
    Plug(attach(false));
    Connect();
    ChangeKeys(remap);
    const std::vector<KeyAssignment> keys = page_->GetKeyList();
    ASSERT_EQ(Run([&] { return page_->UploadCurrentKeyTable(0); }), HID_CMD_OK);
    page_->SaveProfile();
    ASSERT_EQ(AreaPrefix(devsim::Area::KeyTable, 3 * slots), KeyTableOf(keys, slots));
    ComeBack(how, attach, build);
  }

  // The page goes with its paint manager's control tree, then the model.
  void Discard() {
    manager_.reset();
    page_ = nullptr;
    model_.reset();
  }
  void TearDown() override { Discard(); }

  template <class Fn>
  auto Run(Fn fn) {
    return linktest::RunDrivingClock(fn);
  }
  void Connect() {
    Run([&] {
      page_->OnDeviceConnected();
      return 0;
    });
    AwaitCatchUp();
  }
  // A connect, or a read the device asked for, that brings the device to the profile on screen hands the
  // write to the page's exchange thread; its outcome comes back to this thread, the page's.
  void AwaitCatchUp() {
    if (page_->IsCatchingUp()) {
      EXPECT_TRUE(clocktest::AdvanceUntil([&] { return !page_->IsCatchingUp(); }, 100, clocktest::kNoLimit,
                                          clocktest::HandleMessages));
    }
  }

  std::vector<Bytes> Sent() const { return model_->Commands(); }
  std::vector<BYTE> DeviceBlock(int profile = 0) const { return model_->State().SettingsBlock(profile); }
  // The first n bytes of one of the device's data areas.
  Bytes AreaPrefix(devsim::Area area, size_t n) const {
    Bytes all = model_->State().AreaBytes(area);
    all.resize(std::min(n, all.size()));
    return all;
  }
  std::string FolderPath(const std::string& name = "") const {
    return data_.Path("KORVA-R512Zedar/" + deviceFolder_ + "/" + name);
  }
  void WriteUserFile(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(FolderPath());
    std::ofstream(FolderPath(name), std::ios::binary) << text;
  }
  Json::Value ProfileFile() const { return CJsonFile::ReadJsonFile(page_->GetProfileName()); }
  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(manager_->FindControl(name));
  }

  plat::ScopedVirtualClock clock_;
  TempFolder data_;
  MainWindow main_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<CPaintManagerUI> manager_;
  Page* page_ = nullptr;

 private:
  std::string deviceFolder_;
  USHORT cableType_;
  USHORT receiverType_;
};

// The "Events" array of a macro or shoot file's text.
inline Json::Value ParseEvents(const std::string& text) {
  Json::Value doc;
  Json::Reader().parse(text, doc);
  return doc["Events"];
}

// Requests as the wire carries them.
inline Bytes Query() { return Request(0xAA, 0, 0); }
inline std::vector<Bytes> ReadChunks(BYTE command, size_t total, size_t chunk, uint16_t offset = 0) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < total; at += chunk)
    out.push_back(Request(command, static_cast<uint8_t>(std::min(chunk, total - at)), static_cast<uint16_t>(offset + at)));
  return out;
}
// Write chunks: each carries its slice, then the tail of the previous chunk's payload area, as the channel
// reuses its report buffer.
inline std::vector<Bytes> WriteChunks(BYTE command, const Bytes& data, size_t chunk, uint16_t offset = 0) {
  std::vector<Bytes> out;
  Bytes area(56, 0);
  for (size_t at = 0; at < data.size(); at += chunk) {
    size_t n = std::min(chunk, data.size() - at);
    std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n), area.begin());
    out.push_back(Request(command, static_cast<uint8_t>(n), static_cast<uint16_t>(offset + at), area));
  }
  return out;
}
inline std::vector<Bytes> Join(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace devicetest
