#include "UIManager.h"

#include <plat/automation.h>
#include <plat/caught_error.h>
#include <plat/desktop_dir.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <mutex>
#include <set>

#include "UIAutomation.h"
#include "UIContainer.h"
#include "UIResourceManager.h"
#include "UIUtil.h"

namespace DuiLib {

namespace {

// Timer ids on the window, kept far above the ids a program gives its own window timers.
constexpr UINT_PTR kFirstTimerId = 0x7F000000;

struct SharedState {
  HINSTANCE instance = nullptr;
  CDuiString currentPath;
  CDuiString resourcePath;
  CDuiString resourceZip;
  bool cachedResourceZip = false;
  HINSTANCE resourceDll = nullptr;
  int resourceType = UILIB_FILE;
  std::map<int, TFontInfo> fonts;
  TFontInfo defaultFont;
  std::map<CDuiString, CDuiString> defaultAttributes;  // lower-case class name
  std::map<CDuiString, CDuiString> styles;
  std::map<CDuiString, std::unique_ptr<TImageInfo>> images;
  std::set<CDuiString> missingImages;  // looked for once, not found and reported: not searched for again on every paint
  std::vector<CPaintManagerUI*> managers;
  uintptr_t nextFont = 0x10000;
};

SharedState& Shared() {
  static SharedState s;
  return s;
}

// Guards the process-wide settings, fonts, styles and images: windows may live on several threads.
std::recursive_mutex& SharedLock() {
  static std::recursive_mutex m;
  return m;
}

std::mutex& ManagersLock() {
  static std::mutex m;
  return m;
}

HFONT NewFontHandle() { return reinterpret_cast<HFONT>(Shared().nextFont++); }

CDuiString Lower(LPCTSTR s) { return CDuiString(util::ToLower(s == nullptr ? L"" : s).c_str()); }

bool FindFromName(CControlUI* pThis, LPVOID pData) {
  LPCTSTR name = static_cast<LPCTSTR>(pData);
  return !pThis->GetName().IsEmpty() && pThis->GetName() == name;
}

bool FindFromPoint(CControlUI* /*pThis*/, LPVOID /*pData*/) { return true; }

// Notifier, filter and post-paint lists hold each entry once; these report whether the list changed.
template <typename T>
bool AddUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

struct ClassQuery {
  LPCTSTR cls;
  std::vector<CControlUI*>* out;
};
bool FindFromClass(CControlUI* pThis, LPVOID pData) {
  ClassQuery* q = static_cast<ClassQuery*>(pData);
  if (wcscasecmp(pThis->GetClass(), q->cls) == 0) q->out->push_back(pThis);
  return false;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  m_record.SetManager(this);
  RegisterPaintRecord(&m_record, true);
  std::lock_guard<std::mutex> lock(ManagersLock());
  Shared().managers.push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
  RemoveAllTimers();
  if (m_hWndPaint != nullptr && IsWindow(m_hWndPaint)) plat::RegisterAutomationProvider(m_hWndPaint, nullptr);
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  delete root;
  ProcessDelayedCleanup();
  m_aNotifiers.clear();
  RegisterPaintRecord(&m_record, false);
  std::lock_guard<std::mutex> lock(ManagersLock());
  auto& v = Shared().managers;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::vector<CPaintManagerUI*> CPaintManagerUI::GetPaintManagers() {
  std::lock_guard<std::mutex> lock(ManagersLock());
  return Shared().managers;
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
  m_hWndPaint = hWnd;
  m_sName = pstrName == nullptr ? L"" : pstrName;
  if (hWnd != nullptr) {
    m_pAutomation = std::make_unique<CDuiAutomationProvider>(this);
    plat::RegisterAutomationProvider(hWnd, m_pAutomation.get());
  }
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }
void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

void CPaintManagerUI::Invalidate() {
  if (m_hWndPaint != nullptr) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
  if (m_hWndPaint != nullptr) ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

LPCTSTR CPaintManagerUI::GetName() const { return m_sName; }
HDC CPaintManagerUI::GetPaintDC() const { return reinterpret_cast<HDC>(const_cast<CPaintRecord*>(&m_record)); }
HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }

SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc = {0, 0, 0, 0};
  if (m_hWndPaint != nullptr) ::GetClientRect(m_hWndPaint, &rc);
  SIZE sz = {rc.right - rc.left, rc.bottom - rc.top};
  return sz;
}

SIZE CPaintManagerUI::GetInitSize() { return ScaleSize(m_szInitWindowSize); }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize.cx = cx;
  m_szInitWindowSize.cy = cy;
  if (m_pRoot == nullptr && m_hWndPaint != nullptr) {
    SIZE sz = GetInitSize();
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  m_szRoundCorner.cx = cx;
  m_szRoundCorner.cy = cy;
}
SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow.cx = cx;
  m_szMinWindow.cy = cy;
}
SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  m_szMaxWindow.cx = cx;
  m_szMaxWindow.cy = cy;
}
bool CPaintManagerUI::IsLayered() const { return m_bLayered; }
void CPaintManagerUI::SetLayered(bool bLayered) { m_bLayered = bLayered; }
void CPaintManagerUI::SetTransparent(int /*nOpacity*/) {}
void CPaintManagerUI::SetBackgroundTransparent(bool /*bTrans*/) {}

