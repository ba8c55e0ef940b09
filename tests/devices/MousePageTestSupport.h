// The mouse page as the main window sets it up, on the shared device page fixture.
#pragma once
#include "DevicePageTestSupport.h"
#include "MoraventMouseDevice.h"

namespace mousetest {

using namespace DuiLib;
using devicetest::Bytes;
using devicetest::Join;
using devicetest::KeyTableOf;
using devicetest::MainWindow;
using devicetest::ParseEvents;
using devicetest::Query;
using devicetest::Reconnect;
using devicetest::ReconnectName;
using devicetest::ReadChunks;
using devicetest::UseTestDesktopOnce;
using devicetest::Request;
using devicetest::WriteChunks;

inline const wchar_t* kFirstModelLayout = L"XML\\DeviceXml\\mousedevice.xml";
inline const wchar_t* kSecondModelLayout = L"XML\\DeviceXml\\mousedevice1.xml";

class MousePageTest : public devicetest::DevicePageTest<CMoraventMouseDevice, devsim::MouseModel> {
 protected:
  MousePageTest() : DevicePageTest("mouse", 2, 6) {}

  CMoraventMouseDevice* Build(const wchar_t* layout = kFirstModelLayout, bool withRecoilEditor = false) {
    return BuildPage(
        layout,
        [](CMoraventMouseDevice& page) {
      page.SetKeyCount(11);
      page.SetLedCount(15);
      page.SetHasPowerStatus(1);
      page.SetLogoLedIndex(-1);
      page.SetProfileName(L"");
      page.SetDeviceFolder(L"mouse");
      page.SetProfileIndex(1);
      page.SetLightConfigName(L"ovrin_light");
        },
        withRecoilEditor);
  }
  // The mouse of `state` on its cable, or through its receiver.
  static std::unique_ptr<devsim::MouseModel> AttachMouse(const std::shared_ptr<devsim::Mouse>& state, bool receiver) {
    devsim::AttachOptions options;
    options.mouse = state;
    return receiver ? devsim::AttachReceiverMouse(options) : devsim::AttachWiredMouse(options);
  }
};

}  // namespace mousetest
