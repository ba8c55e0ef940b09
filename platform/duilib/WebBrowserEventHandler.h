// The queries that a hosted browser control puts to its host window, in the shapes of the system's
// document-host interface. No browser control is hosted here: a window that derives from the handler
// answers the queries, and a query it leaves to these defaults gives the browser its own behaviour.
#pragma once
#include <windows.h>

struct IUnknown;
struct IDispatch;

// The host's settings for the browser's document (the system's DOCHOSTUIINFO).
struct DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  LPWSTR pchHostCss;
  LPWSTR pchHostNS;
};

// The flags of DOCHOSTUIINFO that the program uses.
enum DOCHOSTUIFLAG : DWORD {
  DOCHOSTUIFLAG_NO3DBORDER = 0x00000004,
  DOCHOSTUIFLAG_SCROLL_NO = 0x00000008,
  DOCHOSTUIFLAG_NO3DOUTERBORDER = 0x00200000,
};

namespace DuiLib {

class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  // The browser is about to show its context menu at the point (screen coordinates): S_OK when the host
  // showed a menu of its own, S_FALSE or E_NOTIMPL when the browser shows its menu.
  virtual HRESULT ShowContextMenu(DWORD /*dwID*/, POINT* /*pptPosition*/, IUnknown* /*pcmdtReserved*/,
                                  IDispatch* /*pdispReserved*/) {
    return E_NOTIMPL;
  }
  // The host's flags for the document; S_OK when it filled them in.
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* /*pInfo*/) { return E_NOTIMPL; }
};

}  // namespace DuiLib