// ---- process-wide settings

HINSTANCE CPaintManagerUI::GetInstance() { return Shared().instance; }

CDuiString CPaintManagerUI::GetInstancePath() {
  wchar_t path[MAX_PATH + 1] = {};
  // The program's own folder: the instance is the executable's.
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  CDuiString s(path, static_cast<int>(n));
  int cut = std::max(s.ReverseFind(L'\\'), s.ReverseFind(L'/'));
  return cut >= 0 ? s.Left(cut + 1) : CDuiString();
}

CDuiString CPaintManagerUI::GetCurrentPath() { return Shared().currentPath; }
HINSTANCE CPaintManagerUI::GetResourceDll() { return Shared().resourceDll ? Shared().resourceDll : Shared().instance; }
const CDuiString& CPaintManagerUI::GetResourcePath() { return Shared().resourcePath; }
const CDuiString& CPaintManagerUI::GetResourceZip() { return Shared().resourceZip; }
bool CPaintManagerUI::IsCachedResourceZip() { return Shared().cachedResourceZip; }
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { Shared().instance = hInst; }
void CPaintManagerUI::SetCurrentPath(LPCTSTR pStrPath) { Shared().currentPath = pStrPath; }
void CPaintManagerUI::SetResourceDll(HINSTANCE hInst) { Shared().resourceDll = hInst; }

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  CDuiString path(pStrPath == nullptr ? L"" : pStrPath);
  if (!path.IsEmpty()) {
    TCHAR last = path.GetAt(path.GetLength() - 1);
    if (last != L'\\' && last != L'/') path += L'\\';
  }
  Shared().missingImages.clear();  // another folder may hold them
  Shared().resourcePath = path;
}

void CPaintManagerUI::SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  Shared().resourceZip = pstrZip;
  Shared().cachedResourceZip = bCachedResourceZip;
}
void CPaintManagerUI::SetResourceType(int nType) { Shared().resourceType = nType; }
int CPaintManagerUI::GetResourceType() { return Shared().resourceType; }

std::string CPaintManagerUI::ResolveSkinPath(LPCTSTR pstrName) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  CDuiString name(pstrName == nullptr ? L"" : pstrName);
  bool absolute = name.GetAt(0) == L'/' || name.GetAt(0) == L'\\' || (name.GetLength() > 1 && name.GetAt(1) == L':');
  CDuiString full = absolute ? name : Shared().resourcePath + name;
  return plat::ToNativePath(full.GetData());
}

bool CPaintManagerUI::SkinFileExists(LPCTSTR pstrName) try {
  return util::IsReadableFile(ResolveSkinPath(pstrName));
} catch (const std::exception&) {
  plat::CaughtError("CPaintManagerUI::SkinFileExists");
  return false;
}

