// The device kinds the page tests build, each as the main window builds its page: the layout and folder,
// the values of its model-table row, and the simulated device that plays it.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "DevicePageTestSupport.h"

namespace devicetest {

struct PageKind {
  const char* name;
  const wchar_t* layout;
  const char* folder;
  USHORT cableType, receiverType;
  int keys, leds, modelIndex, powerStatus, profileIndex;
  std::function<std::unique_ptr<devsim::DeviceModel>(const devsim::AttachOptions&)> attach;

  // What the main window sets on a page of this kind before it connects it.
  void Configure(CMoraventUSBDevice& page) const {
    page.SetKeyCount(keys);
    page.SetLedCount(leds);
    page.SetModelIndex(modelIndex);
    page.SetHasPowerStatus(powerStatus);
    const std::string folderName = folder;
    page.SetDeviceFolder(std::wstring(folderName.begin(), folderName.end()).c_str());
    page.SetProfileIndex(profileIndex);
    page.SetLightConfigName(L"ovrin_light");
  }
};

inline void PrintTo(const PageKind& kind, std::ostream* out) { *out << kind.name; }

template <class Model>
std::function<std::unique_ptr<devsim::DeviceModel>(const devsim::AttachOptions&)> Attaching(
    std::unique_ptr<Model> (*attach)(const devsim::AttachOptions&)) {
  return [attach](const devsim::AttachOptions& options) { return std::unique_ptr<devsim::DeviceModel>(attach(options)); };
}

inline const PageKind kCableMouse{"CableMouse", L"XML\\DeviceXml\\mousedevice.xml", "mouse", 2, 6, 11, 15, 0, 1, 1,
                                  Attaching(&devsim::AttachWiredMouse)};
inline const PageKind kReceiverMouse{"ReceiverMouse", L"XML\\DeviceXml\\mousedevice.xml", "mouse", 2, 6, 11, 15, 0, 1, 1,
                                     Attaching(&devsim::AttachReceiverMouse)};
inline const PageKind kCableKeyboard{"CableKeyboard", L"XML\\DeviceXml\\keyboarddevice.xml", "keyboard", 1, 9, 170, 170, 2,
                                     0, 0, Attaching(&devsim::AttachWiredKeyboard)};
inline const PageKind kReceiverKeyboard{"ReceiverKeyboard", L"XML\\DeviceXml\\keyboarddevice.xml", "keyboard", 1, 9, 170,
                                        170, 2, 0, 0, Attaching(&devsim::AttachReceiverKeyboard)};
// A page without a power status, keys or macros.
inline const PageKind kMousePad{"MousePad", L"XML\\DeviceXml\\mousepaddevice.xml", "MousePad", 3, 3, 0, 15, 3, 0, 2,
                                Attaching(&devsim::AttachMousePad)};

}  // namespace devicetest
