#include "ControlClasses.h"

#include <cwchar>

#include "DeviceProfileUI.h"
#include "MoraventHS7241Device.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "MoraventUSBDevice.h"
#include "PanelControls.h"
#include "UpdateInfoListItemUI.h"

using namespace DuiLib;

namespace {

struct Registration {
  LPCWSTR name;
  CreateClass create;
};

// The classes besides the panels' own controls (which PanelControls registers).
const Registration kRegistrations[] = {
    {L"CUpdateInfoListItemUI", &CUpdateInfoListItemUI::CreateControl},
    {L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl},
    {L"CMoraventUSBDevice", &CMoraventUSBDevice::CreateControl},
    {L"CMoraventMousePadDevice", &CMoraventMousePadDevice::CreateControl},
    {L"CMoraventHS7241Device", &CMoraventHS7241Device::CreateControl},
};

CControlUI* NewMousePage() { return new CMoraventMouseDevice; }
CControlUI* NewKeyboardPage() { return new CMoraventKeyboardDevice; }

struct TagClass {
  LPCWSTR tag;
  CreateClass create;   // a class, or
  LPCWSTR layout;       // a nested layout
};

// The main window's tags: the panels' own tags, which are looked up first, and these; the tags differ, so
// the order decides nothing. A tag of neither (the macro panel's "MacroControl" among them) is left to the
// UI library and the control factory, which knows the macro panel as "CMacroControlUI".
const TagClass kTags[] = {
    {L"MoraventHS7241Device", &CMoraventHS7241Device::CreateControl, nullptr},
    {L"MoraventMouseDevice", &NewMousePage, nullptr},
    {L"MoraventMousePadDevice", &CMoraventMousePadDevice::CreateControl, nullptr},
    {L"MoraventKeyboardDevice", &NewKeyboardPage, nullptr},
    {L"DeviceProfile", &CDeviceProfileUI::CreateControl, nullptr},
    // ("LightControl", "ShootControl", "Voice7241Control" and "KeySetControl" are the panels' own tags)
    {L"DeviceProfileUI", nullptr, L"XML\\CustomControlXML\\DeviceProfile.xml"},
    {L"LightSetControlUI", nullptr, L"XML\\CustomControlXML\\LightControl.xml"},
    {L"Voice7241SetControlUI", nullptr, L"XML\\CustomControlXML\\Voice7241Control.xml"},
    {L"MagicSetControlUI", nullptr, L"XML\\CustomControlXML\\MagicControl.xml"},
    {L"KeySetControlUI", nullptr, L"XML\\CustomControlXML\\KeySetControl.xml"},
    {L"MacroSetControlUI", nullptr, L"XML\\CustomControlXML\\MacroControl.xml"},
    {L"ShootKeySetControlUI", nullptr, L"XML\\CustomControlXML\\ShootControl.xml"},
    {L"VirtualSetControlUI", nullptr, L"XML\\CustomControlXML\\VirtualSet.xml"},
};

}  // namespace

void RegisterControlClasses() {
  RegisterPanelControls();
  for (const Registration& r : kRegistrations) CControlFactory::GetInstance()->RegistControl(r.name, r.create);
}

CControlUI* CreateControlForTag(LPCTSTR tag, CPaintManagerUI* manager) {
  if (tag == nullptr) return nullptr;
  if (CControlUI* own = CreatePanelControlForTag(tag)) return own;
  for (const TagClass& t : kTags) {
    if (_wcsicmp(tag, t.tag) != 0) continue;
    if (t.create != nullptr) return t.create();
    // A nested layout: its own tags go to the library and the factory only.
    if (!CPaintManagerUI::SkinFileExists(t.layout)) return nullptr;
    CDialogBuilder builder;
    return builder.Create(t.layout, nullptr, nullptr, manager, nullptr);
  }
  return nullptr;
}
