#include "UIDlgBuilder.h"

#include <pugixml.hpp>

#include <cstring>
#include <strings.h>

#include <cwchar>
#include <exception>
#include <functional>
#include <mutex>

#include "UIColorPalette.h"
#include "UICombo.h"
#include "UIContainer.h"
#include "UIEdit.h"
#include "UIList.h"
#include "UIManager.h"
#include "UIMenu.h"
#include "UIProgress.h"
#include "UIResourceManager.h"
#include "UIUtil.h"
#include "plat/caught_error.h"

namespace DuiLib {

// ---- CControlFactory

namespace {
std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}
}  // namespace

CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory factory;
  return &factory;
}

void CControlFactory::RegistControl(CDuiString strClassName, CreateClass pFunc) {
  std::lock_guard<std::mutex> lock(FactoryLock());
  m_mapControl[CDuiString(util::ToLower(strClassName.GetData()).c_str())] = pFunc;
}

CControlUI* CControlFactory::CreateControl(CDuiString strClassName) {
  CreateClass create = nullptr;
  {
    std::lock_guard<std::mutex> lock(FactoryLock());
    auto it = m_mapControl.find(CDuiString(util::ToLower(strClassName.GetData()).c_str()));
    if (it != m_mapControl.end()) create = it->second;
  }
  return create == nullptr ? nullptr : create();
}

bool CControlFactory::IsRegistered(CDuiString strClassName) const {
  std::lock_guard<std::mutex> lock(FactoryLock());
  return m_mapControl.count(CDuiString(util::ToLower(strClassName.GetData()).c_str())) != 0;
}

// ---- CDialogBuilder

struct CDialogBuilder::Doc {
  pugi::xml_document doc;
  bool loaded = false;
};

