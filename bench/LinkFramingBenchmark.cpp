// Cost of framing one command report: the checksum every request carries and the CRC of the light stream.
#include <benchmark/benchmark.h>

#include "CommandReport.h"
#include "Crc16Modbus.h"

static void BM_Crc16ModbusLightReport(benchmark::State& state) {
  BYTE report[64];
  for (int i = 0; i < 64; ++i) report[i] = static_cast<BYTE>(i * 7);
  for (auto _ : state) {
    StoreReportCrc(report);
    benchmark::DoNotOptimize(report[1]);
    report[8]++;
  }
}
BENCHMARK(BM_Crc16ModbusLightReport);

static void BM_ReportChecksum(benchmark::State& state) {
  BYTE report[64];
  for (int i = 0; i < 64; ++i) report[i] = static_cast<BYTE>(i * 5);
  for (auto _ : state) {
    StoreReportChecksum(report);
    benchmark::DoNotOptimize(report[1]);
    report[8]++;
  }
}
BENCHMARK(BM_ReportChecksum);
