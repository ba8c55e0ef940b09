// The program's own skin controls as the program entry registers them with the control factory and as
// the main window's layout callback creates them by layout tag.
#pragma once
#include <UIlib.h>

// Registers the list entry and the own controls of this folder under their factory names
// ("CDeviceOptionUI", "CDeviceKeyButtonUI", "CHandImgButtonUI", "CHandImgSelectButtonUI",
// "CRedioMacroButtonUI", "CSelectPanelUI", "CCircleProgressUI", "CAudioRecordUI", "CChartViewUI",
// "CWndUI", "CMpDevicePowerUI", "CMagicControlUI", "CLightControlUI", "CMacroControlUI", "CShootControlUI",
// "CVoice7241ControlUI", "CKeySetControlUI", "CCloudShareListItemUI", "CComboEditContainerElementUI",
// "CDPIEditUI").
void RegisterPanelControls();

// The control for a layout tag of the main window's callback ("DeviceKeyButton", "HandImgButton",
// "HandImgSelectButton", "RedioMacroButton", "SelectPanel", "CircleProgress", "AudioRecord",
// "MagicControl", "LightControl", "ShootControl", "Voice7241Control", "KeySetControl",
// "ComboEditContainerElement"; compared without case), or nullptr for any other tag.
DuiLib::CControlUI* CreatePanelControlForTag(LPCTSTR tag);
