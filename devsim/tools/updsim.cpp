// updsim: the update server for Periconf, on 127.0.0.1.
//   updsim serve --root DIR [--port N] [--tls] [--query-fault F] [--package-fault [NAME=]F]... [--redirect CODE]
//                [--register]
// DIR holds catalog.json and the folder "packages" (as update_testdata writes them); --tls serves https
// with DIR's server-cert.pem and server-key.pem (a client trusts it through WIN32_TLS_CA_FILE). Query faults:
// status, non-json, missing-keys, hostile-name, endless, slow (a byte every 200 ms), oversized (past 2 MB),
// long-version (400 digits), header-trickle (header lines a byte every 200 ms without end), endless-headers
// (header lines without end). Package faults: status, no-length, truncated, stall, endless (no length, no
// end), slow (a byte every 200 ms), oversized (announces 1 TB), head-trickle and get-trickle (the HEAD's or
// the GET's header lines a byte every 200 ms without end), endless-headers, slow-headers (one header line
// a byte every 200 ms, then the answer). The header faults are answered on a second port (the query is
// redirected there, the offer's "path" names it).
// --redirect CODE (301, 302, 303, 307 or 308) gives a second base address, "<origin>redirect/api/", whose
// query answers with a redirect of that status to the real one (and what --register sets).
// --register points the current user's settings at this server: Periconf's "UpdateServer" and, when
// DIR holds publisher.pem, the signature check's "PublisherKey". Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "devsim/update_server.h"
#include "plat/text.h"

namespace {

bool SetText(LPCWSTR subKey, LPCWSTR name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

int Usage() {
  std::fprintf(stderr,
               "usage: updsim serve --root DIR [--port N] [--tls]\n"
               "                    [--query-fault status|non-json|missing-keys|hostile-name|endless|slow|oversized|long-version|\n"
               "                                   header-trickle|endless-headers|long-header-line]\n"
               "                    [--package-fault [NAME=]status|no-length|truncated|stall|endless|slow|oversized|\n"
               "                                     head-trickle|get-trickle|endless-headers|slow-headers|\n"
               "                                     long-header-line]...\n"
               "                    [--header-line BYTES]   the long header line's length (102400)\n"
               "                    [--redirect 301|302|303|307|308] [--register]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "serve") return Usage();
  std::string root;
  int port = 0;
  bool registerSettings = false, tls = false;
  int redirect = 0;
  long headerLine = 0;
  const std::map<std::string, devsim::QueryFault> queryFaults = {{"status", devsim::QueryFault::ErrorStatus},
                                                                 {"non-json", devsim::QueryFault::NonJson},
                                                                 {"missing-keys", devsim::QueryFault::MissingKeys},
                                                                 {"hostile-name", devsim::QueryFault::HostileName},
                                                                 {"endless", devsim::QueryFault::Endless},
                                                                 {"slow", devsim::QueryFault::Slow},
                                                                 {"oversized", devsim::QueryFault::Oversized},
                                                                 {"long-version", devsim::QueryFault::LongVersion},
                                                                 {"header-trickle", devsim::QueryFault::TrickledHeaders},
                                                                 {"endless-headers", devsim::QueryFault::EndlessHeaders},
                                                                 {"long-header-line", devsim::QueryFault::LongHeaderLine}};
  const std::map<std::string, devsim::PackageFault> packageFaults = {{"status", devsim::PackageFault::ErrorStatus},
                                                                     {"no-length", devsim::PackageFault::NoLength},
                                                                     {"truncated", devsim::PackageFault::Truncated},
                                                                     {"stall", devsim::PackageFault::Stall},
                                                                     {"endless", devsim::PackageFault::Endless},
                                                                     {"slow", devsim::PackageFault::Slow},
                                                                     {"oversized", devsim::PackageFault::Oversized},
                                                                     {"head-trickle", devsim::PackageFault::TrickledHead},
                                                                     {"get-trickle", devsim::PackageFault::TrickledGet},
                                                                     {"endless-headers", devsim::PackageFault::EndlessHeaders},
                                                                     {"slow-headers", devsim::PackageFault::SlowHeaders},
                                                                     {"long-header-line", devsim::PackageFault::LongHeaderLine}};
  devsim::QueryFault queryFault = devsim::QueryFault::None;
  std::vector<std::pair<std::string, devsim::PackageFault>> faults;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--root" && hasValue) {
      root = args[++i];
    } else if (a == "--port" && hasValue) {
      port = std::atoi(args[++i].c_str());
    } else if (a == "--query-fault" && hasValue) {
      auto it = queryFaults.find(args[++i]);
      if (it == queryFaults.end()) return Usage();
      queryFault = it->second;
    } else if (a == "--package-fault" && hasValue) {
      std::string value = args[++i], name;
      if (size_t eq = value.find('='); eq != std::string::npos) {
        name = value.substr(0, eq);
        value = value.substr(eq + 1);
      }
      auto it = packageFaults.find(value);
      if (it == packageFaults.end()) return Usage();
      faults.emplace_back(name, it->second);
    } else if (a == "--redirect" && hasValue) {
      redirect = std::atoi(args[++i].c_str());
      if (redirect != 301 && redirect != 302 && redirect != 303 && redirect != 307 && redirect != 308) return Usage();
    } else if (a == "--header-line" && hasValue) {
      headerLine = std::atol(args[++i].c_str());
      if (headerLine <= 0) return Usage();
    } else if (a == "--tls") {
      tls = true;
    } else if (a == "--register") {
      registerSettings = true;
    } else {
      return Usage();
    }
  }
  if (root.empty()) return Usage();

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  devsim::UpdateServer server(root + "/packages", tls ? root + "/server-cert.pem" : "",
                              tls ? root + "/server-key.pem" : "");
  std::string error;
  if (!server.LoadCatalog(root + "/catalog.json", &error)) {
    std::fprintf(stderr, "updsim: %s\n", error.c_str());
    return 1;
  }
  server.SetQueryFault(queryFault);
  if (headerLine > 0) server.SetLongHeaderLine(static_cast<size_t>(headerLine));
  for (const auto& [name, fault] : faults) server.SetPackageFault(name, fault);
  if (!server.Start(port)) {
    std::fprintf(stderr, "updsim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::string base = server.BaseUrl();
  if (redirect != 0) {
    server.AddRedirect("/redirect/api/updates", redirect, "/api/updates");
    base = server.Origin() + "redirect/api/";
  }
  if (registerSettings) {
    bool ok = SetText(L"SOFTWARE\\KORVA-R512Zedar", L"UpdateServer", plat::Wide(base));
    std::string key = root + "/publisher.pem";
    if (FILE* f = std::fopen(key.c_str(), "rb")) {
      std::fclose(f);
      ok = SetText(L"Software\\Win32Layer\\WinTrust", L"PublisherKey", plat::Wide(key)) && ok;
    }
    if (!ok) std::fprintf(stderr, "updsim: the settings could not be written\n");
  }
  std::printf("updsim: serving %s\n", base.c_str());
  std::fflush(stdout);
  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  server.Stop();
  return 0;
}