void CPaintManagerUI::MessageLoop() {
  MSG msg = {};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

// Pre-message filters run when a window's manager handles the message (see MessageHandler), so the
// loops have nothing to translate here.
bool CPaintManagerUI::TranslateMessage(const LPMSG /*pMsg*/) { return false; }

void CPaintManagerUI::Term() {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  Shared().images.clear();
  Shared().missingImages.clear();
}

void CPaintManagerUI::DeletePtr(void* ptr) { free(ptr); }

// ---- DPI

int CPaintManagerUI::GetDPI() const { return m_nDPI; }

void CPaintManagerUI::SetDPI(int iDPI) {
  if (iDPI <= 0) return;
  int oldDPI = m_nDPI;
  bool changed = oldDPI != iDPI;
  m_nDPI = iDPI;
  ResetDPIAssets();
  if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
  NeedUpdate();
  // The window keeps its design size in the new scale (a maximised one keeps the screen's size).
  if (changed && m_hWndPaint != nullptr && IsWindow(m_hWndPaint) && !::IsZoomed(m_hWndPaint)) {
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(m_hWndPaint, &rc);
    int cx = static_cast<int>(static_cast<long long>(rc.right - rc.left) * iDPI / oldDPI);
    int cy = static_cast<int>(static_cast<long long>(rc.bottom - rc.top) * iDPI / oldDPI);
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  if (m_hWndPaint != nullptr && m_pRoot != nullptr) UpdateLayout();
  // The window hears of its new scale, as the library's windows do.
  if (changed && m_hWndPaint != nullptr && IsWindow(m_hWndPaint)) ::PostMessageW(m_hWndPaint, UIMSG_SET_DPI, 0, 0);
}

void CPaintManagerUI::SetAllDPI(int iDPI) {
  for (CPaintManagerUI* pm : GetPaintManagers()) pm->SetDPI(iDPI);
}

void CPaintManagerUI::ResetDPIAssets() { m_DrawInfoCache.clear(); }

int CPaintManagerUI::ScaleValue(int iValue) const {
  if (m_nDPI == 96) return iValue;
  return static_cast<int>(static_cast<long long>(iValue) * m_nDPI / 96);
}

RECT CPaintManagerUI::ScaleRect(RECT rc) const {
  rc.left = ScaleValue(rc.left);
  rc.top = ScaleValue(rc.top);
  rc.right = ScaleValue(rc.right);
  rc.bottom = ScaleValue(rc.bottom);
  return rc;
}

SIZE CPaintManagerUI::ScaleSize(SIZE sz) const {
  sz.cx = ScaleValue(sz.cx);
  sz.cy = ScaleValue(sz.cy);
  return sz;
}

int CPaintManagerUI::GetScale() const { return m_nDPI * 100 / 96; }

// ---- fonts and colours

DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor, bool) { m_dwDefaultDisabledColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor, bool) { m_dwDefaultFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultLinkFontColor() const { return m_dwDefaultLinkFontColor; }
void CPaintManagerUI::SetDefaultLinkFontColor(DWORD dwColor, bool) { m_dwDefaultLinkFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor, bool) { m_dwDefaultSelectedBkColor = dwColor; }

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  if (m_bOwnDefaultFont) return &m_DefaultFontInfo;
  return &Shared().defaultFont;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                                     bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  TFontInfo info;
  info.hFont = NewFontHandle();
  info.sFontName = pStrFontName;
  info.iSize = nSize;
  info.bBold = bBold;
  info.bUnderline = bUnderline;
  info.bItalic = bItalic;
  if (bShared) {
    Shared().defaultFont = info;
  } else {
    m_DefaultFontInfo = info;
    m_bOwnDefaultFont = true;
  }
}

DWORD CPaintManagerUI::GetCustomFontCount(bool bShared) const {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  return static_cast<DWORD>(bShared ? Shared().fonts.size() : m_CustomFonts.size());
}

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                               bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  TFontInfo info;
  info.hFont = NewFontHandle();
  info.sFontName = pStrFontName;
  info.iSize = nSize;
  info.bBold = bBold;
  info.bUnderline = bUnderline;
  info.bItalic = bItalic;
  if (bShared)
    Shared().fonts[id] = info;
  else
    m_CustomFonts[id] = info;
  return info.hFont;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  if (id < 0) return GetDefaultFontInfo();
  auto it = m_CustomFonts.find(id);
  if (it != m_CustomFonts.end()) return &it->second;
  auto jt = Shared().fonts.find(id);
  if (jt != Shared().fonts.end()) return &jt->second;
  return GetDefaultFontInfo();
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  for (auto& kv : m_CustomFonts)
    if (kv.second.hFont == hFont) return &kv.second;
  for (auto& kv : Shared().fonts)
    if (kv.second.hFont == hFont) return &kv.second;
  return GetDefaultFontInfo();
}

HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

HFONT CPaintManagerUI::GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  auto match = [&](const TFontInfo& f) {
    return f.sFontName == pStrFontName && f.iSize == nSize && f.bBold == bBold && f.bUnderline == bUnderline &&
           f.bItalic == bItalic;
  };
  for (auto& kv : m_CustomFonts)
    if (match(kv.second)) return kv.second.hFont;
  for (auto& kv : Shared().fonts)
    if (match(kv.second)) return kv.second.hFont;
  return nullptr;
}

int CPaintManagerUI::GetFontIndex(HFONT hFont, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  for (auto& kv : bShared ? Shared().fonts : m_CustomFonts)
    if (kv.second.hFont == hFont) return kv.first;
  return -1;
}

void CPaintManagerUI::RemoveFont(HFONT hFont, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  auto& fonts = bShared ? Shared().fonts : m_CustomFonts;
  for (auto it = fonts.begin(); it != fonts.end(); ++it) {
    if (it->second.hFont == hFont) {
      fonts.erase(it);
      return;
    }
  }
}

