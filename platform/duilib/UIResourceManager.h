// CResourceManager: the skin's resource list ("res.xml": fonts, default attributes, styles, named
// layouts and images) and the languages (key-to-text tables of our own language files).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>

#include "UIDefine.h"

namespace DuiLib {

class CResourceManager {
 public:
  static CResourceManager* GetInstance();
  void Release();

  // Loads "res.xml" (a file under the resource path, or XML text). Fonts, default attributes and
  // styles become shared ones of every window.
  bool LoadResource(STRINGorID xml, LPCTSTR type = nullptr);
  void ResetResourceMap();
  LPCTSTR GetImagePath(LPCTSTR lpstrId);
  // The file of a listed image name as a copy (empty when not listed): safe while other threads
  // load resources.
  CDuiString FindImagePath(LPCTSTR lpstrId);
  LPCTSTR GetXmlPath(LPCTSTR lpstrId);
  bool IsDefaultResourceText() const { return m_bDefaultResourceText; }
  void SetDefaultResourceText(bool bOn) { m_bDefaultResourceText = bOn; }

  // Languages. A language file is XML: <Language name="..."><Text key="..." value="..."/>...</Language>.
  void SetLanguage(LPCTSTR pstrLanguage);
  LPCTSTR GetLanguage();
  bool LoadLanguage(LPCTSTR pstrXml);
  // The current language's text of a key; the query interface's answer when the language has none;
  // else the key itself.
  LPCTSTR GetText(LPCTSTR lpstrId, LPCTSTR lpstrType = nullptr);
  bool HasText(LPCTSTR lpstrId) const;
  void ReloadText();
  void ResetTextMap();
  void SetTextQueryInterface(IQueryControlText* pInterface) {
    m_pQuerypInterface = pInterface;
    TextsChanged();
  }
  void AddText(LPCTSTR lpstrId, LPCTSTR lpstrText);
  // Counts the changes of the text tables, so that a control may keep the text it resolved until the
  // next one (never 0).
  uint64_t TextGeneration() const { return m_textGeneration.load(); }

 private:
  CResourceManager() = default;
  std::map<CDuiString, CDuiString> m_mImageHashMap;
  std::map<CDuiString, CDuiString> m_mXmlHashMap;
  std::map<CDuiString, CDuiString> m_mTextResourceHashMap;
  std::map<CDuiString, CDuiString> m_mQueriedText;
  CDuiString m_sLanguage;
  void TextsChanged() { ++m_textGeneration; }

  IQueryControlText* m_pQuerypInterface = nullptr;
  bool m_bDefaultResourceText = false;
  std::atomic<uint64_t> m_textGeneration{1};
};

}  // namespace DuiLib
