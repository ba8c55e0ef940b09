// Text, files, folders, INI files and the runtime helpers, within one process.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "plat/debug.h"
#include "plat/desktop_dir.h"
#include "plat/text.h"
#include "plat/windows_version.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-system-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The Windows form of a path below the folder ("a/b" -> "<root>\a\b").
  std::wstring Win(const std::string& relative) const {
    return plat::ToSystemPath(root_.string()) + L"\\" + plat::Wide(relative).c_str();
  }
  void Put(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string Get(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path root_;
};

std::wstring ToWide(UINT cp, const std::string& bytes) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

std::string ToBytes(UINT cp, const std::wstring& text, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault),
            n);
  return out;
}

TEST(CodePages, ChineseThroughUtf8WithTerminatorCounts) {
  const wchar_t* text = L"鼠标配置 KORVA 😀";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8 = "鼠标配置 KORVA 😀";
  EXPECT_EQ(bytes, static_cast<int>(utf8.size()) + 1);  // the terminator counts with -1
  std::string out(static_cast<size_t>(bytes), 'x');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr), bytes);
  EXPECT_EQ(out, utf8 + '\0');
  int chars = MultiByteToWideChar(CP_UTF8, 0, out.c_str(), -1, nullptr, 0);
  EXPECT_EQ(chars, static_cast<int>(std::wcslen(text)) + 1);
  std::wstring back(static_cast<size_t>(chars), L'x');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, out.c_str(), -1, back.data(), chars), chars);
  EXPECT_EQ(back, std::wstring(text) + L'\0');
  // Too small a buffer fails, and says why.
  wchar_t small[3];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, out.c_str(), -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePages, PlainAsciiReadsAlikeInEveryCodePageWithItsTerminatorAndLimits) {
  for (UINT cp : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP), static_cast<UINT>(CP_OEMCP)}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(ToWide(cp, std::string("{\"Delay\" : \"10\"}\n")), L"{\"Delay\" : \"10\"}\n");
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, nullptr, 0), 4);  // the terminator counts with -1
    wchar_t out[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, out, 4), 4);
    EXPECT_EQ(std::wstring(out, 4), std::wstring(L"abc\0", 4));
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST(CodePages, InvalidUtf8BecomesReplacementCharacters) {
  std::string bad = "a\xff" "b\xe4\xb8" "c\xc0\xaf";
  EXPECT_EQ(ToWide(CP_UTF8, bad), L"a\xFFFD" L"b\xFFFD" L"c\xFFFD\xFFFD");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad.data(), static_cast<int>(bad.size()), nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "x", 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, AnsiIsWindows1252AndOemIs437) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {CP_ACP, "\x80 \x93q\x94 caf\xe9 \x9f \x81", L"\u20AC \u201Cq\u201D caf\u00E9 \u0178 \u0081"},
      {CP_OEMCP, "\x82\xb0\xe1\x9b\xc9", L"\u00E9\u2591\u00DF\u00A2\u2554"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.text);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(c.cp, c.text, &used), c.bytes);
    EXPECT_FALSE(used);
    EXPECT_EQ(ToBytes(c.cp, L"a中b", &used), "a?b");
    EXPECT_TRUE(used);
  }
}

