// A 50 MB package from the local update server: DownloadFile reads it at loopback speed (bytes per
// second as the figure), with nothing in its loop that waits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "HttpClient.h"
#include "devsim/update_server.h"

namespace {

constexpr size_t kPackageBytes = 50u * 1024 * 1024;

void BM_DownloadPackage(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "periconf-bench-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  std::filesystem::create_directory(folder + "/packages");
  {
    std::ofstream out(folder + "/packages/big.exe", std::ios::binary);
    std::string block(1 << 20, '\x5A');
    for (size_t done = 0; done < kPackageBytes; done += block.size()) out.write(block.data(), block.size());
  }
  devsim::UpdateServer server(folder + "/packages");
  if (!server.Start()) {
    state.SkipWithError("the update server did not start");
    return;
  }
  const std::string url = server.Origin() + "packages/big.exe";
  const std::wstring wideUrl(url.begin(), url.end());
  const std::string target = folder + "/big.exe";
  const std::wstring wideTarget(target.begin(), target.end());
  for (auto _ : state) {
    if (!DownloadFile(wideUrl.c_str(), wideTarget.c_str(), nullptr, nullptr)) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
  server.Stop();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DownloadPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
