// The UI library's umbrella header: everything a window, page or panel of the program uses.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include "UIDefine.h"
#include "UIString.h"
#include "UIControl.h"
#include "UIContainer.h"
#include "UILabel.h"
#include "UIEdit.h"
#include "UIProgress.h"
#include "UIColorPalette.h"
#include "UIList.h"
#include "UICombo.h"
#include "UIRender.h"
#include "UIManager.h"
#include "UIDlgBuilder.h"
#include "UIResourceManager.h"
#include "UIBase.h"
#include "WindowImplBase.h"
#include "UIMenu.h"
#include "UITrayIcon.h"
#include "UIAutomation.h"
#include "WebBrowserEventHandler.h"