TEST_F(TempFolder, ExistingNamesAreFoundWhateverTheirCase) {
  Put("Skin/XML/DeviceXml/MouseDevice.xml", "<Window/>");
  HANDLE h = CreateFileW(Win("skin\\xml\\DEVICEXML\\mousedevice.XML").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[32] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "<Window/>");
  CloseHandle(h);
  EXPECT_TRUE(PathFileExistsW(Win("SKIN\\Xml").c_str()));
  EXPECT_EQ(GetFileAttributesW(Win("skin\\xml").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FILE* f = _wfopen(Win("SKIN/xml/devicexml/MOUSEDEVICE.xml").c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  SetLastError(0);
  EXPECT_EQ(_wfopen(Win("SKIN\\Missing.xml").c_str(), L"rb"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A new name is created as written, inside the existing folder of another case.
  h = CreateFileW(Win("SKIN\\New.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(root_ / "Skin/New.txt"));
  EXPECT_FALSE(PathFileExistsW(Win("Skin\\Missing.txt").c_str()));
  // Beyond ASCII too, whatever the process locale.
  Put("Ärger/Übersicht.TXT", "x");
  EXPECT_TRUE(PathFileExistsW(Win("ärger\\übersicht.txt").c_str()));
}

TEST_F(TempFolder, CreateDispositionsAndErrors) {
  Put("old.bin", "0123456789");
  struct Case {
    const char* name;
    DWORD disposition;
    bool ok;
    DWORD error;
    long sizeAfter;  // -1: file absent
  };
  const Case cases[] = {
      {"old.bin", CREATE_NEW, false, ERROR_FILE_EXISTS, 10},
      {"old.bin", OPEN_EXISTING, true, ERROR_SUCCESS, 10},
      {"old.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 10},
      {"old.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {"new1.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
      {"new1.bin", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
      {"new2.bin", OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
      {"new3.bin", CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
      {"no/such/folder.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
    HANDLE h = CreateFileW(Win(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(error, c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.sizeAfter < 0)
      EXPECT_FALSE(fs::exists(root_ / c.name));
    else
      EXPECT_EQ(static_cast<long>(fs::file_size(root_ / c.name)), c.sizeAfter);
  }
}

TEST_F(TempFolder, ReadWriteSeekAccessAndShare) {
  std::wstring path = Win("data.bin");
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(w, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(w, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(w, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  EXPECT_TRUE(ReadFile(w, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "world");
  EXPECT_TRUE(ReadFile(w, buffer, sizeof buffer, &done, nullptr));  // at the end: success, no bytes
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(SetFilePointer(w, -5, nullptr, FILE_END), 6u);
  EXPECT_TRUE(SetEndOfFile(w));
  EXPECT_EQ(GetFileSize(w, nullptr), 6u);

  // Sharing: the writer allows readers only.
  HANDLE r = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(r, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE w2 = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(w2, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE r2 = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(r2, INVALID_HANDLE_VALUE);  // would refuse the writer already open
  CloseHandle(w);
  CloseHandle(r);
  r2 = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r2, INVALID_HANDLE_VALUE);
  CloseHandle(r2);
}

TEST_F(TempFolder, CopyMoveDeleteAndFolders) {
  Put("a.txt", "first");
  Put("b.txt", "second");
  EXPECT_FALSE(CopyFileW(Win("a.txt").c_str(), Win("B.TXT").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileW(Win("a.txt").c_str(), Win("B.TXT").c_str(), FALSE));
  EXPECT_EQ(Get("b.txt"), "first");
  EXPECT_FALSE(MoveFileExW(Win("b.txt").c_str(), Win("a.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  Put("b.txt", "newer");
  EXPECT_TRUE(MoveFileExW(Win("b.txt").c_str(), Win("A.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("a.txt"), "newer");
  EXPECT_FALSE(fs::exists(root_ / "b.txt"));
  EXPECT_TRUE(DeleteFileW(Win("A.TXT").c_str()));
  EXPECT_FALSE(DeleteFileW(Win("a.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(Win("Profiles").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(Win("profiles\\").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(Win("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(Win("nothing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(TempFolder, FindFilesWithPatterns) {
  for (const char* name : {"one.json", "TWO.JSON", "three.txt", "a.txt", "bb.txt"}) Put(std::string("d/") + name, "x");
  fs::create_directories(root_ / "d" / "sub.json");
  auto list = [&](const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Win("D\\" + pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(plat::Utf8(data.cFileName) + ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
    while (FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  EXPECT_EQ(list("*.json"), (std::set<std::string>{"one.json", "TWO.JSON", "sub.json/"}));
  EXPECT_EQ(list("?.txt"), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(list("*.*").size(), 8u);  // with "." and "..", as on Windows
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(Win("d\\*.xml").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(Win("none\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(TempFolder, ProgramTemporaryAndSpecialFolders) {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring exe(buffer, n);
  EXPECT_EQ(exe.substr(exe.rfind(L'\\') + 1), L"win32_system_tests");
  EXPECT_EQ(exe.substr(0, exe.rfind(L'\\') + 1), plat::ProgramFolder());
  EXPECT_TRUE(PathFileExistsW(exe.c_str()));
  wchar_t tiny[4];
  EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(tiny[3], L'\0');

  setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  std::wstring expected = Win("tmp\\");
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(GetTempPathW(2, buffer), expected.size() + 1);  // the size needed

  setenv("XDG_DATA_HOME", (root_ / "data/home").c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, FALSE));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_EQ(std::wstring(buffer), Win("data\\home"));
  EXPECT_TRUE(fs::is_directory(root_ / "data/home"));
  // The system's own way to its user folder.
  std::wstring user = std::wstring(buffer) + L"\\KORVA-R512Zedar";
  EXPECT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
  EXPECT_TRUE(PathIsDirectoryW((user + L"\\").c_str()));
}

TEST_F(TempFolder, IniFilesFollowTheWindowsRules) {
  Put("DevCfg.ini",
      "; device settings\r\n[Device]\r\nName = \"Mouse One\"  \r\nCount=12\r\nHex=0x1F\r\nNeg=-3\r\n[other]\r\nx=1\r\n");
  std::wstring file = Win("devcfg.INI");
  wchar_t out[64];
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    DWORD size;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"device", L"NAME", L"", 64, L"Mouse One"},
      {L"DEVICE", L"missing", L"dflt  ", 64, L"dflt"},
      {L"nosection", L"Name", nullptr, 64, L""},
      {L"Device", L"Name", L"", 5, L"Mous"},
      {L"Other", L" x ", L"", 64, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.section) + "/" + plat::Utf8(c.key));
    DWORD n = GetPrivateProfileStringW(c.section, c.key, c.fallback, out, c.size, file.c_str());
    EXPECT_EQ(std::wstring(out), c.expected);
    EXPECT_EQ(n, std::wcslen(c.expected));
  }
  EXPECT_EQ(GetPrivateProfileIntW(L"Device", L"Count", 5, file.c_str()), 12u);
  EXPECT_EQ(GetPrivateProfileIntW(L"Device", L"Hex", 5, file.c_str()), 31u);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"Device", L"Neg", 5, file.c_str())), -3);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"Device", L"None", -1, file.c_str())), -1);
  // Section and key lists: each name ended by a terminator, and one more at the end.
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, out, 64, file.c_str());
  EXPECT_EQ(std::wstring(out, n), std::wstring(L"Device\0other\0", 13));
  n = GetPrivateProfileStringW(L"other", nullptr, nullptr, out, 64, file.c_str());
  EXPECT_EQ(std::wstring(out, n + 1), std::wstring(L"x\0\0", 3));

  EXPECT_TRUE(WritePrivateProfileStringW(L"DEVICE", L"count", L"13", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Device", L"Added", L"yes", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"New", L"k", L"v", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Device", L"Hex", nullptr, file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"other", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(Get("DevCfg.ini"),
            "; device settings\r\n[Device]\r\nName = \"Mouse One\"  \r\ncount=13\r\nNeg=-3\r\nAdded=yes\r\n[New]\r\nk=v\r\n");
  // A file that does not exist gives the default; writing creates it.
  EXPECT_EQ(GetPrivateProfileStringW(L"a", L"b", L"none", out, 64, Win("absent.ini").c_str()), 4u);
  EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"b", L"c", Win("absent.ini").c_str()));
  EXPECT_EQ(GetPrivateProfileStringW(L"a", L"b", L"none", out, 64, Win("absent.ini").c_str()), 1u);
}

// An environment variable set for one scope and restored after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Every call that reads or writes a file, on a name where something stands that is no file to read: each
// answers its result and code, as Windows would, and none throws. The registry's rows put the thing in the
// place of the registry's own file.
TEST_F(TempFolder, FileCallsOnAFolderADanglingLinkAndAnEmptyFile) {
  enum Kind { kFolder, kDanglingLink, kEmptyFile };
  constexpr DWORD kAny = 0xFFFFFFFF;  // the call leaves the last error as it was, or its value says enough
  struct Outcome {
    DWORD value;
    DWORD error;
  };
  static const auto outcome = [](DWORD value) { return Outcome{value, GetLastError()}; };
  static const auto opened = [](HANDLE h) {  // whether it opened; closed again
    Outcome o = outcome(h != INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return o;
  };
  struct Call {
    const char* name;
    const char* file;  // the name taken by the thing, in a folder of its own
    std::function<Outcome(const std::wstring& path, const std::wstring& folder)> run;
    Outcome expected[3];  // folder, dangling link, empty file
  };
  wchar_t text[16];
  const Call calls[] = {
      {"GetPrivateProfileStringW", "main.ini",
       [&](auto& path, auto&) { return outcome(GetPrivateProfileStringW(L"s", L"k", L"dflt", text, 16, path.c_str())); },
       {{4, ERROR_ACCESS_DENIED}, {4, ERROR_FILE_NOT_FOUND}, {4, ERROR_SUCCESS}}},
      {"WritePrivateProfileStringW", "main.ini",
       [](auto& path, auto&) { return outcome(WritePrivateProfileStringW(L"s", L"k", L"v", path.c_str())); },
       {{FALSE, ERROR_ACCESS_DENIED}, {TRUE, kAny}, {TRUE, kAny}}},
      {"CreateFileW to read", "data.bin",
       [](auto& path, auto&) {
         return opened(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
       },
       {{0, ERROR_ACCESS_DENIED}, {0, ERROR_FILE_NOT_FOUND}, {1, ERROR_SUCCESS}}},
      {"CreateFileW to write", "data.bin",
       [](auto& path, auto&) {
         return opened(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
       },
       {{0, ERROR_ACCESS_DENIED}, {1, ERROR_SUCCESS}, {1, ERROR_ALREADY_EXISTS}}},
      {"ReadFile", "data.bin",
       [](auto& path, auto&) {
         HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         char buffer[8];
         DWORD done = 99;
         Outcome o = outcome(ReadFile(h, buffer, sizeof buffer, &done, nullptr) ? 100 + done : FALSE);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return o;
       },
       {{FALSE, ERROR_INVALID_HANDLE}, {FALSE, ERROR_INVALID_HANDLE}, {100, kAny}}},
      {"WriteFile", "data.bin",
       [](auto& path, auto&) {
         HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         DWORD done = 0;
         Outcome o = outcome(WriteFile(h, "x", 1, &done, nullptr));
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return o;
       },
       {{FALSE, ERROR_INVALID_HANDLE}, {TRUE, kAny}, {TRUE, kAny}}},
      {"CopyFileW from it", "data.bin",
       [](auto& path, auto& folder) { return outcome(CopyFileW(path.c_str(), (folder + L"\\copy").c_str(), FALSE)); },
       {{FALSE, ERROR_ACCESS_DENIED}, {FALSE, ERROR_FILE_NOT_FOUND}, {TRUE, kAny}}},
      {"CopyFileW onto it", "data.bin",
       [](auto& path, auto& folder) { return outcome(CopyFileW((folder + L"\\source").c_str(), path.c_str(), FALSE)); },
       {{FALSE, ERROR_ACCESS_DENIED}, {TRUE, kAny}, {TRUE, kAny}}},
      {"MoveFileExW onto it", "data.bin",
       [](auto& path, auto& folder) {
         return outcome(MoveFileExW((folder + L"\\source").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       {{FALSE, ERROR_ACCESS_DENIED}, {TRUE, kAny}, {TRUE, kAny}}},
      {"DeleteFileW", "data.bin", [](auto& path, auto&) { return outcome(DeleteFileW(path.c_str())); },
       {{FALSE, ERROR_ACCESS_DENIED}, {TRUE, kAny}, {TRUE, kAny}}},
      {"GetFileAttributesW", "data.bin", [](auto& path, auto&) { return outcome(GetFileAttributesW(path.c_str())); },
       {{FILE_ATTRIBUTE_DIRECTORY, kAny}, {INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND}, {FILE_ATTRIBUTE_NORMAL, kAny}}},
      {"_wfopen to read", "data.bin",
       [](auto& path, auto&) {
         FILE* f = _wfopen(path.c_str(), L"rb");
         Outcome o = outcome(f != nullptr);
         if (f != nullptr) fclose(f);
         return o;
       },
       {{0, ERROR_ACCESS_DENIED}, {0, ERROR_FILE_NOT_FOUND}, {1, kAny}}},
      {"SHGetSpecialFolderPathW", "appdata",
       [](auto& path, auto&) {
         ScopedEnv data("XDG_DATA_HOME", plat::ToNativePath(path.c_str()).c_str());
         wchar_t folder[MAX_PATH];
         return outcome(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, TRUE));
       },
       {{TRUE, kAny}, {FALSE, ERROR_PATH_NOT_FOUND}, {FALSE, ERROR_PATH_NOT_FOUND}}},
      {"RegOpenKeyExW", "win32-registry-hkcu.reg",
       [](auto&, auto&) {
         HKEY key = nullptr;
         LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Periconf", 0, KEY_READ, &key);
         if (r == ERROR_SUCCESS) RegCloseKey(key);
         return Outcome{static_cast<DWORD>(r), kAny};
       },
       {{ERROR_ACCESS_DENIED, kAny}, {ERROR_FILE_NOT_FOUND, kAny}, {ERROR_FILE_NOT_FOUND, kAny}}},
      {"RegCreateKeyExW", "win32-registry-hkcu.reg",
       [](auto&, auto&) {
         HKEY key = nullptr;
         LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Periconf", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr);
         if (r == ERROR_SUCCESS) RegCloseKey(key);
         return Outcome{static_cast<DWORD>(r), kAny};
       },
       {{ERROR_ACCESS_DENIED, kAny}, {ERROR_SUCCESS, kAny}, {ERROR_SUCCESS, kAny}}},
      {"RegSetValueExW", "win32-registry-hkcu.reg",
       [](auto&, auto&) {
         DWORD one = 1;
         LONG r = RegSetValueExW(HKEY_CURRENT_USER, L"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
         return Outcome{static_cast<DWORD>(r), kAny};
       },
       {{ERROR_ACCESS_DENIED, kAny}, {ERROR_SUCCESS, kAny}, {ERROR_SUCCESS, kAny}}},
  };
  int place = 0;
  for (const Call& call : calls) {
    for (Kind kind : {kFolder, kDanglingLink, kEmptyFile}) {
      static const char* const kNames[] = {" on a folder", " on a dangling link", " on an empty file"};
      SCOPED_TRACE(std::string(call.name) + kNames[kind]);
      const std::string folder = "case" + std::to_string(++place);
      Put(folder + "/source", "content");
      const fs::path thing = root_ / folder / call.file;
      if (kind == kFolder) fs::create_directory(thing);
      if (kind == kDanglingLink) fs::create_symlink(root_ / folder / "gone", thing);
      if (kind == kEmptyFile) Put(folder + "/" + call.file, "");
      ScopedEnv config("XDG_CONFIG_HOME", (root_ / folder).c_str());
      SetLastError(kAny);
      Outcome got{};
      EXPECT_NO_THROW(got = call.run(Win(folder + "/" + call.file), Win(folder)));
      EXPECT_EQ(got.value, call.expected[kind].value);
      if (call.expected[kind].error != kAny) {
        EXPECT_EQ(got.error, call.expected[kind].error);
      }
      if (kind == kFolder) {
        EXPECT_TRUE(fs::is_directory(thing));  // nothing was put in its place
      }
    }
  }
}

// Nobody ever writes to these: a call that waited for a writer would never come back.
TEST_F(TempFolder, APipeInAFilesPlaceIsRefusedAtOnceAndAnOversizedSettingsFileIsNotRead) {
  ASSERT_EQ(mkfifo((root_ / "pipe.json").c_str(), 0600), 0);
  SetLastError(0);
  EXPECT_EQ(_wfopen(Win("pipe.json").c_str(), L"rb"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(Win("pipe.json").c_str(), Win("copy.json").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(fs::exists(root_ / "copy.json"));
  Put("file.json", "{}");
  FILE* f = _wfopen(Win("file.json").c_str(), L"rb");
  ASSERT_NE(f, nullptr) << "a file still opens";
  EXPECT_EQ(std::fgetc(f), '{');
  std::fclose(f);

  // A sparse settings file far larger than any: the default, its code, and a write leaves it alone.
  const fs::path big = root_ / "big.ini";
  std::ofstream(big) << "[a]\nb=c\n";
  fs::resize_file(big, 64u << 20);
  wchar_t out[16];
  EXPECT_EQ(GetPrivateProfileStringW(L"a", L"b", L"none", out, 16, Win("big.ini").c_str()), 4u);
  EXPECT_STREQ(out, L"none");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_FALSE(WritePrivateProfileStringW(L"a", L"b", L"d", Win("big.ini").c_str()));
  EXPECT_EQ(fs::file_size(big), 64u << 20);
}

TEST_F(TempFolder, DesktopDirectoryIsUsedOnlyWhenPrivateToTheUser) {
  struct stat st{};
  std::string error;
  // Missing: made with its missing parents, private.
  std::string made = (root_ / "a/b/desk").string();
  ASSERT_TRUE(plat::MakePrivateDirectory(made, &error)) << error;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(stat((root_ / "a").c_str(), &st) == 0 ? st.st_mode & 0777 : 0, 0700u);

  // A foreign owner: a folder given away (as root) or one that is not ours ("/" as anyone else).
  std::string foreign = "/";
  if (geteuid() == 0) {
    foreign = (root_ / "foreign").string();
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  std::string groupWritable = (root_ / "shared").string(), otherWritable = (root_ / "open").string();
  std::string notDir = (root_ / "file").string(), link = (root_ / "link").string();
  ASSERT_EQ(mkdir(groupWritable.c_str(), 0700), 0);
  ASSERT_EQ(chmod(groupWritable.c_str(), 0770), 0);
  ASSERT_EQ(mkdir(otherWritable.c_str(), 0700), 0);
  ASSERT_EQ(chmod(otherWritable.c_str(), 0703), 0);
  Put("file", "x");
  ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
  const struct {
    std::string dir;
    const char* why;
  } refused[] = {{foreign, "belongs to another user"},
                 {groupWritable, "can be written by other users"},
                 {otherWritable, "can be written by other users"},
                 {notDir, "is not a directory"},
                 {link, "is a symbolic link"}};
  for (const auto& r : refused) {
    error.clear();
    EXPECT_FALSE(plat::MakePrivateDirectory(r.dir, &error)) << r.dir;
    EXPECT_NE(error.find(r.dir), std::string::npos) << error;
    EXPECT_NE(error.find(r.why), std::string::npos) << error;
  }

  // The desktop directory: refused ones give no path (and say why once); without a runtime
  // directory the default is in the user's own cache folder.
  {
    plat::DebugCapture log;
    ScopedEnv desk("WIN32_DESKTOP_DIR", groupWritable.c_str());
    EXPECT_EQ(plat::DesktopDirectory(), "");
    EXPECT_EQ(plat::DesktopDirectory(), "");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find(groupWritable), std::string::npos);
  }
  ScopedEnv noDesk("WIN32_DESKTOP_DIR", nullptr), noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv cache("XDG_CACHE_HOME", (root_ / "cache").c_str());
  EXPECT_EQ(plat::DesktopDirectory(), (root_ / "cache/win32-desktop").string());
  ASSERT_EQ(stat((root_ / "cache/win32-desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeHelpers, StringsAndPaths) {
  EXPECT_EQ(_wcsicmp(L"Skin", L"SKIN"), 0);
  EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
  EXPECT_EQ(_wcsnicmp(L"mouse1", L"MOUSE2", 5), 0);
  EXPECT_EQ(_wtoi(L" 42abc"), 42);
  wchar_t buffer[8];
  EXPECT_EQ(wcscpy_s(buffer, L"toolongtext"), ERANGE);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(wcscpy_s(buffer, L"ok"), 0);
  EXPECT_EQ(wcscat_s(buffer, L"+ok"), 0);
  EXPECT_STREQ(buffer, L"ok+ok");
  EXPECT_EQ(swprintf_s(buffer, L"%d-%ls", 7, L"ab"), 4);
  EXPECT_STREQ(buffer, L"7-ab");
  EXPECT_EQ(swprintf_s(buffer, L"%ls", L"much too long"), -1);
  EXPECT_EQ(_snwprintf_s(buffer, 8, _TRUNCATE, L"%ls", L"much too long"), -1);
  EXPECT_STREQ(buffer, L"much to");
  EXPECT_STREQ(_itow(-255, buffer, 10), L"-255");
  EXPECT_STREQ(_itow(255, buffer, 16), L"ff");
  char narrow[8];
  EXPECT_EQ(sprintf_s(narrow, "%s", "abc"), 3);
  const wchar_t* hay = L"HID#VID_320F&PID_225A";
  EXPECT_EQ(StrStrIW(hay, L"pid_225a"), hay + 13);
  EXPECT_EQ(StrStrIW(hay, L"pid_9999"), nullptr);
  EXPECT_STREQ(PathFindFileNameW(L"C:\\a\\b\\file.json"), L"file.json");
  EXPECT_STREQ(PathFindExtensionW(L"dir.v2\\file.json"), L".json");
  EXPECT_STREQ(PathFindExtensionW(L"dir.v2\\file"), L"");
  wchar_t path[] = L"\\opt\\app\\periconf";
  EXPECT_TRUE(PathRemoveFileSpecW(path));
  EXPECT_STREQ(path, L"\\opt\\app");
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  EXPECT_TRUE(GetVersionExW(&version));
  EXPECT_EQ(version.dwMajorVersion * 10 + version.dwMinorVersion, 61u);
  plat::SetWindowsVersion(5, 2);
  EXPECT_TRUE(GetVersionExW(&version));
  EXPECT_EQ(version.dwMajorVersion * 10 + version.dwMinorVersion, 52u);
  plat::ResetWindowsVersion();
  EXPECT_TRUE(GetVersionExW(&version));
  EXPECT_EQ(version.dwMajorVersion * 10 + version.dwMinorVersion, 61u);
  setenv("WIN32_TEST_VALUE", "wert", 1);
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_TEST_VALUE", buffer, 8), 4u);
  EXPECT_STREQ(buffer, L"wert");
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_TEST_VALUE", buffer, 2), 5u);
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_TEST_ABSENT", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

}  // namespace
