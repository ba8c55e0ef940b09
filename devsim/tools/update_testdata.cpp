// update_testdata OUTDIR: the keys, packages and catalogue that the update server serves in tests and
// for a person who wants to try the online update.
//
//   publisher.pem / publisher-private.pem   the key pair packages are signed with
//   stranger.pem / stranger-private.pem     a second key pair, which nobody trusts
//   packages/firmware.exe (+ .sig)          a firmware package: a script that records its start and succeeds
//   packages/installer.exe (+ .sig)         an application installer of the same kind
//   packages/failing.exe (+ .sig)           a signed firmware package that ends with exit code 3
//   packages/unsigned.exe                   no signature
//   packages/wrongkey.exe (+ .sig)          signed with the stranger's key
//   packages/othersig.exe (+ .sig)          carries the signature of firmware.exe
//   packages/truncated.exe (+ .sig)         the first half of a file whose whole was signed
//   packages/broken.exe (+ .sig)            signed, but no program the system can start
//   server-cert.pem / server-key.pem        a self-signed certificate for 127.0.0.1, for the server over https
//   catalog.json                            an offer for every row of the program's component table
// The packages write "<name> <arguments>" to the file named by PERICONF_TEST_PACKAGE_LOG, when set.
#include <sys/stat.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "StringHelpers.h"
#include "UpdateComponents.h"

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) return false;
  }
  chmod(temp.c_str(), mode);
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool WriteKeys(const Key& key, const std::string& publicPath, const std::string& privatePath) {
  std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), BIO_free), priv(BIO_new(BIO_s_mem()), BIO_free);
  if (!PEM_write_bio_PUBKEY(pub.get(), key.get()) ||
      !PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
    return false;
  char* data = nullptr;
  long n = BIO_get_mem_data(pub.get(), &data);
  std::string pubText(data, static_cast<size_t>(n));
  n = BIO_get_mem_data(priv.get(), &data);
  std::string privText(data, static_cast<size_t>(n));
  return WriteFile(publicPath, pubText) && WriteFile(privatePath, privText, 0600);
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for ten years from yesterday.
bool WriteCertificate(const Key& key, const std::string& certPath, const std::string& keyPath) {
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!cert) return false;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (!PEM_write_bio_X509(out.get(), cert.get())) return false;
  char* data = nullptr;
  long n = BIO_get_mem_data(out.get(), &data);
  std::string pem(data, static_cast<size_t>(n));
  std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), BIO_free);
  if (!PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) return false;
  n = BIO_get_mem_data(priv.get(), &data);
  return WriteFile(certPath, pem) && WriteFile(keyPath, std::string(data, static_cast<size_t>(n)), 0600);
}

std::string Sign(const Key& key, const std::string& bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t size = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSignUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &size) != 1)
    return "";
  std::string signature(size, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size) != 1) return "";
  signature.resize(size);
  return signature;
}

// A package script of exactly `size` bytes (padded with a comment), so that downloads cross chunk bounds.
std::string PackageScript(const std::string& name, int exitCode, size_t size) {
  std::string script =
      "#!/bin/sh\n"
      "# Periconf test package " + name + ": records that it ran, then ends with code " + std::to_string(exitCode) +
      ".\n"
      "if [ -n \"$PERICONF_TEST_PACKAGE_LOG\" ]; then echo \"" + name + " $*\" >> \"$PERICONF_TEST_PACKAGE_LOG\"; fi\n"
      // A test that needs the package at work holds it while the file it names is there (30 s at most).
      "n=0; while [ -n \"$PERICONF_TEST_PACKAGE_HOLD\" ] && [ -e \"$PERICONF_TEST_PACKAGE_HOLD\" ] && [ $n -lt 600 ]; do\n"
      "  sleep 0.05; n=$((n + 1)); done\n"
      "exit " + std::to_string(exitCode) + "\n";
  if (script.size() + 2 < size) script += "#" + std::string(size - script.size() - 2, '.') + "\n";
  return script;
}

