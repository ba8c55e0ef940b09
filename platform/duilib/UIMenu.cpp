#include "UIMenu.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <vector>

namespace DuiLib {

namespace {

// Menus are opened and closed on their UI thread; the list of open ones is shared, so it is locked.
std::mutex& MenusLock() {
  static std::mutex m;
  return m;
}
std::vector<CMenuWnd*>& OpenMenus() {
  static std::vector<CMenuWnd*> menus;
  return menus;
}
void AddOpenMenu(CMenuWnd* menu) {
  std::lock_guard<std::mutex> lock(MenusLock());
  OpenMenus().push_back(menu);
}
void RemoveOpenMenu(CMenuWnd* menu) {
  std::lock_guard<std::mutex> lock(MenusLock());
  auto& menus = OpenMenus();
  menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}

MenuCheckInfo& GlobalCheckInfo() {
  static MenuCheckInfo info;
  return info;
}

}  // namespace

LPCTSTR CMenuUI::GetClass() const { return DUI_CTR_MENU; }
LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_MENU) == 0) return static_cast<CMenuUI*>(this);
  return CListUI::GetInterface(pstrName);
}

LPCTSTR CMenuElementUI::GetClass() const { return DUI_CTR_MENUELEMENT; }
LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_MENUELEMENT) == 0) return static_cast<CMenuElementUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}
bool CMenuElementUI::Activate() { return CListContainerElementUI::Activate(); }
void CMenuElementUI::DoEvent(TEventUI& event) { CListContainerElementUI::DoEvent(event); }
void CMenuElementUI::SetChecked(bool bCheck) {
  m_bChecked = bCheck;
  Invalidate();
}
bool CMenuElementUI::GetChecked() const { return m_bChecked; }
void CMenuElementUI::SetCheckItem(bool bCheckItem) { m_bCheckItem = bCheckItem; }
bool CMenuElementUI::GetCheckItem() const { return m_bCheckItem; }
void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"checkitem") SetCheckItem(attr::ParseBool(pstrValue));
  else if (name == L"checked") SetChecked(attr::ParseBool(pstrValue));
  else CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}
bool CMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  if (!CListContainerElementUI::DoPaint(hDC, rcPaint, pStopControl)) return false;
  CDuiString text = GetText();
  if (!text.IsEmpty()) {
    RECT rc = m_rcItem;
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, 0xFF000000, -1, DT_SINGLELINE | DT_VCENTER);
  }
  return true;
}

CMenuWnd::CMenuWnd() = default;

CMenuWnd::~CMenuWnd() {
  RemoveOpenMenu(this);
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

MenuCheckInfo* CMenuWnd::GetGlobalContextMenuCheckInfo() { return &GlobalCheckInfo(); }

void CMenuWnd::Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
                    MenuCheckInfo* pMenuCheckInfo, DWORD dwAlignment) {
  m_pOwner = pOwner;
  m_xml = IS_INTRESOURCE(xml.m_lpstr) ? L"" : xml.m_lpstr;
  m_BasedPoint = point;
  m_pMainManager = pMainPaintManager;
  m_hMainWnd = pMainPaintManager != nullptr ? pMainPaintManager->GetPaintWindow() : nullptr;
  m_dwAlignment = dwAlignment;
  if (Create(m_hMainWnd, L"DuiMenuWnd", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, 0, 0) ==
      nullptr)
    return;
  if (m_pm.GetRoot() == nullptr) {
    ::DestroyWindow(m_hWnd);
    return;
  }
  AddOpenMenu(this);

  MenuCheckInfo* checks = pMenuCheckInfo != nullptr ? pMenuCheckInfo : &GlobalCheckInfo();
  for (CControlUI* c : m_pm.FindSubControlsByClass(m_pm.GetRoot(), DUI_CTR_MENUELEMENT)) {
    CMenuElementUI* item = static_cast<CMenuElementUI*>(c->GetInterface(DUI_CTR_MENUELEMENT));
    if (item == nullptr || !item->GetCheckItem()) continue;
    auto it = checks->find(item->GetName());
    if (it != checks->end()) item->SetChecked(it->second);
  }

  // The menu's size: the layout's, else its items stacked.
  SIZE sz = m_pm.GetInitSize();
  if (sz.cx <= 0 || sz.cy <= 0) {
    CControlUI* root = m_pm.GetRoot();
    int width = root->GetFixedWidth() > 0 ? root->GetFixedWidth() : 200;
    int height = 0;
    CContainerUI* list = static_cast<CContainerUI*>(root->GetInterface(DUI_CTR_CONTAINER));
    if (list != nullptr) {
      for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* item = list->GetItemAt(i);
        if (!item->IsVisible()) continue;
        height += item->GetFixedHeight() > 0 ? item->GetFixedHeight() : 30;
      }
      RECT inset = list->GetInset();
      height += inset.top + inset.bottom;
    }
    sz.cx = width;
    sz.cy = std::max(height, 1);
  }
  int x = point.x;
  int y = point.y;
  if ((dwAlignment & eMenuAlignment_Right) != 0) x = point.x - sz.cx;
  if ((dwAlignment & eMenuAlignment_Bottom) != 0) y = point.y - sz.cy;
  int cxScreen = ::GetSystemMetrics(SM_CXSCREEN);
  int cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen > 0) x = std::clamp(x, 0, std::max(0, cxScreen - static_cast<int>(sz.cx)));
  if (cyScreen > 0) y = std::clamp(y, 0, std::max(0, cyScreen - static_cast<int>(sz.cy)));
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, sz.cx, sz.cy, SWP_SHOWWINDOW);
  ::ShowWindow(m_hWnd, SW_SHOW);
}