void CPaintManagerUI::RemoveFont(int id, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().fonts : m_CustomFonts).erase(id);
}

void CPaintManagerUI::RemoveAllFonts(bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().fonts : m_CustomFonts).clear();
}

// ---- images

const TImageInfo* CPaintManagerUI::FindImageByBitmap(HBITMAP hBitmap) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  for (auto& kv : Shared().images)
    if (kv.second->hBitmap == hBitmap) return kv.second.get();
  return nullptr;
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  auto it = Shared().images.find(Lower(bitmap));
  return it == Shared().images.end() ? nullptr : it->second.get();
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask, bool bUseHSL) {
  const TImageInfo* info = GetImage(bitmap);
  if (info != nullptr) return info;
  return AddImage(bitmap, type, mask, bUseHSL);
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR type, DWORD mask, bool bUseHSL, bool) {
  if (bitmap == nullptr || *bitmap == 0) return nullptr;
  // A name listed in "res.xml" stands for its file. Looked up before the shared lock is taken: the
  // resource manager's lock comes first wherever both are held (it loads styles and fonts into the
  // shared tables).
  CDuiString path = CResourceManager::GetInstance()->FindImagePath(bitmap);
  if (path.IsEmpty()) path = bitmap;
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  const CDuiString key = Lower(bitmap);
  if (Shared().missingImages.count(key) != 0) return nullptr;
  const TImageInfo* loaded = CRenderEngine::LoadImage(path.GetData(), type, mask);
  if (loaded == nullptr) {
    // Said once per name: a missing picture is drawn as nothing on every paint.
    if (Shared().missingImages.insert(key).second) {
      CDuiString line = L"image not found: ";
      line += path;
      OutputDebugStringW(line);
    }
    return nullptr;
  }
  TImageInfo* info = const_cast<TImageInfo*>(loaded);
  info->bUseHSL = bUseHSL;
  Shared().images[Lower(bitmap)].reset(info);
  return info;
}

void CPaintManagerUI::RemoveImage(LPCTSTR bitmap, bool) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  Shared().images.erase(Lower(bitmap));
  Shared().missingImages.erase(Lower(bitmap));
}
void CPaintManagerUI::RemoveAllImages(bool) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  Shared().images.clear();
  Shared().missingImages.clear();
}

void CPaintManagerUI::ParseDrawInfo(TDrawInfo& info, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  info.Clear();
  info.sDrawString = pStrImage == nullptr ? L"" : pStrImage;
  info.sDrawModify = pStrModify == nullptr ? L"" : pStrModify;
  auto parse = [&info](const CDuiString& s) {
    if (s.Find(L'=') < 0) {
      if (!s.IsEmpty()) info.sImageName = s;
      return;
    }
    const wchar_t* p = s.GetData();
    while (*p != 0) {
      while (*p == L' ' || *p == L'\t') ++p;
      if (*p == 0) break;
      CDuiString key;
      while (*p != 0 && *p != L'=' && *p != L' ') key += *p++;
      while (*p == L' ') ++p;
      if (*p != L'=') break;
      ++p;
      while (*p == L' ') ++p;
      wchar_t q = *p;
      if (q != L'\'' && q != L'"') break;
      ++p;
      CDuiString value;
      while (*p != 0 && *p != q) value += *p++;
      if (*p == q) ++p;
      if (key == L"file" || key == L"res") info.sImageName = value;
      else if (key == L"restype") info.sResType = value;
      else if (key == L"dest") info.rcDest = attr::ParseRect(value);
      else if (key == L"source") info.rcSource = attr::ParseRect(value);
      else if (key == L"corner") info.rcCorner = attr::ParseRect(value);
      else if (key == L"mask") info.dwMask = attr::ParseColor(value);
      else if (key == L"fade") info.uFade = static_cast<BYTE>(attr::ParseInt(value));
      else if (key == L"hole") info.bHole = value == L"true";
      else if (key == L"xtiled") info.bTiledX = value == L"true";
      else if (key == L"ytiled") info.bTiledY = value == L"true";
      else if (key == L"hsl") info.bHSL = value == L"true";
    }
  };
  parse(info.sDrawString);
  if (!info.sDrawModify.IsEmpty()) parse(info.sDrawModify);
}