namespace {

CDuiString W(const char* s) { return CDuiString(util::Utf8ToWide(s == nullptr ? "" : s).c_str()); }

bool IsTag(const pugi::xml_node& node, const char* tag) { return strcasecmp(node.name(), tag) == 0; }

using Maker = std::function<CControlUI*()>;

const std::map<std::wstring, Maker>& BuiltinClasses() {
  static const std::map<std::wstring, Maker> classes = {
      {L"control", [] { return new CControlUI; }},
      {L"container", [] { return new CContainerUI; }},
      {L"verticallayout", [] { return new CVerticalLayoutUI; }},
      {L"horizontallayout", [] { return new CHorizontalLayoutUI; }},
      {L"tablayout", [] { return new CTabLayoutUI; }},
      {L"label", [] { return new CLabelUI; }},
      {L"text", [] { return new CLabelUI; }},
      {L"button", [] { return new CButtonUI; }},
      {L"option", [] { return new COptionUI; }},
      {L"checkbox", [] { return new CCheckBoxUI; }},
      {L"edit", [] { return new CEditUI; }},
      {L"richedit", [] { return new CRichEditUI; }},
      {L"combo", [] { return new CComboUI; }},
      {L"list", [] { return new CListUI; }},
      {L"listex", [] { return new CListExUI; }},
      {L"listheader", [] { return new CListHeaderUI; }},
      {L"listheaderitem", [] { return new CListHeaderItemUI; }},
      {L"listelement", [] { return new CListElementUI; }},
      {L"listlabelelement", [] { return new CListLabelElementUI; }},
      {L"listtextelement", [] { return new CListTextElementUI; }},
      {L"listcontainerelement", [] { return new CListContainerElementUI; }},
      {L"slider", [] { return new CSliderUI; }},
      {L"progress", [] { return new CProgressUI; }},
      {L"colorpalette", [] { return new CColorPaletteUI; }},
      {L"menu", [] { return new CMenuUI; }},
      {L"menuelement", [] { return new CMenuElementUI; }},
  };
  return classes;
}

bool IsResourceTag(const pugi::xml_node& node) {
  return IsTag(node, "Image") || IsTag(node, "Font") || IsTag(node, "Default") || IsTag(node, "Style") ||
         IsTag(node, "MultiLanguage") || IsTag(node, "Attribute");
}

void ApplyWindowNode(const pugi::xml_node& root, CPaintManagerUI* pm) {
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    CDuiString name = W(a.name());
    CDuiString value = W(a.value());
    if (name == L"size") {
      // A layout nested into a window's layout does not resize that window.
      SIZE sz = attr::ParseSize(value);
      SIZE current = pm->GetInitSize();
      if (current.cx == 0 && current.cy == 0) pm->SetInitSize(sz.cx, sz.cy);
    } else if (name == L"sizebox") {
      RECT rc = attr::ParseRect(value);
      pm->SetSizeBox(rc);
    } else if (name == L"caption") {
      RECT rc = attr::ParseRect(value);
      pm->SetCaptionRect(rc);
    } else if (name == L"roundcorner") {
      SIZE sz = attr::ParseSize(value);
      pm->SetRoundCorner(sz.cx, sz.cy);
    } else if (name == L"mininfo") {
      SIZE sz = attr::ParseSize(value);
      pm->SetMinInfo(sz.cx, sz.cy);
    } else if (name == L"maxinfo") {
      SIZE sz = attr::ParseSize(value);
      pm->SetMaxInfo(sz.cx, sz.cy);
    } else if (name == L"layered") {
      pm->SetLayered(attr::ParseBool(value));
    } else if (name == L"disabledfontcolor") {
      pm->SetDefaultDisabledColor(attr::ParseColor(value));
    } else if (name == L"defaultfontcolor") {
      pm->SetDefaultFontColor(attr::ParseColor(value));
    } else if (name == L"linkfontcolor") {
      pm->SetDefaultLinkFontColor(attr::ParseColor(value));
    } else if (name == L"selectedcolor") {
      pm->SetDefaultSelectedBkColor(attr::ParseColor(value));
    } else {
      pm->AddWindowCustomAttribute(name, value);
    }
  }
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    bool shared = node.attribute("shared").as_bool();
    if (IsTag(node, "Font")) {
      CDuiString name = W(node.attribute("name").as_string());
      int size = node.attribute("size").as_int(12);
      bool bold = node.attribute("bold").as_bool();
      bool underline = node.attribute("underline").as_bool();
      bool italic = node.attribute("italic").as_bool();
      if (!node.attribute("id").empty())
        pm->AddFont(node.attribute("id").as_int(), name, size, bold, underline, italic, shared);
      if (node.attribute("default").as_bool()) pm->SetDefaultFont(name, size, bold, underline, italic, shared);
    } else if (IsTag(node, "Image")) {
      CDuiString name = W(node.attribute("name").as_string());
      CDuiString type = W(node.attribute("restype").as_string());
      pm->AddImage(name, type.IsEmpty() ? nullptr : type.GetData(), attr::ParseColor(W(node.attribute("mask").as_string())),
                   false, shared);
    } else if (IsTag(node, "Default")) {
      pm->AddDefaultAttributeList(W(node.attribute("name").as_string()), W(node.attribute("value").as_string()), shared);
    } else if (IsTag(node, "Style")) {
      pm->AddStyle(W(node.attribute("name").as_string()), W(node.attribute("value").as_string()), shared);
    }
  }
}

}  // namespace

CDialogBuilder::CDialogBuilder() : m_pDoc(new Doc) {}
CDialogBuilder::~CDialogBuilder() { delete m_pDoc; }

LPCTSTR CDialogBuilder::GetLastErrorMessage() const { return m_sError; }
LPCTSTR CDialogBuilder::GetLastErrorLocation() const { return L""; }

CControlUI* CDialogBuilder::CreateBuiltinControl(LPCTSTR pstrClass) {
  const auto& classes = BuiltinClasses();
  auto it = classes.find(util::ToLower(pstrClass));
  return it == classes.end() ? nullptr : it->second();
}