// What the server offers for each row of the program's component table, on each link: newer firmware
// for the mouse, the keyboard's firmware as it ships, and a newer program.
std::string Catalog() {
  struct Offer {
    const char* version;
    const char* versionName;
    int deviceId;
    const char* package;
  };
  const Offer offers[kUpdateComponentCount] = {{"0106", "1.06", 0, "firmware.exe"},
                                               {"0106", "1.06", 0, "firmware.exe"},
                                               {"0100", "1.00", 0, "firmware.exe"},
                                               {"1.1.1", "1.1.1", 1, "installer.exe"}};
  std::string text = "{\n  \"components\": [";
  bool first = true;
  for (int row = 0; row < kUpdateComponentCount; ++row) {
    for (int link : {kUpdateLinkWired, kUpdateLinkReceiver}) {
      if (UpdateComponentTable[row].kind == kUpdateKindProgram && link == kUpdateLinkReceiver) continue;
      UpdateComponentRecord component = UpdateComponentTable[row];
      component.version = 1;  // any version: a component without one has no key
      component.linkKind = link;
      const Offer& offer = offers[row];
      text += std::string(first ? "" : ",") + "\n    {\"app_key\": \"" + WideToUtf8(BuildAppKey(component)) +
              "\", \"name\": \"" + WideToUtf8(component.displayName) + "\", \"version\": \"" + offer.version +
              "\", \"version_name\": \"" + offer.versionName + "\", \"device_id\": " + std::to_string(offer.deviceId) +
              ", \"package\": \"" + offer.package + "\"}";
      first = false;
    }
  }
  return text + "\n  ]\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: update_testdata OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string packages = out + "/packages";
  // The whole path: a build folder's generator may not have made the folders above it.
  std::error_code error;
  std::filesystem::create_directories(packages, error);
  if (error) {
    std::fprintf(stderr, "update_testdata: cannot make %s: %s\n", packages.c_str(), error.message().c_str());
    return 1;
  }

  Key publisher(EVP_EC_gen("P-256")), stranger(EVP_EC_gen("P-256")), server(EVP_EC_gen("P-256"));
  if (!publisher || !stranger || !server ||
      !WriteKeys(publisher, out + "/publisher.pem", out + "/publisher-private.pem") ||
      !WriteKeys(stranger, out + "/stranger.pem", out + "/stranger-private.pem") ||
      !WriteCertificate(server, out + "/server-cert.pem", out + "/server-key.pem")) {
    std::fprintf(stderr, "update_testdata: cannot make the keys\n");
    return 1;
  }

  const std::string firmware = PackageScript("firmware.exe", 0, 8 * 1024);
  const std::string installer = PackageScript("installer.exe", 0, 3000);
  const std::string failing = PackageScript("failing.exe", 3, 2048);
  const std::string unsignedPackage = PackageScript("unsigned.exe", 0, 2048);
  const std::string wrongKey = PackageScript("wrongkey.exe", 0, 2048);
  const std::string otherSig = PackageScript("othersig.exe", 0, 2048);
  const std::string whole = PackageScript("truncated.exe", 0, 4096);
  const std::string broken = "MZ" + std::string(510, '\x90');
  const std::string firmwareSig = Sign(publisher, firmware);

  struct Entry {
    std::string name, bytes, signature;
  } entries[] = {
      {"firmware.exe", firmware, firmwareSig},
      {"installer.exe", installer, Sign(publisher, installer)},
      {"failing.exe", failing, Sign(publisher, failing)},
      {"unsigned.exe", unsignedPackage, ""},
      {"wrongkey.exe", wrongKey, Sign(stranger, wrongKey)},
      {"othersig.exe", otherSig, firmwareSig},
      {"truncated.exe", whole.substr(0, whole.size() / 2), Sign(publisher, whole)},
      {"broken.exe", broken, Sign(publisher, broken)},
  };
  for (const Entry& e : entries) {
    if (!WriteFile(packages + "/" + e.name, e.bytes, 0755) ||
        (!e.signature.empty() && !WriteFile(packages + "/" + e.name + ".sig", e.signature))) {
      std::fprintf(stderr, "update_testdata: cannot write %s\n", e.name.c_str());
      return 1;
    }
  }
  if (!WriteFile(out + "/catalog.json", Catalog())) {
    std::fprintf(stderr, "update_testdata: cannot write the catalogue\n");
    return 1;
  }
  return 0;
}
