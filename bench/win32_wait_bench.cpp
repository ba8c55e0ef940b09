// Costs of the kernel half: an event handed between two threads, a zero wait, and code-page conversion.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

void BM_EventPingPong(benchmark::State& state) {
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    while (WaitForSingleObject(ping, 5000) == WAIT_OBJECT_0 && !stop) SetEvent(pong);
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, 5000);
  }
  stop = true;
  SetEvent(ping);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(BM_EventPingPong);

void BM_WaitMultipleZero(benchmark::State& state) {
  HANDLE events[4];
  for (HANDLE& e : events) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetEvent(events[3]);
  for (auto _ : state) benchmark::DoNotOptimize(WaitForMultipleObjects(4, events, FALSE, 0));
  for (HANDLE e : events) CloseHandle(e);
}
BENCHMARK(BM_WaitMultipleZero);

void BM_Utf8ToWide(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "鼠标配置 profile ";
  std::wstring out(text.size() + 1, L'\0');
  for (auto _ : state)
    benchmark::DoNotOptimize(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToWide);

void BM_AnsiToWide(benchmark::State& state) {
  std::string text(1024, '\xe9');
  std::wstring out(text.size() + 1, L'\0');
  for (auto _ : state)
    benchmark::DoNotOptimize(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiToWide);

}  // namespace
