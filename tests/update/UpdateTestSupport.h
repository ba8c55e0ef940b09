// The online update's tests: a private folder for the registry, the user data and the temporary
// files, the update server on 127.0.0.1 with the test packages made at build time, and the settings
// that point the program at them.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devsim/update_server.h"
#include "plat/text.h"

namespace update_test {

inline const std::string kTestData = UPDATE_TESTDATA_DIR;

inline void SetUserText(LPCWSTR subKey, LPCWSTR name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void DeleteUserValue(LPCWSTR subKey, LPCWSTR name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

inline void SetUpdateServerSetting(const std::string& base) {
  SetUserText(L"SOFTWARE\\KORVA-R512Zedar", L"UpdateServer", plat::Wide(base));
}

inline void TrustPublisherKey(const std::string& pemFile) {
  SetUserText(L"Software\\Win32Layer\\WinTrust", L"PublisherKey", plat::Wide(pemFile));
}

inline void SetInstalledVersion(const std::wstring& version) {
  SetUserText(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVA-R512Zedar", L"DisplayVersion", version);
}

class UpdateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/update-test-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"config", "data", "tmp", "files"}) std::filesystem::create_directories(root_ / dir);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    server_ = std::make_unique<devsim::UpdateServer>(kTestData + "/packages");
    std::string error;
    ASSERT_TRUE(server_->LoadCatalog(kTestData + "/catalog.json", &error)) << error;
    ASSERT_TRUE(server_->Start());
    SetUpdateServerSetting(server_->BaseUrl());
    TrustPublisherKey(kTestData + "/publisher.pem");
  }
  void TearDown() override {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The URL of a package the server serves.
  std::wstring PackageUrl(const std::string& name) const {
    return plat::Wide("http://127.0.0.1:" + std::to_string(server_->Port()) + "/packages/" + name);
  }
  // A path in the test's own folder, in the system's form.
  std::wstring FilePath(const std::string& name) const { return plat::Wide((root_ / "files" / name).string()); }

  std::filesystem::path root_;
  std::unique_ptr<devsim::UpdateServer> server_;
};

}  // namespace update_test
