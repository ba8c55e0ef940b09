#include "JsonFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "FileCopy.h"
#include "FileStamp.h"
#include "ReplacingTemporary.h"
#include "StringHelpers.h"
#include "StyledJsonWriter.h"

namespace {

std::atomic<CJsonFile::ReplaceHook> g_replaceHook{nullptr};
std::atomic<CJsonFile::WriteFailureListener> g_writeFailureListener{nullptr};
// The files whose last save failed and was told. A file is told of once per spell of failures, so that
// a save repeated at every edit does not tell again, while each other file that fails is told of too.
std::mutex g_failingLock;
std::set<std::wstring> g_failing;

int WriteFailed(const DuiLib::CDuiString& path, CJsonFile::FailureNotice notice) {
  // The caller tells of a file the user asked for, every time.
  if (notice == CJsonFile::FailureNotice::Caller) return -1;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(g_failingLock);
    first = g_failing.insert(path.GetData()).second;
  }
  CJsonFile::WriteFailureListener listener = g_writeFailureListener.load();
  if (first && listener != nullptr) listener(path);
  return -1;
}

void WriteWorked(const DuiLib::CDuiString& path) {
  std::lock_guard<std::mutex> guard(g_failingLock);
  if (!g_failing.empty()) g_failing.erase(path.GetData());
}

void LogLine(const wchar_t* format, ...) {
  wchar_t line[128];
  va_list args;
  va_start(args, format);
  vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
  va_end(args);
  OutputDebugStringW(line);
}

// A UTF-8 byte-order mark that an editor put before the text is no part of the document.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

Json::Value Parse(const std::string& text) {
  std::string_view body = text;
  if (body.starts_with(kUtf8Mark)) body.remove_prefix(kUtf8Mark.size());
  Json::Value root;
  try {
    // The classic reader: comments allowed and collected, any value may be the root.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
    if (!reader.parse(body.data(), body.data() + body.size(), root, true)) return Json::Value();
#pragma GCC diagnostic pop
  } catch (const std::exception&) {
    // nesting deeper than the reader allows
    return Json::Value();
  }
  return root;
}

enum class TextRead { Read, CannotOpen, TooLarge, Short };

// The whole file, cut at its first zero byte, when it is at most maxSize bytes.
TextRead ReadText(const DuiLib::CDuiString& path, long maxSize, std::string& result) {
  result.clear();
  FILE* file = _wfopen(path, L"rb");
  DWORD error = GetLastError();
  LogLine(L"readjsonFile 错误吗：：%d\n", static_cast<int>(error));
  if (file == nullptr) return TextRead::CannotOpen;

  TextRead outcome = TextRead::Short;
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  // The bound is one of the document's text: a mark in front of it does not count.
  const long markSize = static_cast<long>(kUtf8Mark.size());
  if (size > maxSize && size - markSize <= maxSize && fseek(file, 0, SEEK_SET) == 0) {
    char head[3] = {};
    if (fread(head, 1, sizeof(head), file) == sizeof(head) && std::string_view(head, sizeof(head)) == kUtf8Mark)
      maxSize += markSize;
  }
  if (size < 0 || size > maxSize) {
    LogLine(L"readjsonFile: file size %ld refused\n", size);
    fclose(file);
    return size < 0 ? TextRead::Short : TextRead::TooLarge;
  }
  if (fseek(file, 0, SEEK_SET) == 0) {
    std::string buffer(static_cast<size_t>(size), '\0');
    size_t read = size > 0 ? fread(buffer.data(), 1, buffer.size(), file) : 0;
    if (read == buffer.size()) {
      result.assign(buffer.c_str());
      outcome = TextRead::Read;
    }
  }
  fclose(file);
  return outcome;
}

// Every member name of the document is UTF-8 text. The program writes only such names; a name that
// is not text is a damaged one, and the member it named is lost to the reader that looks for it.
bool KeyNamesAreText(const Json::Value& value) {
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!IsValidUtf8(it.name()) || !KeyNamesAreText(*it)) return false;
  } else if (value.isArray()) {
    for (const Json::Value& element : value)
      if (!KeyNamesAreText(element)) return false;
  }
  return true;
}

}  // namespace

std::string CJsonFile::ReadFileText(const DuiLib::CDuiString& path) {
  std::string result;
  ReadText(path, kMaxFileSize, result);
  return result;
}

Json::Value CJsonFile::ReadJsonFile(const DuiLib::CDuiString& path) {
  return ReadJsonFile(path, kMaxFileSize, nullptr);
}

Json::Value CJsonFile::ReadJsonFile(const DuiLib::CDuiString& path, long maxSize, bool* tooLarge) {
  std::string text;
  const TextRead outcome = ReadText(path, std::min(maxSize, kMaxFileSize), text);
  if (tooLarge != nullptr) *tooLarge = outcome == TextRead::TooLarge;
  if (text.empty()) {
    OutputDebugStringW(path);
    return Json::Value();
  }
  return Parse(text);
}