const TDrawInfo* CPaintManagerUI::GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify) {
  CDuiString key = CDuiString(pStrImage == nullptr ? L"" : pStrImage) + L"\x01" +
                   CDuiString(pStrModify == nullptr ? L"" : pStrModify);
  auto it = m_DrawInfoCache.find(key);
  if (it != m_DrawInfoCache.end()) return it->second.get();
  auto info = std::make_unique<TDrawInfo>();
  ParseDrawInfo(*info, pStrImage, pStrModify);
  if (!info->sImageName.IsEmpty())
    info->pImageInfo = GetImageEx(info->sImageName, info->sResType, info->dwMask, info->bHSL);
  const TDrawInfo* out = info.get();
  m_DrawInfoCache[key] = std::move(info);
  return out;
}

// ---- default attributes and styles

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().defaultAttributes : m_DefaultAttrHash)[Lower(pStrControlName)] = pStrControlAttrList;
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  auto it = m_DefaultAttrHash.find(Lower(pStrControlName));
  if (it != m_DefaultAttrHash.end()) return it->second;
  return GetSharedDefaultAttributeList(pStrControlName);
}

LPCTSTR CPaintManagerUI::GetSharedDefaultAttributeList(LPCTSTR pStrControlName) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  auto it = Shared().defaultAttributes.find(Lower(pStrControlName));
  return it == Shared().defaultAttributes.end() ? nullptr : static_cast<LPCTSTR>(it->second);
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR pStrControlName, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  return (bShared ? Shared().defaultAttributes : m_DefaultAttrHash).erase(Lower(pStrControlName)) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().defaultAttributes : m_DefaultAttrHash).clear();
}

void CPaintManagerUI::AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().styles : m_StyleHash)[CDuiString(pName)] = pStyle;
}

LPCTSTR CPaintManagerUI::GetStyle(LPCTSTR pName) const {
  auto it = m_StyleHash.find(CDuiString(pName));
  if (it != m_StyleHash.end()) return it->second;
  return GetSharedStyle(pName);
}

LPCTSTR CPaintManagerUI::GetSharedStyle(LPCTSTR pName) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  auto it = Shared().styles.find(CDuiString(pName));
  return it == Shared().styles.end() ? nullptr : static_cast<LPCTSTR>(it->second);
}

BOOL CPaintManagerUI::RemoveStyle(LPCTSTR pName, bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  return (bShared ? Shared().styles : m_StyleHash).erase(CDuiString(pName)) > 0;
}

void CPaintManagerUI::RemoveAllStyle(bool bShared) {
  std::lock_guard<std::recursive_mutex> sharedLock(SharedLock());
  (bShared ? Shared().styles : m_StyleHash).clear();
}

void CPaintManagerUI::AddWindowCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr) {
  m_mWindowCustomAttrHash[CDuiString(pstrName)] = pstrAttr;
}

LPCTSTR CPaintManagerUI::GetWindowCustomAttribute(LPCTSTR pstrName) const {
  auto it = m_mWindowCustomAttrHash.find(CDuiString(pstrName));
  return it == m_mWindowCustomAttrHash.end() ? nullptr : static_cast<LPCTSTR>(it->second);
}

// ---- the tree

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  SetFocus(nullptr);
  m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
  if (m_pRoot != nullptr && m_pRoot != pControl) AddDelayedCleanup(m_pRoot);
  m_pRoot = pControl;
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  bool ok = InitControls(pControl);
  // "windowinit" goes out when the window's loop first runs, after Create has returned.
  if (m_hWndPaint != nullptr && !m_bWindowInitSent) ::PostMessageW(m_hWndPaint, UIMSG_WINDOWINIT, 0, 0);
  return ok;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (pControl == nullptr) return false;
  pControl->SetManager(this, pParent != nullptr ? pParent : pControl->GetParent(), true);
  return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (pControl == nullptr) return;
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  if (pControl == m_pPainting) m_pPainting = nullptr;
  if (pControl == m_pRoot) m_pRoot = nullptr;
  KillTimer(pControl);
  for (auto& kv : m_mOptionGroup) {
    auto& v = kv.second;
    v.erase(std::remove(v.begin(), v.end(), pControl), v.end());
  }
  m_aPostPaintControls.erase(std::remove(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl),
                             m_aPostPaintControls.end());
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  if (pControl == nullptr) return;
  if (m_hWndPaint == nullptr || !IsWindow(m_hWndPaint)) {
    delete pControl;
    return;
  }
  ReapObjects(pControl);
  pControl->SetManager(this, nullptr, false);
  m_aDelayedCleanup.push_back(pControl);
  ::PostMessageW(m_hWndPaint, UIMSG_CLEANUP, 0, 0);
}

