// CDialogBuilder builds a control tree from a layout (XML text, a layout file under the resource path,
// or a resource named in "res.xml"); CControlFactory creates controls by registered class name.
#pragma once
#include <map>

#include "UIControl.h"

namespace pugi {
class xml_node;
}

namespace DuiLib {

typedef CControlUI* (*CreateClass)();

class CControlFactory {
 public:
  static CControlFactory* GetInstance();
  // Names are compared without case.
  void RegistControl(CDuiString strClassName, CreateClass pFunc);
  CControlUI* CreateControl(CDuiString strClassName);
  bool IsRegistered(CDuiString strClassName) const;

 private:
  std::map<CDuiString, CreateClass> m_mapControl;  // keys in lower case
};

class CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();

  // Tags resolve to the library's classes, then the callback, then the factory (all without case).
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);
  // The parse error of the last Create, if any.
  LPCTSTR GetLastErrorMessage() const;
  LPCTSTR GetLastErrorLocation() const;

  // The library's own class for a tag, or nullptr.
  static CControlUI* CreateBuiltinControl(LPCTSTR pstrClass);

 private:
  bool LoadXml(STRINGorID xml, LPCTSTR type);
  CControlUI* Parse(const pugi::xml_node& root, CControlUI* pParent, CPaintManagerUI* pManager);
  CControlUI* CreateForTag(LPCTSTR pstrClass, CPaintManagerUI* pManager);

  struct Doc;
  Doc* m_pDoc = nullptr;
  IDialogBuilderCallback* m_pCallback = nullptr;
  LPCTSTR m_pstrtype = nullptr;
  CDuiString m_sError;
};

}  // namespace DuiLib