bool CDialogBuilder::LoadXml(STRINGorID xml, LPCTSTR /*type*/) try {
  m_pDoc->loaded = false;
  m_sError.Empty();
  if (IS_INTRESOURCE(xml.m_lpstr) || xml.m_lpstr == nullptr) {
    m_sError = L"layouts are named by file or resource name";
    return false;
  }
  const wchar_t* p = xml.m_lpstr;
  while (*p == L' ' || *p == L'\r' || *p == L'\n' || *p == L'\t') ++p;
  pugi::xml_parse_result result;
  if (*p == L'<') {
    result = m_pDoc->doc.load_string(util::WideToUtf8(xml.m_lpstr).c_str());
  } else {
    LPCTSTR mapped = CResourceManager::GetInstance()->GetXmlPath(xml.m_lpstr);
    std::string path = CPaintManagerUI::ResolveSkinPath(mapped != nullptr ? mapped : xml.m_lpstr);
    if (util::IsReadableFile(path)) result = m_pDoc->doc.load_file(path.c_str());
    else result.status = pugi::status_file_not_found;
  }
  if (!result) {
    m_sError = result.status == pugi::status_file_not_found ? CDuiString(L"no layout file that can be read")
                                                            : W(result.description());
    CDuiString line = L"layout not loaded: ";
    line += xml.m_lpstr;
    line += L": ";
    line += m_sError;
    OutputDebugStringW(line);
    return false;
  }
  m_pDoc->loaded = true;
  return true;
} catch (const std::exception&) {
  m_pDoc->loaded = false;
  m_sError = L"the layout could not be loaded";
  plat::CaughtError("CDialogBuilder::LoadXml");
  return false;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  m_pstrtype = type;
  if (!LoadXml(xml, type)) return nullptr;
  return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  m_pCallback = pCallback;
  if (!m_pDoc->loaded) return nullptr;
  pugi::xml_node root = m_pDoc->doc.document_element();
  if (!root) return nullptr;
  if (IsTag(root, "Window")) {
    if (pManager != nullptr) ApplyWindowNode(root, pManager);
    CControlUI* last = nullptr;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_element || IsResourceTag(node)) continue;
      CControlUI* c = Parse(node, pParent, pManager);
      if (c != nullptr) last = c;
    }
    return last;
  }
  return Parse(root, pParent, pManager);
}

CControlUI* CDialogBuilder::CreateForTag(LPCTSTR pstrClass, CPaintManagerUI* /*pManager*/) {
  CControlUI* c = CreateBuiltinControl(pstrClass);
  if (c == nullptr && m_pCallback != nullptr) c = m_pCallback->CreateControl(pstrClass);
  if (c == nullptr) {
    CControlFactory* factory = CControlFactory::GetInstance();
    c = factory->CreateControl(pstrClass);
    if (c == nullptr) c = factory->CreateControl(CDuiString(L"C") + pstrClass + L"UI");
    if (c == nullptr) c = factory->CreateControl(CDuiString(L"C") + pstrClass);
  }
  return c;
}

CControlUI* CDialogBuilder::Parse(const pugi::xml_node& node, CControlUI* pParent, CPaintManagerUI* pManager) {
  if (IsTag(node, "Include")) {
    CDuiString source = W(node.attribute("source").as_string());
    int count = node.attribute("count").as_int(1);
    CControlUI* last = nullptr;
    for (int i = 0; i < count; ++i) {
      CDialogBuilder nested;
      CControlUI* c = nested.Create(source.GetData(), m_pstrtype, m_pCallback, pManager, pParent);
      if (c != nullptr) last = c;
    }
    return last;
  }
  CDuiString tag = W(node.name());
  CControlUI* control = CreateForTag(tag, pManager);
  if (control == nullptr) {
    CDuiString line = L"layout tag without a control class: ";
    line += tag;
    OutputDebugStringW(line);
    return nullptr;
  }
  // Children first, then this control joins its parent and takes its attributes.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || IsResourceTag(child)) continue;
    Parse(child, control, pManager);
  }
  if (pParent != nullptr) {
    IContainerUI* container = static_cast<IContainerUI*>(pParent->GetInterface(DUI_CTR_ICONTAINER));
    if (container == nullptr || !container->Add(control)) {
      delete control;
      return nullptr;
    }
  }
  if (pManager != nullptr && control->GetManager() == nullptr)
    control->SetManager(pManager, control->GetParent(), false);
  LPCTSTR defaults = pManager != nullptr ? pManager->GetDefaultAttributeList(tag)
                                         : CPaintManagerUI::GetSharedDefaultAttributeList(tag);
  if (defaults != nullptr) control->ApplyAttributeList(defaults);
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    control->SetAttribute(W(a.name()), W(a.value()));
  return control;
}

}  // namespace DuiLib
