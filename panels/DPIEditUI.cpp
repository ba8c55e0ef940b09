#include "DPIEditUI.h"

using namespace DuiLib;

CControlUI* CDPIEditUI::CreateControl() { return new CDPIEditUI; }

bool CDPIEditUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CDPIEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS && IsEnabled()) {
    // Focus alone opens no editor.
    CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    Activate();
    return;
  }
  CEditUI::DoEvent(event);
}
