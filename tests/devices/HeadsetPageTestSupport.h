// The headset page as the main window sets it up: built from the skin's layout with the program's own
// controls and the nested panel layouts, given its model values, built (InitPage, which starts the
// audio library) over a user folder of the test's own, and connected to a simulated headset. The audio
// library is our osConfLib beside the test program, reset before every page and read back through its
// test control; message boxes are answered at once and written down.
#pragma once
#include <plat/dialogs.h>
#include <plat/windows_version.h>

#include <string>
#include <vector>

#include "HeadsetAudioBinding.h"
#include "MagicControlUI.h"
#include "MoraventHS7241Device.h"
#include "MousePageTestSupport.h"
#include "Voice7241ControlUI.h"
#include "osConfLibControl.h"

namespace headsettest {

using namespace DuiLib;
using linktest::Bytes;
using linktest::Request;
using mousetest::Join;
using mousetest::ReadChunks;
using mousetest::WriteChunks;

inline const wchar_t* kLayout = L"XML\\DeviceXml\\hs7241device.xml";

// What the main window's layout callback does for the tags of the headset page.
class PageCallback : public IDialogBuilderCallback {
 public:
  explicit PageCallback(CPaintManagerUI& manager) : manager_(manager) {}
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (_wcsicmp(tag, L"MoraventHS7241Device") == 0) return new CMoraventHS7241Device();
    if (CControlUI* own = CreatePanelControlForTag(tag)) return own;
    static const struct {
      const wchar_t* tag;
      const wchar_t* layout;
    } kNested[] = {
        {L"DeviceProfileUI", L"XML\\CustomControlXML\\DeviceProfile.xml"},
        {L"MagicSetControlUI", L"XML\\CustomControlXML\\MagicControl.xml"},
        {L"Voice7241SetControlUI", L"XML\\CustomControlXML\\Voice7241Control.xml"},
    };
    for (const auto& nested : kNested) {
      if (_wcsicmp(tag, nested.tag) != 0) continue;
      CDialogBuilder builder;
      return builder.Create(nested.layout, nullptr, nullptr, &manager_);
    }
    return nullptr;
  }

 private:
  CPaintManagerUI& manager_;
};

// The audio library as the page loads it, and its test control.
inline osconf::Control& AudioLibrary() {
  static osconf::Control* control = [] {
    HMODULE module = LoadLibraryExW(ConfLibPath(true).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return new osconf::Control(module);
  }();
  return *control;
}

class HeadsetPageTest : public testing::Test {
 protected:
  void SetUp() override {
    devicetest::UseTestDesktopOnce();
    setenv("XDG_DATA_HOME", data_.Root().c_str(), 1);
    std::string skin = PERICONF_SKIN_DIR;
    CPaintManagerUI::SetResourcePath(CDuiString(std::wstring(skin.begin(), skin.end()).c_str()));
    RegisterPanelControls();
    CControlFactory::GetInstance()->RegistControl(L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl);
    ASSERT_TRUE(AudioLibrary().ok());
    AudioLibrary().Reset();
    ClearAudioEndpoints();
    plat::ResetWindowsVersion();
  }
  void TearDown() override {
    Discard();
    plat::ResetWindowsVersion();
  }

  // Builds the page as the main window does and runs its InitPage.
  CMoraventHS7241Device* Build(const wchar_t* layout = kLayout) {
    Discard();
    manager_ = std::make_unique<CPaintManagerUI>();
    PageCallback callback(*manager_);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &callback, manager_.get());
    page_ = dynamic_cast<CMoraventHS7241Device*>(root);
    EXPECT_NE(page_, nullptr) << builder.GetLastErrorMessage();
    if (page_ == nullptr) return nullptr;
    manager_->AttachDialog(page_);
    page_->SetLayoutXml(layout);
    page_->SetMainWindow(main_.hwnd);
    page_->SetKeyCount(0);
    page_->SetLedCount(CMoraventHS7241Device::kLedCount);
    page_->SetHasPowerStatus(0);
    page_->SetProfileName(L"");
    page_->SetDeviceFolder(L"HD");
    page_->SetProfileIndex(3);
    page_->SetLightConfigName(L"ovrin_light");
    page_->InitPage();
    return page_;
  }

  // Attaches the headset and opens the page's command channel on it, as the main window's connect does.
  void Plug() {
    model_ = devsim::AttachHeadset();
    ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(model_->CommandPath().c_str(), DeviceTypeHeadset));
    model_->ClearCapture();
  }
  void Discard() {
    manager_.reset();
    page_ = nullptr;
    model_.reset();
  }

  template <class Fn>
  auto Run(Fn fn) {
    return linktest::RunDrivingClock(fn);
  }
  void Connect() {
    Run([&] {
      page_->OnDeviceConnected();
      return 0;
    });
  }

  std::vector<Bytes> Sent() const { return model_->Commands(); }
  CVoice7241ControlUI& Voice() { return *page_->GetVoicePanel(); }
  CMagicControlUI& Magic() { return *page_->GetMagicPanel(); }
  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(manager_->FindControl(name));
  }
  std::string FolderPath(const std::string& name = "") const { return data_.Path("KORVA-R512Zedar/HD/" + name); }
  Json::Value ProfileFile() const { return CJsonFile::ReadJsonFile(page_->GetProfileName()); }
  Json::Value StoredSettings() const { return ProfileFile()["Device"][0]["SystemSetStages"]; }
  // The library's calls since the last ClearCalls, as text lines, and then cleared.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls = AudioLibrary().Calls();
    AudioLibrary().ClearCalls();
    return calls;
  }
  // The serials of the default endpoints of a reset library.
  static constexpr int kPlaybackSerial = 1;
  static constexpr int kCaptureSerial = 2;
  double Value(int serial, const wchar_t* property) const { return AudioLibrary().Value(serial, property); }

  std::vector<std::wstring> boxes_;
  plat::ScopedDialogResponder responder_{[this](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    boxes_.push_back(request.text);
    return plat::DialogAnswer{};
  }};
  plat::ScopedVirtualClock clock_;
  TempFolder data_;
  devicetest::MainWindow main_;
  std::unique_ptr<devsim::HeadsetModel> model_;
  std::unique_ptr<CPaintManagerUI> manager_;
  CMoraventHS7241Device* page_ = nullptr;
};

}  // namespace headsettest
