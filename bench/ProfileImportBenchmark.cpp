// An import of a mouse profile that holds many members the device does not know, as the window takes it
// on its thread: the file read and parsed, fitted to the device's template (every unknown member dropped
// and told in the log line), measured and written as the new profile's file. The fit is linear in the
// file's size, so that five times the members take about five times as long (goal: 100,000 members, a
// file of 1.2 MB as one line and 2.9 MB in the styled form, within 1 s).
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "JsonFile.h"
#include "ProfileImport.h"

namespace {

DuiLib::CDuiString Wide(const std::string& s) { return DuiLib::CDuiString(std::wstring(s.begin(), s.end()).c_str()); }

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "periconf-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

void BM_ImportWithUnknownMembers(benchmark::State& state) {
  const Json::Value templateDoc = CJsonFile::ReadJsonFile(Wide(std::string(PERICONF_DEFAULT_DATA_DIR) + "/mouse.Json"));
  if (!templateDoc.isObject()) {
    state.SkipWithError("no mouse template");
    return;
  }
  const std::string folder = TempFolder();
  Json::Value picked = templateDoc;
  picked["profilename"] = "picked";
  picked["profileUUID"] = "2024_03_05_09_07_02_045";
  Json::Value& entry = picked["Device"][0u];
  for (int i = 0; i < state.range(0); ++i) entry["Unknown" + std::to_string(i)] = i % 10;
  const DuiLib::CDuiString path = Wide(folder + "/picked.json");
  const DuiLib::CDuiString target = Wide(folder + "/2024_03_05_09_07_02_046.Json");
  CJsonFile::WriteJsonFile(path, picked, CJsonFile::FailureNotice::Caller, CJsonFile::kMaxFileSize);
  const auto fileSize = std::filesystem::file_size(folder + "/picked.json");
  for (auto _ : state) {
    Json::Value imported = CJsonFile::ReadJsonFile(path, CJsonFile::kMaxFileSize, nullptr);
    ProfileImportProblem problem;
    if (!FitImportedProfile(imported, templateDoc, &problem, true)) {
      state.SkipWithError(problem.detail.c_str());
      break;
    }
    benchmark::DoNotOptimize(CJsonFile::FitsUserFile(imported));
    CJsonFile::WriteJsonFile(target, imported, CJsonFile::FailureNotice::Caller);
  }
  state.counters["file_MB"] = static_cast<double>(fileSize) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  if (state.range(0) == 100000) state.SetLabel("goal: under 1000 ms");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ImportWithUnknownMembers)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
