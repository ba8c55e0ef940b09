#include "UIResourceManager.h"

#include <pugixml.hpp>

#include <strings.h>

#include <cwchar>
#include <exception>
#include <mutex>

#include "UIManager.h"
#include "UIUtil.h"
#include "plat/caught_error.h"

namespace DuiLib {

namespace {

bool LoadDocument(pugi::xml_document& doc, LPCTSTR xml) {
  if (xml == nullptr || *xml == 0) return false;
  const wchar_t* p = xml;
  while (*p == L' ' || *p == L'\r' || *p == L'\n' || *p == L'\t') ++p;
  if (*p == L'<') return static_cast<bool>(doc.load_string(util::WideToUtf8(xml).c_str()));
  const std::string path = CPaintManagerUI::ResolveSkinPath(xml);
  return util::IsReadableFile(path) && static_cast<bool>(doc.load_file(path.c_str()));
}

CDuiString Attr(const pugi::xml_node& node, const char* name) {
  return CDuiString(util::Utf8ToWide(node.attribute(name).as_string()).c_str());
}

bool IsTag(const pugi::xml_node& node, const char* tag) { return strcasecmp(node.name(), tag) == 0; }

}  // namespace

namespace {
// Windows may live on several threads; the tables are read and written under this lock. It is taken
// before the paint manager's shared lock wherever both are held (loading styles and fonts).
std::recursive_mutex& TablesLock() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

CResourceManager* CResourceManager::GetInstance() {
  static CResourceManager instance;
  return &instance;
}

void CResourceManager::Release() {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  ResetResourceMap();
  ResetTextMap();
  m_pQuerypInterface = nullptr;
  m_sLanguage.Empty();
  TextsChanged();
}

bool CResourceManager::LoadResource(STRINGorID xml, LPCTSTR /*type*/) try {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  if (IS_INTRESOURCE(xml.m_lpstr)) return false;
  pugi::xml_document doc;
  if (!LoadDocument(doc, xml.m_lpstr)) return false;
  pugi::xml_node root = doc.document_element();
  if (!root.attribute("resourcetext").empty()) m_bDefaultResourceText = root.attribute("resourcetext").as_bool();
  CPaintManagerUI shared;
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (IsTag(node, "Font")) {
      CDuiString name = Attr(node, "name");
      int size = node.attribute("size").as_int(12);
      bool bold = node.attribute("bold").as_bool();
      bool underline = node.attribute("underline").as_bool();
      bool italic = node.attribute("italic").as_bool();
      if (!node.attribute("id").empty())
        shared.AddFont(node.attribute("id").as_int(), name, size, bold, underline, italic, true);
      if (node.attribute("default").as_bool()) shared.SetDefaultFont(name, size, bold, underline, italic, true);
    } else if (IsTag(node, "Default")) {
      shared.AddDefaultAttributeList(Attr(node, "name"), Attr(node, "value"), true);
    } else if (IsTag(node, "Style")) {
      shared.AddStyle(Attr(node, "name"), Attr(node, "value"), true);
    } else if (IsTag(node, "Xml") || IsTag(node, "Layout")) {
      m_mXmlHashMap[Attr(node, "name")] = Attr(node, "path");
    } else if (IsTag(node, "Image")) {
      m_mImageHashMap[Attr(node, "name")] = Attr(node, "path");
    }
  }
  return true;
} catch (const std::exception&) {
  plat::CaughtError("CResourceManager::LoadResource");
  return false;
}

void CResourceManager::ResetResourceMap() {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  m_mImageHashMap.clear();
  m_mXmlHashMap.clear();
}

LPCTSTR CResourceManager::GetImagePath(LPCTSTR lpstrId) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  auto it = m_mImageHashMap.find(CDuiString(lpstrId));
  return it == m_mImageHashMap.end() ? nullptr : static_cast<LPCTSTR>(it->second);
}