void CPaintManagerUI::ProcessDelayedCleanup() {
  std::vector<CControlUI*> items;
  items.swap(m_aDelayedCleanup);
  for (CControlUI* c : items) delete c;
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (m_pRoot == nullptr) return nullptr;
  return m_pRoot->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const { return FindSubControlByName(m_pRoot, pstrName); }

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (pParent == nullptr) pParent = m_pRoot;
  if (pParent == nullptr) return nullptr;
  return pParent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (pParent == nullptr) pParent = m_pRoot;
  if (pParent == nullptr || pstrName == nullptr) return nullptr;
  return pParent->FindControl(FindFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL | UIFIND_ME_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
  std::vector<CControlUI*> all = FindSubControlsByClass(pParent, pstrClass);
  if (iIndex < 0 || iIndex >= static_cast<int>(all.size())) return nullptr;
  return all[iIndex];
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
  std::vector<CControlUI*> out;
  if (pParent == nullptr) pParent = m_pRoot;
  if (pParent == nullptr) return out;
  ClassQuery q{pstrClass, &out};
  pParent->FindControl(FindFromClass, &q, UIFIND_ALL | UIFIND_ME_FIRST);
  return out;
}

void CPaintManagerUI::UpdateLayout() {
  if (m_pRoot == nullptr) return;
  RECT rc = {0, 0, 0, 0};
  if (m_hWndPaint != nullptr) ::GetClientRect(m_hWndPaint, &rc);
  if (IsRectEmptyUI(rc)) {
    SIZE sz = GetInitSize();
    rc = RECT{0, 0, sz.cx, sz.cy};
  }
  const RECT& cur = m_pRoot->GetPos();
  bool changed = cur.left != rc.left || cur.top != rc.top || cur.right != rc.right || cur.bottom != rc.bottom;
  if (m_bUpdateNeeded || changed || m_pRoot->IsUpdateNeeded()) {
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(rc, false);
  }
}

// ---- option groups

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  return AddUnique(m_mOptionGroup[CDuiString(pStrGroupName)], pControl);
}

std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
  auto it = m_mOptionGroup.find(CDuiString(pStrGroupName));
  return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  auto it = m_mOptionGroup.find(CDuiString(pStrGroupName));
  if (it == m_mOptionGroup.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), pControl), v.end());
  if (v.empty()) m_mOptionGroup.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

// ---- focus

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

