#include "PanelControls.h"

#include <cwchar>

#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
#include "DPIEditUI.h"
#include "DrawingControls.h"
#include "HandImageButtons.h"
#include "KeySetControlUI.h"
#include "ListItemControls.h"
#include "MacroControlUI.h"
#include "LightControlUI.h"
#include "MagicControlUI.h"
#include "MpDevicePowerUI.h"
#include "RedioMacroButtonUI.h"
#include "SelectPanelUI.h"
#include "ShootControlUI.h"
#include "Voice7241ControlUI.h"

using namespace DuiLib;

namespace {

struct OwnControl {
  LPCTSTR factoryName;
  LPCTSTR layoutTag;  // nullptr: created by the factory only
  CreateClass create;
};

const OwnControl kOwnControls[] = {
    {L"CDeviceOptionUI", nullptr, &CDeviceOptionUI::CreateControl},
    {L"CDeviceKeyButtonUI", L"DeviceKeyButton", &CDeviceKeyButtonUI::CreateControl},
    {L"CHandImgButtonUI", L"HandImgButton", &CHandImgButtonUI::CreateControl},
    {L"CHandImgSelectButtonUI", L"HandImgSelectButton", &CHandImgSelectButtonUI::CreateControl},
    {L"CRedioMacroButtonUI", L"RedioMacroButton", &CRedioMacroButtonUI::CreateControl},
    {L"CSelectPanelUI", L"SelectPanel", &CSelectPanelUI::CreateControl},
    {L"CCircleProgressUI", L"CircleProgress", &CCircleProgressUI::CreateControl},
    {L"CAudioRecordUI", L"AudioRecord", &CAudioRecordUI::CreateControl},
    {L"CChartViewUI", nullptr, &CChartViewUI::CreateControl},
    {L"CWndUI", nullptr, &CWndUI::CreateControl},
    {L"CMpDevicePowerUI", nullptr, &CMpDevicePowerUI::CreateControl},
    {L"CMagicControlUI", L"MagicControl", &CMagicControlUI::CreateControl},
    {L"CKeySetControlUI", L"KeySetControl", &CKeySetControlUI::CreateControl},
    // The macro panel has no tag of the main window's: its layout reaches it through the factory.
    {L"CMacroControlUI", nullptr, &CMacroControlUI::CreateControl},
    {L"CLightControlUI", L"LightControl", &CLightControlUI::CreateControl},
    {L"CShootControlUI", L"ShootControl", &CShootControlUI::CreateControl},
    {L"CVoice7241ControlUI", L"Voice7241Control", &CVoice7241ControlUI::CreateControl},
    {L"CCloudShareListItemUI", nullptr, &CCloudShareListItemUI::CreateControl},
    {L"CComboEditContainerElementUI", L"ComboEditContainerElement", &CComboEditContainerElementUI::CreateControl},
    {L"CDPIEditUI", nullptr, &CDPIEditUI::CreateControl},
};

}  // namespace

void RegisterPanelControls() {
  for (const OwnControl& control : kOwnControls)
    CControlFactory::GetInstance()->RegistControl(control.factoryName, control.create);
}

CControlUI* CreatePanelControlForTag(LPCTSTR tag) {
  if (tag == nullptr) return nullptr;
  for (const OwnControl& control : kOwnControls)
    if (control.layoutTag != nullptr && _wcsicmp(tag, control.layoutTag) == 0) return control.create();
  return nullptr;
}
