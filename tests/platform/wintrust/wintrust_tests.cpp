// WinVerifyTrust over OpenSSL, on the signed and unsigned test packages made at build time.
#include <gtest/gtest.h>
#include <softpub.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "plat/text.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = UPDATE_TESTDATA_DIR;

class WinTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wintrust-test-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void TrustKey(const std::string& file) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Win32Layer\\WinTrust", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::wstring value = plat::Wide(file);
    RegSetValueExW(key, L"PublisherKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  static LONG Verify(const std::string& file, GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2) {
    std::wstring path = plat::Wide(file);
    WINTRUST_FILE_INFO info{sizeof(WINTRUST_FILE_INFO), path.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    return WinVerifyTrust(nullptr, &action, &data);
  }
  fs::path root_;
};

TEST_F(WinTrust, OnlyAFileSignedByThePublisherVerifies) {
  struct Case {
    const char* key;
    const char* package;
    LONG expected;
  } cases[] = {
      {"publisher.pem", "firmware.exe", ERROR_SUCCESS},
      {"publisher.pem", "installer.exe", ERROR_SUCCESS},
      {"publisher.pem", "unsigned.exe", TRUST_E_NOSIGNATURE},
      {"publisher.pem", "wrongkey.exe", TRUST_E_BAD_DIGEST},
      {"publisher.pem", "othersig.exe", TRUST_E_BAD_DIGEST},
      {"publisher.pem", "truncated.exe", TRUST_E_BAD_DIGEST},
      {"publisher.pem", "missing.exe", TRUST_E_NOSIGNATURE},
      {"stranger.pem", "firmware.exe", TRUST_E_BAD_DIGEST},
      {"stranger.pem", "wrongkey.exe", ERROR_SUCCESS},
      {"missing.pem", "firmware.exe", CERT_E_UNTRUSTEDROOT},
      {"publisher-private.pem", "firmware.exe", CERT_E_UNTRUSTEDROOT},  // not a public key file
      {"catalog.json", "firmware.exe", CERT_E_UNTRUSTEDROOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.package);
    TrustKey(kData + "/" + c.key);
    EXPECT_EQ(Verify(kData + "/packages/" + c.package), c.expected);
  }
}

TEST_F(WinTrust, WithoutAKeyOrWithAnUnknownActionNothingVerifies) {
  EXPECT_EQ(Verify(kData + "/packages/firmware.exe"), CERT_E_UNTRUSTEDROOT);
  TrustKey(kData + "/publisher.pem");
  GUID other = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  other.Data1 ^= 1;
  EXPECT_EQ(Verify(kData + "/packages/firmware.exe", other), TRUST_E_ACTION_UNKNOWN);
  EXPECT_EQ(WinVerifyTrust(nullptr, &other, nullptr), TRUST_E_ACTION_UNKNOWN);
}

}  // namespace
