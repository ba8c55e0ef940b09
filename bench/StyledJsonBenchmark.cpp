// Cost of turning a keyboard profile entry (170 key colours, a key list, light settings) into the
// styled file text, and of parsing that text back: every setting change on a page pays both.
#include <benchmark/benchmark.h>

#include "JsonFile.h"
#include "StyledJsonWriter.h"

namespace {

Json::Value KeyboardProfile() {
  Json::Value entry;
  for (int k = 0; k < 170; ++k) {
    Json::Value c;
    c["Red"] = k & 0xFF;
    c["Green"] = 10;
    c["Blue"] = 200;
    c["Alpha"] = 255;
    entry["CustomLightMode"]["LightColorInfo"][0].append(c);
  }
  for (int k = 0; k < 120; ++k) {
    Json::Value key;
    key["Assignment"] = 0x200000 + k;
    key["DefaultAssignment"] = 0x200000 + k;
    entry["KeyList"].append(key);
  }
  entry["LightInfo"]["SelectItem"] = 3;
  entry["SystemStages"]["Repeat"] = 20;
  Json::Value file;
  file["profilename"] = "\xE9\x85\x8D\xE7\xBD\xAE 1";
  file["profileUUID"] = "2024_03_05_09_07_02_045";
  file["Device"].append(entry);
  return file;
}

void BM_StyledWrite(benchmark::State& state) {
  Json::Value doc = KeyboardProfile();
  for (auto _ : state) benchmark::DoNotOptimize(CJsonFile::FileText(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(CJsonFile::FileText(doc).size()));
}
BENCHMARK(BM_StyledWrite);

void BM_ParseStyledText(benchmark::State& state) {
  std::string text = CJsonFile::FileText(KeyboardProfile());
  for (auto _ : state) {
    Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
    benchmark::DoNotOptimize(reader.parse(text, root, true));
#pragma GCC diagnostic pop
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseStyledText);

}  // namespace