void CMenuWnd::DestroyMenu() {
  std::vector<CMenuWnd*> menus;
  {
    std::lock_guard<std::mutex> lock(MenusLock());
    menus = OpenMenus();
  }
  DWORD self = ::GetCurrentThreadId();
  for (CMenuWnd* menu : menus) {
    if (::GetWindowThreadProcessId(menu->GetHWND(), nullptr) != self) continue;
    HWND hWnd = menu->GetHWND();
    if (hWnd != nullptr && ::IsWindow(hWnd)) ::DestroyWindow(hWnd);
  }
}

CMenuUI* CMenuWnd::GetMenuUI() const {
  CControlUI* root = m_pm.GetRoot();
  return root == nullptr ? nullptr : static_cast<CMenuUI*>(root->GetInterface(DUI_CTR_MENU));
}

void CMenuWnd::ChooseItem(CMenuElementUI* pItem) {
  if (pItem == nullptr) return;
  if (pItem->GetCheckItem()) {
    pItem->SetChecked(!pItem->GetChecked());
    GlobalCheckInfo()[pItem->GetName()] = pItem->GetChecked();
  }
  if (m_hMainWnd != nullptr && ::IsWindow(m_hMainWnd)) {
    MenuCmd* cmd = static_cast<MenuCmd*>(calloc(1, sizeof(MenuCmd)));
    wcsncpy(cmd->szName, pItem->GetName().GetData(), _countof(cmd->szName) - 1);
    wcsncpy(cmd->szUserData, pItem->GetUserData().GetData(), _countof(cmd->szUserData) - 1);
    wcsncpy(cmd->szText, pItem->GetText().GetData(), _countof(cmd->szText) - 1);
    cmd->bChecked = pItem->GetChecked() ? TRUE : FALSE;
    if (!::PostMessageW(m_hMainWnd, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd), 0)) free(cmd);
  }
  Close(0);
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  if ((msg.sType == DUI_MSGTYPE_ITEMCLICK || msg.sType == DUI_MSGTYPE_ITEMACTIVATE) && msg.pSender != nullptr) {
    CMenuElementUI* item = static_cast<CMenuElementUI*>(msg.pSender->GetInterface(DUI_CTR_MENUELEMENT));
    if (item != nullptr) {
      ChooseItem(item);
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void CMenuWnd::OnFinalMessage(HWND hWnd) {
  RemoveOpenMenu(this);
  WindowImplBase::OnFinalMessage(hWnd);
}

LRESULT CMenuWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) {
    Close(0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace DuiLib
