// A copy-data send of 2000 bytes (the audio helper's spectrum, every 30 ms) as each end of the bus
// handles its frame: the asker writing the request, the bus thread reading it into the request and the
// block's bytes. The block in hex inside the JSON (the form a peer may still write by hand) against the
// block in binary after the JSON (what the bus client writes).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../platform/user/bus_wire.h"
#include "../platform/user/user_services.h"

namespace {

using namespace plat::user;

constexpr size_t kBlockBytes = 2000;

std::string Block() {
  std::string block(kBlockBytes, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  return block;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Json::Value Request(bool binary, const std::string& block) {
  Json::Value r;
  r["op"] = "send";
  r["hwnd"] = 0x12345678;
  r["msg"] = 74;
  r["wp"] = 0x12345679;
  r["lp"] = 0;
  r["flags"] = 3;
  r["timeout"] = 1500;
  r["copydata"]["data"] = 1;
  if (binary) r["copydata"]["size"] = static_cast<Json::UInt>(block.size());
  else r["copydata"]["bytes"] = Hex(block);
  return r;
}

// The asker: the request's frame body.
void BM_WriteRequest(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string block = Block();
  for (auto _ : state) {
    const Json::Value request = Request(binary, block);
    benchmark::DoNotOptimize(RequestBody(ToJson(request), binary ? block : std::string()));
  }
  state.SetLabel(binary ? "binary" : "hex");
}
BENCHMARK(BM_WriteRequest)->Arg(0)->Arg(1);

// The bus thread: the body counted and parsed, and the block's bytes taken out (decoded from hex).
void BM_ReadRequest(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string block = Block();
  const std::string body = RequestBody(ToJson(Request(binary, block)), binary ? block : std::string());
  for (auto _ : state) {
    std::optional<ParsedRequest> request = ParseRequestFrame(body, 0);
    std::vector<uint8_t> bytes;
    if (request->block) bytes.assign(request->block->begin(), request->block->end());
    else HexDecode(request->json["copydata"]["bytes"].asString(), &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(binary ? "binary" : "hex");
}
BENCHMARK(BM_ReadRequest)->Arg(0)->Arg(1);

}  // namespace
