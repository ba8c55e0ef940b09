// WinVerifyTrust over OpenSSL: the detached signature "<file>.sig" is checked against the publisher's
// public key named by the layer's setting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../include/plat/desktop_dir.h"
#include "../include/plat/registry_value.h"
#include "../include/plat/text.h"
#include "../include/softpub.h"

namespace {

constexpr wchar_t kTrustKey[] = L"Software\\Win32Layer\\WinTrust";
constexpr size_t kMaxSignatureSize = 16 * 1024;
constexpr size_t kMaxKeyFileSize = 64 * 1024;

void LogNotice(const std::string& text) {
  std::string line = "[wintrust] " + text + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

struct FileCloser {
  void operator()(int* fd) const {
    if (*fd >= 0) close(*fd);
    delete fd;
  }
};
using UniqueFd = std::unique_ptr<int, FileCloser>;

// A regular file opened for reading (a name that is a link to something else is opened as what it names).
UniqueFd OpenRegular(const std::string& path, off_t* size) {
  UniqueFd fd(new int(open(path.c_str(), O_RDONLY | O_CLOEXEC)));
  struct stat st;
  if (*fd < 0 || fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (size) *size = st.st_size;
  return fd;
}

// The whole of a small file; false when it is missing, not a regular file or above maxSize.
bool ReadSmallFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& bytes) {
  off_t size = 0;
  UniqueFd fd = OpenRegular(path, &size);
  if (!fd || size < 0 || static_cast<size_t>(size) > maxSize) return false;
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(*fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::unique_ptr<EVP_PKEY, KeyFree> LoadPublisherKey() {
  std::wstring setting;
  if (!plat::ReadRegistryText(kTrustKey, L"PublisherKey", setting) || setting.empty()) {
    LogNotice("no publisher key is set (HKCU\\Software\\Win32Layer\\WinTrust PublisherKey): nothing verifies");
    return nullptr;
  }
  std::vector<unsigned char> pem;
  if (!ReadSmallFile(plat::ToNativePath(setting.c_str()), kMaxKeyFileSize, pem)) {
    LogNotice("the publisher key file " + plat::Utf8(setting) + " cannot be read");
    return nullptr;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, KeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) LogNotice("the publisher key file " + plat::Utf8(setting) + " holds no public key");
  return key;
}

LONG VerifyFile(const std::string& path) {
  std::vector<unsigned char> signature;
  if (!ReadSmallFile(path + ".sig", kMaxSignatureSize, signature) || signature.empty()) {
    LogNotice("no signature for " + path);
    return TRUST_E_NOSIGNATURE;
  }
  auto key = LoadPublisherKey();
  if (!key) return CERT_E_UNTRUSTEDROOT;
  UniqueFd fd = OpenRegular(path, nullptr);
  if (!fd) {
    LogNotice("cannot read " + path);
    return CRYPT_E_FILE_ERROR;
  }
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    LogNotice("the publisher key cannot check SHA-256 signatures");
    return CERT_E_UNTRUSTEDROOT;
  }
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    ssize_t n = read(*fd, chunk.data(), chunk.size());
    if (n < 0) {
      LogNotice("cannot read " + path);
      return CRYPT_E_FILE_ERROR;
    }
    if (n == 0) break;
    if (EVP_DigestVerifyUpdate(ctx.get(), chunk.data(), static_cast<size_t>(n)) != 1) return TRUST_E_BAD_DIGEST;
  }
  if (EVP_DigestVerifyFinal(ctx.get(), signature.data(), signature.size()) != 1) {
    LogNotice("the signature of " + path + " does not match the file and the publisher key");
    return TRUST_E_BAD_DIGEST;
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG WINAPI WinVerifyTrust(HWND, GUID* action, LPVOID data) {
  static const GUID kVerifyV2 = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  if (!action || !(*action == kVerifyV2)) return TRUST_E_ACTION_UNKNOWN;
  auto* trust = static_cast<WINTRUST_DATA*>(data);
  if (!trust || trust->cbStruct < sizeof(WINTRUST_DATA)) return TRUST_E_SUBJECT_FORM_UNKNOWN;
  if (trust->dwStateAction == WTD_STATEACTION_CLOSE) return ERROR_SUCCESS;  // no state is kept
  if (trust->dwUnionChoice != WTD_CHOICE_FILE || !trust->pFile || !trust->pFile->pcwszFilePath ||
      !*trust->pFile->pcwszFilePath)
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  return VerifyFile(plat::ToNativePath(trust->pFile->pcwszFilePath));
}
