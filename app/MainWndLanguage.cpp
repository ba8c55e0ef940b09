// CMainWnd: the language of the window, its fonts and its scale. The languages are the entries of the
// shipped "Language.config" (their order is the language index used everywhere); the registry keeps the
// "Language_ID" of the language last applied. The scale follows the size of the window's monitor.
#include <cwchar>
#include <string>

#include "DebugLog.h"
#include "JsonFile.h"
#include "KeySetControlUI.h"
#include "LanguageList.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr LPCWSTR kProductKey = L"KORVA-R512Zedar";
constexpr LPCWSTR kLanguageValue = L"LANGUAGE";
constexpr DWORD kUnsetLanguageId = 520;  // looked up when the key holds no language
constexpr LPCWSTR kFontFace = L"MiSans Normal";
constexpr int kDefaultFontSize = 13;

std::wstring SettingsKey() {
  WCHAR key[128];
  swprintf(key, 128, L"SOFTWARE\\%ls", kProductKey);
  return key;
}

struct LanguageEntry {
  std::wstring name;
  std::wstring file;
  int id = 0;
  bool found = false;
};

std::wstring TextOf(const Json::Value& entry, const char* key) {
  const Json::Value& v = entry.isObject() ? entry[key] : Json::Value::nullSingleton();
  return v.isString() ? Utf8ToWide(v.asString()) : std::wstring();
}

int IdOf(const Json::Value& entry) {
  const Json::Value& v = entry.isObject() ? entry["Language_ID"] : Json::Value::nullSingleton();
  return v.isInt() ? v.asInt() : 0;
}

LanguageEntry EntryAt(const Json::Value& list, int index) {
  LanguageEntry entry;
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= list.size()) return entry;
  const Json::Value& item = list[static_cast<Json::ArrayIndex>(index)];
  if (!item.isObject() || !item["Language_ID"].isInt()) return entry;
  entry.name = TextOf(item, "Language_name");
  entry.file = TextOf(item, "Language_file");
  entry.id = IdOf(item);
  entry.found = true;
  return entry;
}

struct FontRow {
  int id;
  int size;
  bool bold;
  bool underline;
};

// Fonts 1 to 11, 50 and 51 after font 0 and the default font, all of one face and shared.
constexpr FontRow kFonts[] = {
    {1, 14, false, true}, {2, 18, false, false}, {3, 30, false, false},  {4, 16, false, false},
    {5, 20, false, false}, {6, 22, false, false}, {7, 14, false, false},  {8, 12, false, false},
    {9, 11, false, false}, {10, 10, false, false}, {11, 28, false, false}, {50, 14, true, false},
    {51, 16, true, false},
};

}  // namespace

int CMainWnd::LoadLanguageSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD languageId = kUnsetLanguageId;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  // Only a whole DWORD counts; a value of another type or size is as good as none.
  if (RegQueryValueExW(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof(value))
    languageId = value;
  RegCloseKey(key);

  const Json::Value list = ReadLanguageList();
  for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    if (list[i].isObject() && list[i]["Language_ID"].isInt() && static_cast<DWORD>(IdOf(list[i])) == languageId)
      return static_cast<int>(i);
  return 0;
}

void CMainWnd::SaveLanguageSetting(DWORD languageId) {
  HKEY key = nullptr;
  // The key belongs to the installation: it is written when it exists, never created here.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (RegSetValueExW(key, kLanguageValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&languageId),
                     sizeof(languageId)) == ERROR_SUCCESS)
    DebugLog(L"写成功！");
  else
    DebugLog(L"the language setting could not be written");
  RegCloseKey(key);
}

void CMainWnd::ApplyLanguage(int index) {
  if (index == m_LanguageIndex) return;
  RebuildFonts(kFontFace);
  m_LanguageIndex = index;

  const LanguageEntry entry = EntryAt(ReadLanguageList(), index);
  if (!entry.found) DebugLog(L"language " + std::to_wstring(index) + L" is not in Language.config");
  CResourceManager* resources = CResourceManager::GetInstance();
  resources->SetLanguage(entry.name.c_str());
  // A language file of the skin folder, named as a plain file.
  if (!entry.file.empty() && !IsBareFileName(entry.file.c_str()))
    DebugLog(L"the language file is not a file of the skin: " + entry.file);
  else if (!entry.file.empty() && !resources->LoadLanguage(entry.file.c_str()))
    DebugLog(L"the language file could not be loaded: " + entry.file);
  resources->ReloadText();
  // Only a language that exists is remembered.
  if (entry.found) SaveLanguageSetting(static_cast<DWORD>(entry.id));

  // Texts the pages compose from a language text and a value are shown again in the new language.
  for (CMoraventUSBDevice* page : AllPages()) page->RefreshControls();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  for (HWND child : {m_SettingsWnd, m_AboutWnd, m_AudioStyleWnd})
    if (child != nullptr) ::SendMessageW(child, WM_LANGUAGE_CHANGED, 0, 0);
  if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
  m_pm.NeedUpdate();
}

void CMainWnd::RefreshLanguageTexts() {
  for (const DevicePageList* pages : {&m_MousePages, &m_KeyboardPages}) {
    for (CMoraventUSBDevice* page : *pages) {
      page->RefreshKeyTooltips();
      if (CKeySetControlUI* keys = page->GetKeySetControl()) keys->RefreshLanguageTexts();
    }
  }
}

void CMainWnd::RebuildFonts(LPCWSTR face) {
  m_pm.RemoveAllFonts(true);
  m_pm.RemoveAllFonts(false);
  m_pm.AddFont(0, face, 15, false, false, false, true);
  m_pm.SetDefaultFont(face, kDefaultFontSize, false, false, false, true);
  for (const FontRow& font : kFonts) m_pm.AddFont(font.id, face, font.size, font.bold, font.underline, false, true);
}

void CMainWnd::ApplyWindowDpi() {
  // The window ends as the user left it: a display change must not hide a minimised window, which
  // then only the tray would bring back, nor shrink a maximised one.
  const bool visible = ::IsWindowVisible(m_hWnd) != FALSE;
  const bool minimised = visible && ::IsIconic(m_hWnd);
  const bool maximised = visible && !minimised && ::IsZoomed(m_hWnd);
  const bool shown = visible && !minimised;
  if (!shown) ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const LONG width = monitor.rcMonitor.right - monitor.rcMonitor.left;
    const LONG height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    m_Dpi = width > 1500 && height > 960 ? 144 : 96;
  } else {
    DebugLog(L"the monitor of the window is not known; the scale stays " + std::to_wstring(m_Dpi));
  }
  // Laid out at the design size first, then scaled.
  CPaintManagerUI::SetAllDPI(96);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 1000, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CPaintManagerUI::SetAllDPI(m_Dpi);
  CenterWindow();
  if (minimised) ::ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
  else if (maximised) ::ShowWindow(m_hWnd, SW_MAXIMIZE);
  else ::ShowWindow(m_hWnd, shown ? SW_SHOW : SW_HIDE);
}
