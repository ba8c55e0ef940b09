// The table of updatable components and the list built from it.
#include "UpdateComponents.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "StringHelpers.h"

const UpdateComponentRecord UpdateComponentTable[kUpdateComponentCount] = {
    {1, 1, 1, L"OVRIN", L"619307", L"KORVA-R512Zedar", L"KORVA-R512Zedar", L"", L""},
    {1, 1, 0, L"OVRIN", L"619107", L"KORVA-R512Zedar", L"KORVA-R512Zedar", L"", L""},
    {2, 1, 0, L"OVRIN", L"PX3C_1", L"Q71", L"Q71", L"", L""},
    {0, 1, 0, L"OVRIN", L"ALL", L"KORVA-R512Zedar", L"Driver", L"V0110", L""},
};

void BuildUpdateComponentList(std::vector<UpdateComponentRecord>& list, const std::vector<UpdateDeviceEntry>& entries,
                              int installedVersion, const DuiLib::CDuiString& installedVersionText) {
  list.resize(kUpdateComponentCount);
  for (int k = 0; k < kUpdateComponentCount; ++k) {
    const UpdateComponentRecord& row = UpdateComponentTable[k];
    UpdateComponentRecord& record = list[static_cast<size_t>(k)];
    record.kind = row.kind;
    record.linkKind = row.linkKind;
    record.brandId = row.brandId;
    record.modelCode = row.modelCode;
    record.product = row.product;
    record.displayName = row.displayName;
    record.versionText = row.versionText;
    record.installedVersionText.Empty();
  }
  bool wireless = false;
  const size_t count = std::min(entries.size(), static_cast<size_t>(kUpdateComponentCount));
  for (size_t k = 0; k < count; ++k) {
    const UpdateDeviceEntry& entry = entries[k];
    UpdateComponentRecord& record = list[k];
    if (!entry.hasPage || !entry.channelOpen) {
      record.version = 0;
    } else if (entry.wireless) {
      wireless = true;
      if (entry.shown) {
        record.version = entry.receiverVersion;
        record.linkKind = kUpdateLinkReceiver;
      }
    } else {
      wireless = false;
      record.version = entry.wiredVersion;
    }
  }
  list[1].version = 0;  // that model's firmware is never offered
  if (wireless) list[0].linkKind = kUpdateLinkReceiver;
  UpdateComponentRecord& program = list[kUpdateComponentCount - 1];
  program.version = installedVersion;
  program.installedVersionText = installedVersionText;
}

DuiLib::CDuiString BuildAppKey(const UpdateComponentRecord& component) {
  if (component.version == 0) return L"NULL";
  DuiLib::CDuiString key;
  key.Format(L"%s_%d_%s_%s_%d", component.brandId.GetData(), component.kind, component.modelCode.GetData(),
             component.product.GetData(), component.linkKind);
  return key;
}

bool ReadUserRegistryValue(LPCWSTR subKey, LPCWSTR name, DWORD maxBytes, DWORD& type, std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    data.assign(size, 0);
    ok = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    if (size < data.size()) data.resize(size);
    if (data.size() > maxBytes) data.resize(maxBytes);
  }
  RegCloseKey(key);
  return ok;
}

DuiLib::CDuiString GetInstalledVersionText() {
  DuiLib::CDuiString subKey;
  subKey.Format(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", kProductKey);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!ReadUserRegistryValue(subKey, L"DisplayVersion", 520, type, data)) return L"";
  // Whatever its type, the value is read as text up to its first zero.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  return DuiLib::CDuiString(text.c_str());
}

int GetInstalledVersion() {
  DuiLib::CDuiString text = GetInstalledVersionText();
  if (text.IsEmpty()) return 0;
  char* ansi = WideToAnsi(text);
  if (!ansi) return 0;
  RemoveChar(ansi, '.');
  // The leading digits, held within the integer's range.
  long long value = 0;
  for (const char* p = ansi; *p >= '0' && *p <= '9'; ++p) value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
  delete[] ansi;
  return static_cast<int>(value);
}
