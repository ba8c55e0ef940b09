#include "FileStamp.h"

#include <windows.h>

#include <cwctype>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

std::mutex g_writesLock;
std::unordered_map<std::wstring, uint64_t> g_writes;  // under g_writesLock

std::wstring Key(const DuiLib::CDuiString& path) {
  std::wstring key = path.GetData();
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

}  // namespace

FileStamp FileStamp::Of(const DuiLib::CDuiString& path) {
  FileStamp stamp;
  stamp.m_taken = true;
  {
    std::lock_guard<std::mutex> guard(g_writesLock);
    const auto found = g_writes.find(Key(path));
    stamp.m_writes = found == g_writes.end() ? 0 : found->second;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return stamp;
  stamp.m_exists = true;
  stamp.m_size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  stamp.m_writeTime =
      static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  return stamp;
}

void FileStamp::NoteWritten(const DuiLib::CDuiString& path) {
  std::lock_guard<std::mutex> guard(g_writesLock);
  ++g_writes[Key(path)];
}
