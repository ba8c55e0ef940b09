// The resources of the program's module: what the resource compiler would link into a Windows
// executable (custom data such as "BIN" 144, string tables), registered by the program at start-up
// and found by FindResourceW, LoadResource, SizeofResource and LoadStringW (platform/mfc).
#pragma once
#include <string>
#include <vector>

#include "../windows.h"

namespace plat {

// type: a name (L"BIN") or MAKEINTRESOURCEW(n); id: the resource number. Replaces an earlier entry.
void RegisterResource(LPCWSTR type, UINT id, std::vector<BYTE> data);
void RemoveResource(LPCWSTR type, UINT id);
void RegisterStringResource(UINT id, const std::wstring& text);

// Registers a resource for the lifetime of a static object (generated sources) or a test.
class ScopedResource {
 public:
  ScopedResource(LPCWSTR type, UINT id, std::vector<BYTE> data);
  ~ScopedResource();
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;

 private:
  std::wstring type_;
  UINT typeId_;
  UINT id_;
};

}  // namespace plat
