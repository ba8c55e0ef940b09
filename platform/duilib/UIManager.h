// CPaintManagerUI: one per window. It owns the control tree, delivers events and notifications,
// runs the controls' timers, keeps fonts, images, styles and DPI, and records what is painted.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "UIControl.h"
#include "UIRender.h"

namespace DuiLib {

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void Invalidate();
  void Invalidate(RECT& rcItem);

  LPCTSTR GetName() const;
  HDC GetPaintDC() const;
  HWND GetPaintWindow() const;
  POINT GetMousePos() const;
  SIZE GetClientSize() const;
  SIZE GetInitSize();
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox();
  void SetSizeBox(RECT& rcSizeBox);
  RECT& GetCaptionRect();
  void SetCaptionRect(RECT& rcCaption);
  SIZE GetRoundCorner() const;
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const;
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const;
  void SetMaxInfo(int cx, int cy);
  bool IsLayered() const;
  void SetLayered(bool bLayered);
  void SetTransparent(int nOpacity);
  void SetBackgroundTransparent(bool bTrans);

  // Process-wide resource settings.
  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();
  static CDuiString GetCurrentPath();
  static HINSTANCE GetResourceDll();
  static const CDuiString& GetResourcePath();
  static const CDuiString& GetResourceZip();
  static bool IsCachedResourceZip();
  static void SetInstance(HINSTANCE hInst);
  static void SetCurrentPath(LPCTSTR pStrPath);
  static void SetResourceDll(HINSTANCE hInst);
  static void SetResourcePath(LPCTSTR pStrPath);
  static void SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip = false);
  static void SetResourceType(int nType);
  static int GetResourceType();
  // Resolves a file of the skin (relative names are under the resource path) to a Linux path.
  static std::string ResolveSkinPath(LPCTSTR pstrName);
  static bool SkinFileExists(LPCTSTR pstrName);
  static void MessageLoop();
  static bool TranslateMessage(const LPMSG pMsg);
  static void Term();
  static void DeletePtr(void* ptr);

  // DPI: per window, and for every window at once. Lengths from layouts are scaled by it.
  int GetDPI() const;
  void SetDPI(int iDPI);
  static void SetAllDPI(int iDPI);
  void ResetDPIAssets();
  int ScaleValue(int iValue) const;
  RECT ScaleRect(RECT rc) const;
  SIZE ScaleSize(SIZE sz) const;
  int GetScale() const;

  // Fonts: shared ones serve every window, own ones only this one.
  DWORD GetDefaultDisabledColor() const;
  void SetDefaultDisabledColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultFontColor() const;
  void SetDefaultFontColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultLinkFontColor() const;
  void SetDefaultLinkFontColor(DWORD dwColor, bool bShared = false);
  DWORD GetDefaultSelectedBkColor() const;
  void SetDefaultSelectedBkColor(DWORD dwColor, bool bShared = false);
  TFontInfo* GetDefaultFontInfo();
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                      bool bShared = false);
  DWORD GetCustomFontCount(bool bShared = false) const;
  HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                bool bShared = false);
  HFONT GetFont(int id);
  HFONT GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  int GetFontIndex(HFONT hFont, bool bShared = false);
  void RemoveFont(HFONT hFont, bool bShared = false);
  void RemoveFont(int id, bool bShared = false);
  void RemoveAllFonts(bool bShared = false);
  TFontInfo* GetFontInfo(int id);
  TFontInfo* GetFontInfo(HFONT hFont);

  // Images: a process-wide cache of the skin's pictures (size read from the file).
  const TImageInfo* GetImage(LPCTSTR bitmap);
  static const TImageInfo* FindImageByBitmap(HBITMAP hBitmap);
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0, bool bUseHSL = false);
  const TImageInfo* AddImage(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0, bool bUseHSL = false,
                             bool bShared = false);
  void RemoveImage(LPCTSTR bitmap, bool bShared = false);
  void RemoveAllImages(bool bShared = false);
  const TDrawInfo* GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
  static void ParseDrawInfo(TDrawInfo& info, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

  // Default attributes per class and named styles (own first, then the shared ones of "res.xml").
  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList, bool bShared = false);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  bool RemoveDefaultAttributeList(LPCTSTR pStrControlName, bool bShared = false);
  void RemoveAllDefaultAttributeList(bool bShared = false);
  void AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared = false);
  LPCTSTR GetStyle(LPCTSTR pName) const;
  static LPCTSTR GetSharedStyle(LPCTSTR pName);
  static LPCTSTR GetSharedDefaultAttributeList(LPCTSTR pStrControlName);
  BOOL RemoveStyle(LPCTSTR pName, bool bShared = false);
  void RemoveAllStyle(bool bShared = false);
  void AddWindowCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr);
  LPCTSTR GetWindowCustomAttribute(LPCTSTR pstrName) const;

  // The tree
  bool AttachDialog(CControlUI* pControl);
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  void ReapObjects(CControlUI* pControl);
  void AddDelayedCleanup(CControlUI* pControl);
  CControlUI* GetRoot() const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
  std::vector<CControlUI*> FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);
  // Lays the tree out in the window's client area when something asked for it.
  void UpdateLayout();

  // Option groups
  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  // Focus, capture
  CControlUI* GetFocus() const;
  void SetFocus(CControlUI* pControl, bool bFocusWnd = true);
  void SetFocusNeeded(CControlUI* pControl);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured();
  CControlUI* GetEventClick() const { return m_pEventClick; }

  // Timers of controls: repeat until killed; re-arming an armed id restarts it.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();
  bool HasTimer(CControlUI* pControl, UINT nTimerID) const;

  // Notifications: delivered synchronously to the notifiers in the order they were added.
  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);
  bool AddPostPaint(CControlUI* pControl);
  bool RemovePostPaint(CControlUI* pControl);

  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Painting: runs a paint pass of the whole tree into the record, which it replaces.
  void Paint();
  // Only the controls that meet rc (client coordinates): what a WM_PAINT of that update rectangle shows.
  void Paint(const RECT& rc);
  CPaintRecord& GetPaintRecord() { return m_record; }
  void SetPaintingControl(CControlUI* pControl) { m_pPainting = pControl; }
  CControlUI* GetPaintingControl() const { return m_pPainting; }

  // Sends a control event as the window's input would (used by automation and the mouse path).
  void SendEventToControl(CControlUI* pControl, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0,
                          TCHAR chKey = 0);
  // A user's click on a control: button down and up at its middle.
  void ClickControl(CControlUI* pControl);

  static std::vector<CPaintManagerUI*> GetPaintManagers();

 private:
  struct TimerInfo {
    CControlUI* pSender;
    UINT nLocalID;
    UINT_PTR uWinTimer;
  };
  void FireWindowInit();
  void ProcessDelayedCleanup();
  void HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void HandleKey(UINT uMsg, WPARAM wParam, LPARAM lParam);

  CDuiString m_sName;
  HWND m_hWndPaint = nullptr;
  CPaintRecord m_record;
  CControlUI* m_pPainting = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventKey = nullptr;
  POINT m_ptLastMousePos = {0, 0};
  SIZE m_szInitWindowSize = {0, 0};
  SIZE m_szMinWindow = {0, 0};
  SIZE m_szMaxWindow = {0, 0};
  SIZE m_szRoundCorner = {0, 0};
  RECT m_rcSizeBox = {0, 0, 0, 0};
  RECT m_rcCaption = {0, 0, 0, 0};
  bool m_bUpdateNeeded = true;
  bool m_bFirstLayout = true;
  bool m_bLayered = false;
  bool m_bWindowInitSent = false;
  bool m_bMouseCapture = false;
  int m_nDPI = 96;

  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<CControlUI*> m_aPostPaintControls;
  std::vector<CControlUI*> m_aDelayedCleanup;
  std::vector<TimerInfo> m_aTimers;
  UINT_PTR m_uNextTimerID = 0x1000;
  std::map<CDuiString, std::vector<CControlUI*>> m_mOptionGroup;
  std::map<CDuiString, CDuiString> m_DefaultAttrHash;
  std::map<CDuiString, CDuiString> m_StyleHash;
  std::map<CDuiString, CDuiString> m_mWindowCustomAttrHash;
  std::map<int, TFontInfo> m_CustomFonts;
  TFontInfo m_DefaultFontInfo;
  bool m_bOwnDefaultFont = false;
  std::map<CDuiString, std::unique_ptr<TDrawInfo>> m_DrawInfoCache;
  std::unique_ptr<class CDuiAutomationProvider> m_pAutomation;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultLinkFontColor = 0xFF0000FF;
  DWORD m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
};

}  // namespace DuiLib
