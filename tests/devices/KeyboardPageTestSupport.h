// The keyboard page as the main window sets it up (layout, model values, InitPage), on the shared device
// page fixture, against the simulated keyboard on its cable or through its receiver.
#pragma once
#include "DevicePageTestSupport.h"
#include "MoraventKeyboardDevice.h"

namespace keyboardtest {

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
using devicetest::Request;
using devicetest::WriteChunks;

inline const wchar_t* kKeyboardLayout = L"XML\\DeviceXml\\keyboarddevice.xml";

enum class Link { Cable, Receiver };

inline std::unique_ptr<devsim::KeyboardModel> Attach(Link link) {
  return link == Link::Cable ? devsim::AttachWiredKeyboard() : devsim::AttachReceiverKeyboard();
}

inline size_t ChunkOf(Link link) { return link == Link::Cable ? 56 : 24; }

class KeyboardPageTest : public devicetest::DevicePageTest<CMoraventKeyboardDevice, devsim::KeyboardModel> {
 protected:
  KeyboardPageTest() : DevicePageTest("keyboard", 1, 9) {}

  void SetUp() override {
    DevicePageTest::SetUp();
    devicetest::LoadSkinOnce();
  }

  // The main window's values for the keyboard row, in its order.
  CMoraventKeyboardDevice* Build(const wchar_t* layout = kKeyboardLayout) {
    return BuildPage(layout, [](CMoraventKeyboardDevice& page) {
      page.SetKeyCount(170);
      page.SetLedCount(170);
      page.SetModelIndex(2);
      page.SetHasPowerStatus(0);
      page.SetProfileName(L"");
      page.SetDeviceFolder(L"keyboard");
      page.SetProfileIndex(0);
      page.SetLightConfigName(L"ovrin_light");
    });
  }
  // The keyboard of `state` on its cable, or through its receiver.
  static std::unique_ptr<devsim::KeyboardModel> AttachKeyboard(const std::shared_ptr<devsim::Keyboard>& state,
                                                               bool receiver) {
    devsim::AttachOptions options;
    options.keyboard = state;
    return receiver ? devsim::AttachReceiverKeyboard(options) : devsim::AttachWiredKeyboard(options);
  }
  void BuildAndConnect(Link link) {
    Build();
    Plug(Attach(link));
    Connect();
    model_->ClearCapture();
  }
  void Sync() {
    Run([&] {
      page_->OnSyncRequest();
      return 0;
    });
    AwaitCatchUp();
  }
  // A "macro.config" naming the macros, and a ".mac" file of `events` key events for each.
  void WriteMacros(const std::vector<int>& eventCounts) {
    std::string list = "{\"MacroInfo\":[";
    for (size_t i = 0; i < eventCounts.size(); ++i) {
      const std::string guid = "m" + std::to_string(i);
      list += std::string(i ? "," : "") + "{\"MacroName\":\"macro " + std::to_string(i) + "\",\"Guid\":\"" + guid + "\"}";
      std::string events = "{\"Events\":[";
      for (int e = 0; e < eventCounts[i]; ++e)
        events += std::string(e ? "," : "") + "{\"Type\":1,\"Action\":\"down\",\"Button\":" + std::to_string(4 + e) +
                  ",\"Delay\":\"" + std::to_string(10 * (e + 1)) + "\"}";
      WriteUserFile(guid + ".mac", events + "]}");
    }
    WriteUserFile("macro.config", list + "]}");
  }
  // Key j of the page's key list calls macro `macro`.
  void AssignMacro(std::vector<KeyAssignment>& keys, size_t j, BYTE macro, BYTE type = 0x70) {
    keys[j].Current.Type = type;
    keys[j].Current.P1 = macro;
    keys[j].Current.P2 = 0;
  }
};

}  // namespace keyboardtest