CDuiString CResourceManager::FindImagePath(LPCTSTR lpstrId) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  auto it = m_mImageHashMap.find(CDuiString(lpstrId));
  return it == m_mImageHashMap.end() ? CDuiString() : it->second;
}

LPCTSTR CResourceManager::GetXmlPath(LPCTSTR lpstrId) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  auto it = m_mXmlHashMap.find(CDuiString(lpstrId));
  return it == m_mXmlHashMap.end() ? nullptr : static_cast<LPCTSTR>(it->second);
}

void CResourceManager::SetLanguage(LPCTSTR pstrLanguage) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  m_sLanguage = pstrLanguage == nullptr ? L"" : pstrLanguage;
}

LPCTSTR CResourceManager::GetLanguage() { return m_sLanguage; }

bool CResourceManager::LoadLanguage(LPCTSTR pstrXml) try {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  ResetTextMap();
  pugi::xml_document doc;
  if (!LoadDocument(doc, pstrXml)) return false;
  pugi::xml_node root = doc.document_element();
  if (m_sLanguage.IsEmpty() && !root.attribute("name").empty()) m_sLanguage = Attr(root, "name");
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element || !IsTag(node, "Text")) continue;
    CDuiString key = Attr(node, "key");
    if (key.IsEmpty()) continue;
    CDuiString value = node.attribute("value").empty() ? CDuiString(util::Utf8ToWide(node.text().as_string()).c_str())
                                                       : Attr(node, "value");
    value.Replace(L"\\n", L"\n");
    m_mTextResourceHashMap[key] = value;
  }
  TextsChanged();
  return true;
} catch (const std::exception&) {
  plat::CaughtError("CResourceManager::LoadLanguage");
  return false;
}

LPCTSTR CResourceManager::GetText(LPCTSTR lpstrId, LPCTSTR lpstrType) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  if (lpstrId == nullptr || *lpstrId == 0) return lpstrId == nullptr ? L"" : lpstrId;
  auto it = m_mTextResourceHashMap.find(CDuiString(lpstrId));
  if (it != m_mTextResourceHashMap.end()) return it->second;
  auto q = m_mQueriedText.find(CDuiString(lpstrId));
  if (q != m_mQueriedText.end()) return q->second;
  if (m_pQuerypInterface != nullptr) {
    LPCTSTR text = m_pQuerypInterface->QueryControlText(lpstrId, lpstrType);
    if (text != nullptr) {
      m_mQueriedText[CDuiString(lpstrId)] = text;
      return m_mQueriedText[CDuiString(lpstrId)];
    }
  }
  return lpstrId;
}

bool CResourceManager::HasText(LPCTSTR lpstrId) const {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  return m_mTextResourceHashMap.count(CDuiString(lpstrId)) != 0;
}

namespace {
bool InvalidateResourceText(CControlUI* pControl, LPVOID) {
  if (pControl->IsResourceText()) pControl->NeedUpdate();
  return false;
}
}  // namespace

// Texts are looked up on every read; what changes with the language is what the windows show.
void CResourceManager::ReloadText() {
  {
    std::lock_guard<std::recursive_mutex> lock(TablesLock());
    m_mQueriedText.clear();
    TextsChanged();
  }
  for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
    CControlUI* root = pm->GetRoot();
    if (root == nullptr) continue;
    root->FindControl(InvalidateResourceText, nullptr, UIFIND_ALL);
    pm->NeedUpdate();
    pm->Invalidate();
  }
}

void CResourceManager::ResetTextMap() {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  m_mTextResourceHashMap.clear();
  m_mQueriedText.clear();
  TextsChanged();
}

void CResourceManager::AddText(LPCTSTR lpstrId, LPCTSTR lpstrText) {
  std::lock_guard<std::recursive_mutex> lock(TablesLock());
  m_mTextResourceHashMap[CDuiString(lpstrId)] = lpstrText;
  TextsChanged();
}

}  // namespace DuiLib