Json::Value CJsonFile::ReadUserJsonFile(const DuiLib::CDuiString& path, ShapeTest hasShape, Trim trim) {
  ReplacingTemporary::RemoveStale(path);
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Json::Value();  // missing: the caller's default
  const wchar_t* damage = nullptr;
  Json::Value document;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    damage = L"a folder stands in its place";
  } else {
    std::string text;
    switch (ReadText(path, kMaxUserFileSize, text)) {
      case TextRead::CannotOpen: damage = L"it cannot be opened"; break;
      case TextRead::TooLarge: damage = L"it is larger than any file of its kind"; break;
      case TextRead::Short: damage = L"it cannot be read whole"; break;
      case TextRead::Read:
        if (text.empty()) {
          damage = L"it is empty";
        } else {
          document = Parse(text);
          if (document.isNull())
            damage = L"it is not JSON";
          else if (!KeyNamesAreText(document))
            damage = L"a member name in it is not UTF-8 text";
          else if (hasShape != nullptr && !hasShape(document))
            damage = L"it does not have the form of its kind";
        }
        break;
    }
  }
  if (damage != nullptr) {
    SetDamagedFileAside(path, damage);
    return Json::Value();
  }
  if (trim != nullptr && trim(document)) {
    // Only once the whole file lies aside does the cut one take its place.
    if (SetDamagedFileAside(path, L"it holds more than its reader takes")) WriteJsonFile(path, document);
  }
  return document;
}

Json::Value CJsonFile::ParseJsonText(const std::string& text) { return Parse(text.c_str()); }

std::string CJsonFile::FileText(const Json::Value& document) {
  // The styled text ends in a line end and one more follows; every line end is CR LF.
  std::string styled = StyledJsonWriter::Write(document);
  styled += '\n';
  std::string out;
  out.reserve(styled.size() + styled.size() / 8);
  for (char c : styled) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool CJsonFile::FitsUserFile(const Json::Value& document) {
  return FileText(document).size() <= static_cast<size_t>(kMaxUserFileSize);
}

int CJsonFile::WriteJsonFile(const DuiLib::CDuiString& path, const Json::Value& document, FailureNotice notice,
                             long maxSize) {
  if (path.IsEmpty()) {
    // No file is named (a page without a profile of its own): nothing of the user's is on disk to fail.
    LogLine(L"writejsonFile: no file named, nothing written\n");
    return -1;
  }
  std::string bytes = FileText(document);
  if (bytes.size() > static_cast<size_t>(std::max(maxSize, 0L))) {
    // Its reader would set it aside at the next read: the old file stays instead.
    LogLine(L"writejsonFile: %lu bytes, more than its readers take (%ld); nothing written\n",
            static_cast<unsigned long>(bytes.size()), maxSize);
    OutputDebugStringW(path);
    return WriteFailed(path, notice);
  }

  // Beside the file it replaces (a symbolic link's target: the link stays), under this thread's name; what
  // an earlier save left there goes first.
  ReplacingTemporary::RemoveStale(path);
  const ReplacingTemporary temporary(path);
  const DuiLib::CDuiString& tempPath = temporary.Path();

  HANDLE file = CreateFileW(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogLine(L"writejsonFile: cannot create the file, error %lu\n", static_cast<unsigned long>(GetLastError()));
    OutputDebugStringW(tempPath);
    return WriteFailed(path, notice);
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && FlushFileBuffers(file);
  DWORD error = ok ? 0 : GetLastError();
  ok = CloseHandle(file) && ok;
  if (!ok) {
    LogLine(L"writejsonFile: write failed, error %lu\n", static_cast<unsigned long>(error));
    OutputDebugStringW(path);
    DeleteFileW(tempPath);
    return WriteFailed(path, notice);
  }

  ReplaceHook hook = g_replaceHook.load();
  if (hook != nullptr && !hook(tempPath)) return -1;

  if (!MoveFileExW(tempPath, temporary.Target(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LogLine(L"writejsonFile: cannot replace the file, error %lu\n", static_cast<unsigned long>(GetLastError()));
    OutputDebugStringW(path);
    DeleteFileW(tempPath);
    return WriteFailed(path, notice);
  }
  WriteWorked(path);
  FileStamp::NoteWritten(path);
  return 0;
}

std::string CJsonFile::MakeTimeStampId() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char text[200];
  snprintf(text, sizeof(text), "%d_%02d_%02d_%02d_%02d_%02d_%03d", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond, now.wMilliseconds);
  return std::string(text);
}

DuiLib::CDuiString CJsonFile::GetBaseName(const DuiLib::CDuiString& path) {
  // As the C runtime's path splitter: the name starts after the last folder or drive separator and
  // ends at its last point.
  int start = 0;
  for (int i = 0; i < path.GetLength(); ++i) {
    wchar_t c = path[i];
    if (c == L'\\' || c == L'/' || (c == L':' && i == 1)) start = i + 1;
  }
  DuiLib::CDuiString name = path.Mid(start);
  int dot = name.ReverseFind(L'.');
  return dot >= 0 ? name.Left(dot) : name;
}

void CJsonFile::SetWriteFailureListener(WriteFailureListener listener) {
  g_writeFailureListener.store(listener);
  std::lock_guard<std::mutex> guard(g_failingLock);
  g_failing.clear();
}

void CJsonFile::SetReplaceHookForTesting(ReplaceHook hook) { g_replaceHook.store(hook); }
