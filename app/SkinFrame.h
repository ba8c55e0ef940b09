// CSkinFrame: the small pop-up under the main window's skin button in which the user picks the main
// window's background (a colour, a shipped picture, the default picture or a picture of their own).
// It never touches the main window: each choice goes out through the skin-change observer. Picture
// choices are also written down in "main.ini" of the user data folder. The frame lives until it loses
// the focus, or its owner is hidden, minimised or covered by its tray menu (the owner closes it then),
// and deletes itself. UI thread only.
#pragma once
#include <UIlib.h>

#include "SkinChangeObserver.h"

class CSkinFrame : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  static constexpr LPCWSTR kDefaultPicture = L"common/background.png";

  // Creates the pop-up; ownerSkinButton, when given, is the owner's button the frame drops down under.
  CSkinFrame(HWND owner, DuiLib::CControlUI* ownerSkinButton);

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }

  // "main.ini" of the user data folder.
  static DuiLib::CDuiString SkinRecordPath();
  // Closes every frame open over this owner (at once, not by a posted close); the owner calls it when it
  // is hidden, minimised or goes behind its tray menu, where a frame left open would float over nothing.
  static void CloseFramesOf(HWND owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"UISkinFrame"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  ~CSkinFrame() override = default;  // only through OnFinalMessage
  LRESULT OnCreate();
  void PlaceUnderButton();
  void OnSkinClick(DuiLib::CControlUI* sender);
  static void RecordPicture(LPCWSTR flags, LPCWSTR picture);

  DuiLib::CPaintManagerUI m_pm;
  HWND m_owner = nullptr;
  DuiLib::CControlUI* m_ownerSkinButton = nullptr;
};
