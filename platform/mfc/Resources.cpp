// The module's resource table: custom data and strings that the program registers at start-up.
#include <afxwin.h>
#include <plat/resources.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct ResourceEntry {
  std::vector<BYTE> data;
};

struct ResourceTable {
  std::mutex lock;
  std::map<std::pair<std::wstring, UINT>, std::shared_ptr<ResourceEntry>> entries;
  std::map<UINT, std::wstring> strings;
};

ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

// Names of types compare without case, as the resource compiler stores them upper-case.
std::wstring TypeKey(LPCWSTR type) {
  if (IS_INTRESOURCE(type)) return L"#" + std::to_wstring(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(type)));
  std::wstring key(type);
  for (auto& c : key) c = static_cast<wchar_t>(towupper(c));
  return key;
}

}  // namespace

namespace plat {

void RegisterResource(LPCWSTR type, UINT id, std::vector<BYTE> data) {
  auto entry = std::make_shared<ResourceEntry>();
  entry->data = std::move(data);
  std::lock_guard<std::mutex> guard(Table().lock);
  Table().entries[{TypeKey(type), id}] = std::move(entry);
}

void RemoveResource(LPCWSTR type, UINT id) {
  std::lock_guard<std::mutex> guard(Table().lock);
  Table().entries.erase({TypeKey(type), id});
}

void RegisterStringResource(UINT id, const std::wstring& text) {
  std::lock_guard<std::mutex> guard(Table().lock);
  Table().strings[id] = text;
}

ScopedResource::ScopedResource(LPCWSTR type, UINT id, std::vector<BYTE> data)
    : type_(IS_INTRESOURCE(type) ? std::wstring() : std::wstring(type)),
      typeId_(IS_INTRESOURCE(type) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(type)) : 0),
      id_(id) {
  RegisterResource(type, id, std::move(data));
}

ScopedResource::~ScopedResource() {
  RemoveResource(type_.empty() ? MAKEINTRESOURCEW(typeId_) : type_.c_str(), id_);
}

}  // namespace plat

HRSRC WINAPI FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  if (!IS_INTRESOURCE(name) || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  std::lock_guard<std::mutex> guard(Table().lock);
  auto it = Table().entries.find({TypeKey(type), id});
  if (it == Table().entries.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(it->second.get());
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) { return reinterpret_cast<HGLOBAL>(resource); }

LPVOID WINAPI LockResource(HGLOBAL data) {
  if (data == nullptr) return nullptr;
  auto* entry = reinterpret_cast<ResourceEntry*>(data);
  // An empty resource still has an address, as a zero-length resource does on Windows.
  static BYTE empty = 0;
  return entry->data.empty() ? &empty : entry->data.data();
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) return 0;
  return static_cast<DWORD>(reinterpret_cast<ResourceEntry*>(resource)->data.size());
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  std::lock_guard<std::mutex> guard(Table().lock);
  auto it = Table().strings.find(id);
  if (it == Table().strings.end() || buffer == nullptr) return 0;
  const int length = static_cast<int>(it->second.size());
  if (size == 0) {
    // The read-only text itself, as Windows hands it out.
    *reinterpret_cast<LPCWSTR*>(buffer) = it->second.c_str();
    return length;
  }
  const int copy = length < size - 1 ? length : size - 1;
  for (int i = 0; i < copy; ++i) buffer[i] = it->second[static_cast<size_t>(i)];
  buffer[copy] = L'\0';
  return copy;
}
