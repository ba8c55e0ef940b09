#include "SkinFrame.h"

#include <afxdlgs.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <utility>
#include <vector>

#include "AppFolders.h"
#include "DebugLog.h"

using namespace DuiLib;

namespace {

constexpr UINT kFrameIcon = 128;

bool SameName(const CDuiString& a, LPCWSTR b) { return _wcsicmp(a.GetData(), b) == 0; }

// The frames whose windows exist, with their owners: from WM_CREATE to the final message.
std::mutex g_framesLock;
std::vector<std::pair<HWND, HWND>> g_frames;  // frame, owner

void ForgetFrame(HWND frame) {
  std::lock_guard<std::mutex> lock(g_framesLock);
  g_frames.erase(std::remove_if(g_frames.begin(), g_frames.end(), [&](const auto& f) { return f.first == frame; }),
                 g_frames.end());
}

}  // namespace

CSkinFrame::CSkinFrame(HWND owner, CControlUI* ownerSkinButton) : m_owner(owner), m_ownerSkinButton(ownerSkinButton) {
  if (Create(nullptr, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT) == nullptr)
    DebugLog(L"the skin frame could not be created");
}

CDuiString CSkinFrame::SkinRecordPath() { return GetUserDataFolder() + L"main.ini"; }

void CSkinFrame::CloseFramesOf(HWND owner) {
  if (owner == nullptr) return;
  std::vector<HWND> closing;
  {
    std::lock_guard<std::mutex> lock(g_framesLock);
    for (const auto& [frame, frameOwner] : g_frames)
      if (frameOwner == owner) closing.push_back(frame);
  }
  // Outside the lock: a frame's close ends in its final message, which takes it off the list.
  for (HWND frame : closing)
    if (::IsWindow(frame)) ::SendMessageW(frame, WM_CLOSE, 0, 0);
}

LRESULT CSkinFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: return OnCreate();
    case WM_KILLFOCUS:
      Close(0);
      return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT: return 0;  // no non-client area is drawn
    case WM_NCACTIVATE:
      if (::IsIconic(m_hWnd)) break;
      return wParam == 0 ? 1 : 0;
    default: break;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CSkinFrame::OnCreate() {
  {
    std::lock_guard<std::mutex> lock(g_framesLock);
    g_frames.emplace_back(m_hWnd, m_owner);
  }
  SetIcon(kFrameIcon);
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~WS_CAPTION;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"skin.xml", nullptr, nullptr, &m_pm);
  if (root == nullptr) DebugLog(L"the skin frame's layout failed to build: skin.xml");
  else m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  PlaceUnderButton();
  // The frame holds the focus from the start, so that a click anywhere else closes it.
  ::SetFocus(m_hWnd);
  return 0;
}

void CSkinFrame::PlaceUnderButton() {
  if (m_ownerSkinButton == nullptr) return;
  const RECT button = m_ownerSkinButton->GetPos();
  const SIZE size = m_pm.GetInitSize();
  POINT corner = {button.right - size.cx, button.bottom};
  ::ClientToScreen(m_owner, &corner);
  ::SetWindowPos(m_hWnd, nullptr, corner.x, corner.y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
}

void CSkinFrame::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnSkinClick(msg.pSender);
}

void CSkinFrame::OnSkinClick(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"));
  if (SameName(name, L"skin_image_btn")) {
    const CDuiString picture = sender->GetUserData();
    GetSkinChangedObserver().Publish(SkinChangedParam{false, 0, picture});
    RecordPicture(L"1", picture);
  } else if (SameName(name, L"skin_color_btn")) {
    GetSkinChangedObserver().Publish(SkinChangedParam{true, sender->GetBkColor(), CDuiString()});
  } else if (SameName(name, L"skin_color")) {
    if (tabs != nullptr) tabs->SelectItem(1);
  } else if (SameName(name, L"skin_image")) {
    if (tabs != nullptr) tabs->SelectItem(0);
  } else if (SameName(name, L"skin_reset")) {
    GetSkinChangedObserver().Publish(SkinChangedParam{false, 0, kDefaultPicture});
    RecordPicture(L"0", kDefaultPicture);
  } else if (SameName(name, L"skin_Custom")) {
    CFileDialog dialog(TRUE, L"png", L"*.png", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"(*.png) | *.png |(*.*)|*.*||",
                       nullptr);
    if (dialog.DoModal() == IDOK) {
      const CString path = dialog.GetPathName();
      GetSkinChangedObserver().Publish(SkinChangedParam{false, 0, CDuiString(path.GetString())});
    }
  }
}

// The record is written down only; nothing reads it back. A failed write has no other effect.
void CSkinFrame::RecordPicture(LPCWSTR flags, LPCWSTR picture) {
  const CDuiString file = SkinRecordPath();
  if (!WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", flags, file) ||
      !WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", picture, file))
    DebugLog(L"the skin choice could not be written to " + std::wstring(file.GetData()));
}

void CSkinFrame::OnFinalMessage(HWND hWnd) {
  ForgetFrame(hWnd);
  m_pm.RemoveNotifier(this);
  delete this;
}