void CPaintManagerUI::SetFocus(CControlUI* pControl, bool /*bFocusWnd*/) {
  if (pControl == m_pFocus) return;
  if (m_pFocus != nullptr) {
    CControlUI* old = m_pFocus;
    m_pFocus = nullptr;
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    old->Event(event);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (pControl != nullptr && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
    m_pFocus = pControl;
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    pControl->Event(event);
    SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
  }
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }

void CPaintManagerUI::SetCapture() {
  if (m_hWndPaint != nullptr) ::SetCapture(m_hWndPaint);
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  if (m_bMouseCapture) ::ReleaseCapture();
  m_bMouseCapture = false;
}

bool CPaintManagerUI::IsCaptured() { return m_bMouseCapture; }

// ---- timers

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (pControl == nullptr || m_hWndPaint == nullptr) return false;
  for (TimerInfo& t : m_aTimers) {
    // Re-arming an armed timer restarts it.
    if (t.pSender == pControl && t.nLocalID == nTimerID) return ::SetTimer(m_hWndPaint, t.uWinTimer, uElapse, nullptr) != 0;
  }
  UINT_PTR id = kFirstTimerId + m_uNextTimerID++;
  if (::SetTimer(m_hWndPaint, id, uElapse, nullptr) == 0) return false;
  m_aTimers.push_back(TimerInfo{pControl, nTimerID, id});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->pSender == pControl && it->nLocalID == nTimerID) {
      if (m_hWndPaint != nullptr && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, it->uWinTimer);
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
    if (it->pSender == pControl) {
      if (m_hWndPaint != nullptr && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, it->uWinTimer);
      it = m_aTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  bool alive = m_hWndPaint != nullptr && IsWindow(m_hWndPaint);
  for (TimerInfo& t : m_aTimers)
    if (alive) ::KillTimer(m_hWndPaint, t.uWinTimer);
  m_aTimers.clear();
}

bool CPaintManagerUI::HasTimer(CControlUI* pControl, UINT nTimerID) const {
  for (const TimerInfo& t : m_aTimers)
    if (t.pSender == pControl && t.nLocalID == nTimerID) return true;
  return false;
}

// ---- notifications and filters

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
  return AddUnique(m_aNotifiers, pNotifier);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  return RemoveFirst(m_aNotifiers, pNotifier);
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool /*bAsync*/) {
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = ::GetTickCount();
  if (Msg.pSender != nullptr && Msg.sVirtualWnd.IsEmpty()) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
  std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* n : notifiers) {
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
    n->Notify(Msg);
  }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI Msg;
  Msg.pSender = pControl;
  Msg.sType = pstrMessage;
  Msg.wParam = wParam;
  Msg.lParam = lParam;
  SendNotify(Msg, bAsync);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  return AddUnique(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  return RemoveFirst(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  return AddUnique(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  return RemoveFirst(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) {
  return AddUnique(m_aPostPaintControls, pControl);
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) {
  return RemoveFirst(m_aPostPaintControls, pControl);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  std::vector<IMessageFilterUI*> filters = m_aPreMessageFilters;
  for (IMessageFilterUI* f : filters) {
    bool bHandled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = r;
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::FireWindowInit() {
  if (m_bWindowInitSent || m_pRoot == nullptr) return;
  m_bWindowInitSent = true;
  UpdateLayout();
  m_bFirstLayout = false;
  SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
}

void CPaintManagerUI::SendEventToControl(CControlUI* pControl, int type, POINT pt, WPARAM wParam, LPARAM lParam,
                                         TCHAR chKey) {
  if (pControl == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = pControl;
  event.dwTimestamp = ::GetTickCount();
  event.ptMouse = pt;
  event.chKey = chKey;
  event.wParam = wParam;
  event.lParam = lParam;
  pControl->Event(event);
}

void CPaintManagerUI::ClickControl(CControlUI* pControl) {
  if (pControl == nullptr) return;
  // As a user's click does, it activates its window first (unless the window takes no activation),
  // so the window that held the focus is told it lost it.
  if (m_hWndPaint != nullptr && (::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0) {
    HWND focus = ::GetFocus();
    if (focus != m_hWndPaint && (focus == nullptr || !::IsChild(m_hWndPaint, focus))) ::SetFocus(m_hWndPaint);
  }
  UpdateLayout();
  const RECT& rc = pControl->GetPos();
  POINT pt = {rc.left, rc.top};
  if (!IsRectEmptyUI(rc)) pt = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  m_ptLastMousePos = pt;
  m_pEventClick = pControl;
  SetFocus(pControl);
  SendEventToControl(pControl, UIEVENT_BUTTONDOWN, pt, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  // The button down may have removed the control (it is then no longer the click target).
  if (m_pEventClick != pControl) return;
  m_pEventClick = nullptr;
  SendEventToControl(pControl, UIEVENT_BUTTONUP, pt, 0, MAKELPARAM(pt.x, pt.y));
}

void CPaintManagerUI::HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // A disabled window (the one behind a modal window) takes no mouse input; a press begun before it
  // was disabled ends without a click.
  if (!::IsWindowEnabled(m_hWndPaint)) {
    if (m_pEventClick != nullptr && uMsg == WM_LBUTTONUP) {
      m_pEventClick = nullptr;
      ReleaseCapture();
    }
    return;
  }
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (uMsg == WM_MOUSEWHEEL) pt = m_ptLastMousePos;
  m_ptLastMousePos = pt;
  UpdateLayout();
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      CControlUI* hover = FindControl(pt);
      if (hover != m_pEventHover) {
        if (m_pEventHover != nullptr) SendEventToControl(m_pEventHover, UIEVENT_MOUSELEAVE, pt, wParam, lParam);
        m_pEventHover = hover;
        if (hover != nullptr) SendEventToControl(hover, UIEVENT_MOUSEENTER, pt, wParam, lParam);
      }
      if (m_pEventClick != nullptr)
        SendEventToControl(m_pEventClick, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      else if (m_pEventHover != nullptr)
        SendEventToControl(m_pEventHover, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CControlUI* c = FindControl(pt);
      if (c == nullptr || c->GetManager() != this) break;
      m_pEventClick = c;
      c->SetFocus();
      SetCapture();
      SendEventToControl(c, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam);
      break;
    }
    case WM_LBUTTONUP: {
      if (m_pEventClick == nullptr) break;
      ReleaseCapture();
      CControlUI* c = m_pEventClick;
      m_pEventClick = nullptr;
      SendEventToControl(c, UIEVENT_BUTTONUP, pt, wParam, lParam);
      break;
    }
    case WM_RBUTTONDOWN: {
      CControlUI* c = FindControl(pt);
      if (c == nullptr || c->GetManager() != this) break;
      c->SetFocus();
      SendEventToControl(c, UIEVENT_RBUTTONDOWN, pt, wParam, lParam);
      m_pEventKey = c;
      break;
    }
    case WM_RBUTTONUP: {
      CControlUI* c = FindControl(pt);
      if (c == nullptr) break;
      SendEventToControl(c, UIEVENT_RBUTTONUP, pt, wParam, lParam);
      if (c == FindControl(pt)) SendEventToControl(c, UIEVENT_CONTEXTMENU, pt, wParam, lParam);
      break;
    }
    case WM_MOUSEWHEEL: {
      CControlUI* c = FindControl(pt);
      if (c != nullptr) SendEventToControl(c, UIEVENT_SCROLLWHEEL, pt, wParam, lParam);
      break;
    }
    default:
      break;
  }
}

void CPaintManagerUI::HandleKey(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_pFocus == nullptr) return;
  int type = uMsg == WM_CHAR ? UIEVENT_CHAR : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_KEYDOWN;
  if (uMsg == WM_SYSKEYDOWN) type = UIEVENT_SYSKEY;
  SendEventToControl(m_pFocus, type, m_ptLastMousePos, wParam, lParam, static_cast<TCHAR>(wParam));
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (m_hWndPaint == nullptr) return false;
  if (PreMessageHandler(uMsg, wParam, lParam, lRes)) return true;
  std::vector<IMessageFilterUI*> filters = m_aMessageFilters;
  for (IMessageFilterUI* f : filters) {
    bool bHandled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = r;
      return true;
    }
  }
  switch (uMsg) {
    case UIMSG_WINDOWINIT:
      FireWindowInit();
      lRes = 0;
      return true;
    case UIMSG_CLEANUP:
      ProcessDelayedCleanup();
      lRes = 0;
      return true;
    case WM_CLOSE: {
      if (m_pEventHover != nullptr) SendEventToControl(m_pEventHover, UIEVENT_MOUSELEAVE, m_ptLastMousePos);
      if (m_pEventClick != nullptr) {
        CControlUI* c = m_pEventClick;
        m_pEventClick = nullptr;
        SendEventToControl(c, UIEVENT_BUTTONUP, POINT{-1, -1});
      }
      SetFocus(nullptr);
      break;
    }
    case WM_ERASEBKGND:
      lRes = 1;
      return true;
    case WM_PAINT: {
      UpdateLayout();
      // Only what was invalidated is painted, as the system's update region has it; what the paint itself
      // invalidates is validated with it (BeginPaint after), as before.
      RECT update = {0, 0, 0, 0};
      if (::GetUpdateRect(m_hWndPaint, &update, FALSE))
        Paint(update);
      else
        Paint();
      PAINTSTRUCT ps = {};
      ::BeginPaint(m_hWndPaint, &ps);
      ::EndPaint(m_hWndPaint, &ps);
      lRes = 0;
      return true;
    }
    case WM_SIZE: {
      if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
      m_bUpdateNeeded = true;
      UpdateLayout();
      if (m_bWindowInitSent && m_pRoot != nullptr) SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWSIZE);
      break;
    }
    case WM_TIMER: {
      for (const TimerInfo& t : m_aTimers) {
        if (t.uWinTimer != wParam) continue;
        CControlUI* sender = t.pSender;
        UINT id = t.nLocalID;
        TEventUI event;
        event.Type = UIEVENT_TIMER;
        event.pSender = sender;
        event.dwTimestamp = ::GetTickCount();
        event.ptMouse = m_ptLastMousePos;
        event.wParam = id;
        event.lParam = lParam;
        sender->Event(event);
        lRes = 0;
        return true;
      }
      break;
    }
    case WM_MOUSELEAVE: {
      // The pointer left the window: the control under it hears so.
      if (m_pEventHover != nullptr) {
        CControlUI* hover = m_pEventHover;
        m_pEventHover = nullptr;
        SendEventToControl(hover, UIEVENT_MOUSELEAVE, m_ptLastMousePos, wParam, lParam);
      }
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      HandleMouse(uMsg, wParam, lParam);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
      HandleKey(uMsg, wParam, lParam);
      break;
    default:
      break;
  }
  return false;
}

void CPaintManagerUI::Paint() {
  if (m_pRoot == nullptr) {
    m_record.Clear();
    return;
  }
  UpdateLayout();
  Paint(m_pRoot->GetPos());
}

void CPaintManagerUI::Paint(const RECT& area) {
  m_record.Clear();
  if (m_pRoot == nullptr) return;
  UpdateLayout();
  HDC dc = GetPaintDC();
  m_pRoot->Paint(dc, area, nullptr);
  std::vector<CControlUI*> post = m_aPostPaintControls;
  for (CControlUI* c : post) c->DoPostPaint(dc, area);
  m_pPainting = nullptr;
}

}  // namespace DuiLib
