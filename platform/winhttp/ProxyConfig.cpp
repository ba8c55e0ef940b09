// The current user's proxy configuration, kept in the registry where Internet Explorer keeps it, and
// automatic proxy discovery, which this machine cannot do.
#include <cwchar>
#include <string>

#include "../include/plat/registry_value.h"
#include "WinHttpInternal.h"

namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

LPWSTR GlobalCopy(const std::wstring& text) {
  auto* copy = reinterpret_cast<LPWSTR>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

BOOL WINAPI WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  if (!config) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *config = {};
  std::wstring script, proxy, bypass;
  if (plat::ReadRegistryText(kInternetSettings, L"AutoConfigURL", script) && !script.empty())
    config->lpszAutoConfigUrl = GlobalCopy(script);
  DWORD enabled = 0;
  if (plat::ReadRegistryDword(kInternetSettings, L"ProxyEnable", enabled) && enabled &&
      plat::ReadRegistryText(kInternetSettings, L"ProxyServer", proxy) && !proxy.empty()) {
    config->lpszProxy = GlobalCopy(proxy);
    if (plat::ReadRegistryText(kInternetSettings, L"ProxyOverride", bypass) && !bypass.empty())
      config->lpszProxyBypass = GlobalCopy(bypass);
  }
  return TRUE;
}

BOOL WINAPI WinHttpGetProxyForUrl(HINTERNET, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options, WINHTTP_PROXY_INFO* info) {
  if (!url || !options || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::winhttp::LogNotice("WinHttpGetProxyForUrl: proxy scripts and proxy auto-detection are not available here");
  SetLastError(ERROR_WINHTTP_AUTODETECTION_FAILED);
  return FALSE;
}
