// The report-descriptor parser and the HidP_* readers: a descriptor from a device, then reports of
// each of its collections read through every reader.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "PreparsedData.h"
#include "hidpi.h"
#include "plat_hid/ReportDescriptor.h"

namespace {

void ReadReports(const std::shared_ptr<const plat::hid::CollectionInfo>& info, FuzzedDataProvider& in) {
  _HIDP_PREPARSED_DATA pp;
  pp.info = info;
  PHIDP_PREPARSED_DATA data = &pp;
  HIDP_CAPS caps;
  HidP_GetCaps(data, &caps);
  for (int t = 0; t <= 3; ++t) {  // 3: a type the caller got wrong
    auto type = static_cast<HIDP_REPORT_TYPE>(t);
    std::vector<HIDP_BUTTON_CAPS> buttons(in.ConsumeIntegralInRange<USHORT>(0, 64));
    std::vector<HIDP_VALUE_CAPS> values(in.ConsumeIntegralInRange<USHORT>(0, 64));
    USHORT nb = static_cast<USHORT>(buttons.size()), nv = static_cast<USHORT>(values.size());
    HidP_GetSpecificButtonCaps(type, 0, 0, 0, buttons.empty() ? nullptr : buttons.data(), &nb, data);
    HidP_GetSpecificValueCaps(type, 0, 0, 0, values.empty() ? nullptr : values.data(), &nv, data);
    HidP_MaxUsageListLength(type, 0, data);

    ULONG length = t < 3 ? info->reportLength[t] : in.ConsumeIntegralInRange<ULONG>(0, 64);
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
    bytes.resize(length ? length : 1);
    auto* report = reinterpret_cast<PCHAR>(bytes.data());
    for (USHORT i = 0; i < nb && i < buttons.size(); ++i) {
      std::vector<USAGE> usages(in.ConsumeIntegralInRange<ULONG>(0, 512));
      ULONG count = static_cast<ULONG>(usages.size());
      HidP_GetUsages(type, buttons[i].UsagePage, buttons[i].LinkCollection, usages.empty() ? nullptr : usages.data(),
                     &count, data, report, length);
    }
    for (USHORT i = 0; i < nv && i < values.size(); ++i) {
      const HIDP_VALUE_CAPS& v = values[i];
      USAGE usage = v.IsRange ? in.ConsumeIntegralInRange<USAGE>(v.Range.UsageMin, v.Range.UsageMax) : v.NotRange.Usage;
      ULONG raw = 0;
      LONG scaled = 0;
      HidP_GetUsageValue(type, v.UsagePage, v.LinkCollection, usage, &raw, data, report, length);
      HidP_GetScaledUsageValue(type, v.UsagePage, v.LinkCollection, usage, &scaled, data, report, length);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<uint8_t> descriptor = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
  std::vector<plat::hid::CollectionInfo> collections;
  if (!plat::hid::ParseReportDescriptor(descriptor.data(), descriptor.size(), collections)) return 0;
  for (auto& c : collections) ReadReports(std::make_shared<const plat::hid::CollectionInfo>(std::move(c)), in);
  return 0;
}
