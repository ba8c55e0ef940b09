// The mouse page as the main window sets it up, on the shared device page fixture.
#pragma once
#include "DevicePageTestSupport.h"
#include "MoraventMouseDevice.h"

namespace mousetest {

using namespace DuiLib;
using devicetest::Bytes;
using devicetest::Join;
using devicetest::MainWindow;
using devicetest::ParseEvents;
using devicetest::Query;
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
};

}  // namespace mousetest
