#include "ControlClasses.h"

#include <cwchar>

#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
#include "DeviceProfileUI.h"
#include "DrawingControls.h"
#include "HandImageButtons.h"
#include "MagicControlUI.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "MpDevicePowerUI.h"
#include "RedioMacroButtonUI.h"
#include "SelectPanelUI.h"

using namespace DuiLib;

namespace {

struct Registration {
  LPCWSTR name;
  CreateClass create;
};

// In the program's order; the classes of later parts join where they stand in it.
const Registration kRegistrations[] = {
    {L"CCircleProgressUI", &CCircleProgressUI::CreateControl},
    {L"CChartViewUI", &CChartViewUI::CreateControl},
    {L"CWndUI", &CWndUI::CreateControl},
    {L"CSelectPanelUI", &CSelectPanelUI::CreateControl},
    {L"CDeviceKeyButtonUI", &CDeviceKeyButtonUI::CreateControl},
    // "CCloudShareListItemUI", "CUpdateInfoListItemUI"
    {L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl},
    {L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl},
    // "CComboEditContainerElementUI"
    {L"CHandImgButtonUI", &CHandImgButtonUI::CreateControl},
    {L"CHandImgSelectButtonUI", &CHandImgSelectButtonUI::CreateControl},
    {L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateControl},
    {L"CAudioRecordUI", &CAudioRecordUI::CreateControl},
    // "CLightControlUI", "CMacroControlUI", "CKeySetControlUI"
    {L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl},
    // "CShootControlUI"
    {L"CMagicControlUI", &CMagicControlUI::CreateControl},
    // "CVoice7241ControlUI", "CDPIEditUI"
    {L"CMoraventUSBDevice", &CMoraventUSBDevice::CreateControl},
    // "CMoraventMousePadDevice", "CMoraventHS7241Device"
};

CControlUI* NewMousePage() { return new CMoraventMouseDevice; }
// The keyboard page is the base page until the keyboard's own class exists.
CControlUI* NewKeyboardPage() { return new CMoraventUSBDevice; }

struct TagClass {
  LPCWSTR tag;
  CreateClass create;   // a class, or
  LPCWSTR layout;       // a nested layout
};

// First match wins, as listed.
const TagClass kTags[] = {
    {L"CircleProgress", &CCircleProgressUI::CreateControl, nullptr},
    {L"SelectPanel", &CSelectPanelUI::CreateControl, nullptr},
    {L"DeviceKeyButton", &CDeviceKeyButtonUI::CreateControl, nullptr},
    {L"HandImgButton", &CHandImgButtonUI::CreateControl, nullptr},
    {L"AudioRecord", &CAudioRecordUI::CreateControl, nullptr},
    {L"HandImgSelectButton", &CHandImgSelectButtonUI::CreateControl, nullptr},
    {L"RedioMacroButton", &CRedioMacroButtonUI::CreateControl, nullptr},
    // "ComboEditContainerElement", "MoraventMousePadDevice", "MoraventHS7241Device"
    {L"MoraventMouseDevice", &NewMousePage, nullptr},
    {L"MoraventKeyboardDevice", &NewKeyboardPage, nullptr},
    {L"DeviceProfile", &CDeviceProfileUI::CreateControl, nullptr},
    // "LightControl"
    {L"MagicControl", &CMagicControlUI::CreateControl, nullptr},
    // "Voice7241Control", "KeySetControl", "ShootControl"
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
  for (const Registration& r : kRegistrations) CControlFactory::GetInstance()->RegistControl(r.name, r.create);
}

std::vector<CDuiString> RegisteredControlClassNames() {
  std::vector<CDuiString> names;
  for (const Registration& r : kRegistrations) names.emplace_back(r.name);
  return names;
}

CControlUI* CreateControlForTag(LPCTSTR tag, CPaintManagerUI* manager) {
  if (tag == nullptr) return nullptr;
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
