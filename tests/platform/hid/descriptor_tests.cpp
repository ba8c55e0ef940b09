// The report-descriptor parser and the HidP_* calls over hand-made descriptors.
#include <gtest/gtest.h>

#include <vector>

#include "hidpi.h"
#include "plat_hid/ReportDescriptor.h"
#include "../../../platform/hid/src/PreparsedData.h"

namespace {

using plat::hid::CollectionInfo;

// Preparsed data straight from a descriptor, as HidD_GetPreparsedData hands it out.
struct Parsed {
  explicit Parsed(const std::vector<uint8_t>& descriptor) {
    std::vector<CollectionInfo> out;
    ok = plat::hid::ParseReportDescriptor(descriptor.data(), descriptor.size(), out, &error);
    if (ok && !out.empty()) data.info = std::make_shared<CollectionInfo>(out.front());
    count = out.size();
  }
  PHIDP_PREPARSED_DATA pp() { return &data; }
  bool ok = false;
  size_t count = 0;
  std::string error;
  _HIDP_PREPARSED_DATA data;
};

HIDP_CAPS CapsOf(Parsed& p) {
  HIDP_CAPS caps{};
  EXPECT_EQ(HidP_GetCaps(p.pp(), &caps), HIDP_STATUS_SUCCESS);
  return caps;
}

// Consumer control, no report id, an array of two 16-bit usage indices.
const std::vector<uint8_t> kConsumerArray = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,
    0x75, 0x10, 0x95, 0x02, 0x81, 0x00, 0xC0};

TEST(ReportDescriptor, ConsumerUsageArray) {
  Parsed p(kConsumerArray);
  ASSERT_TRUE(p.ok) << p.error;
  HIDP_CAPS caps = CapsOf(p);
  EXPECT_EQ(caps.UsagePage, 0x0C);
  EXPECT_EQ(caps.Usage, 0x01);
  EXPECT_EQ(caps.InputReportByteLength, 5);  // the id byte (0 without ids) and two 16-bit fields
  EXPECT_EQ(caps.OutputReportByteLength, 0);
  EXPECT_EQ(caps.NumberInputButtonCaps, 1);
  EXPECT_EQ(caps.NumberInputValueCaps, 0);

  HIDP_BUTTON_CAPS b[2];
  USHORT n = 2;
  ASSERT_EQ(HidP_GetSpecificButtonCaps(HidP_Input, 0, 0, 0, b, &n, p.pp()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(n, 1);
  EXPECT_TRUE(b[0].IsRange);
  EXPECT_EQ(b[0].Range.UsageMin, 0);
  EXPECT_EQ(b[0].Range.UsageMax, 0x3FF);
  EXPECT_EQ(b[0].Range.DataIndexMax, 0x3FF);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x0C, p.pp()), 2u);

  char report[5] = {0, static_cast<char>(0xE9), 0x00, static_cast<char>(0xEA), 0x00};
  USAGE usages[2] = {};
  ULONG len = 2;
  ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &len, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(len, 2u);
  EXPECT_EQ(usages[0], 0xE9);
  EXPECT_EQ(usages[1], 0xEA);

  len = 1;
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &len, p.pp(), report, 5), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 2u);

  // A field outside the logical range carries no usage.
  char outside[5] = {0, 0x00, 0x05, static_cast<char>(0xCD), 0x00};
  len = 2;
  ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &len, p.pp(), outside, 5), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(len, 1u);
  EXPECT_EQ(usages[0], 0xCD);

  len = 2;
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x07, 0, usages, &len, p.pp(), report, 5), HIDP_STATUS_USAGE_NOT_FOUND);
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &len, p.pp(), report, 4), HIDP_STATUS_INVALID_REPORT_LENGTH);
  EXPECT_EQ(HidP_GetUsages(HidP_Output, 0x0C, 0, usages, &len, p.pp(), report, 5), HIDP_STATUS_INVALID_REPORT_LENGTH);
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &len, nullptr, report, 5),
            HIDP_STATUS_INVALID_PREPARSED_DATA);
}

// Generic desktop pointer, report id 2: three buttons and padding, then X, Y, Z as one value range in a
// physical sub-collection, with a physical range ten times the logical one.
const std::vector<uint8_t> kPointer = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02,
    0x75, 0x05, 0x95, 0x01, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x01, 0xA1, 0x00,
    0x19, 0x30, 0x29, 0x32, 0x15, 0x81, 0x25, 0x7F, 0x36, 0x0A, 0xFB, 0x46, 0xF6, 0x04,
    0x75, 0x08, 0x95, 0x03, 0x81, 0x06,
    0xC0, 0xC0};

TEST(ReportDescriptor, ValueRangeOfThreeUsagesAndButtons) {
  Parsed p(kPointer);
  ASSERT_TRUE(p.ok) << p.error;
  HIDP_CAPS caps = CapsOf(p);
  EXPECT_EQ(caps.InputReportByteLength, 5);  // id, buttons byte, X, Y, Z
  EXPECT_EQ(caps.NumberLinkCollectionNodes, 2);
  EXPECT_EQ(caps.NumberInputButtonCaps, 1);
  EXPECT_EQ(caps.NumberInputValueCaps, 1);
  EXPECT_EQ(caps.NumberInputDataIndices, 6);

  HIDP_VALUE_CAPS v{};
  USHORT n = 1;
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 0, 0x31, &v, &n, p.pp()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(n, 1);
  EXPECT_TRUE(v.IsRange);
  EXPECT_EQ(v.Range.UsageMin, 0x30);
  EXPECT_EQ(v.Range.UsageMax, 0x32);
  EXPECT_EQ(v.ReportCount, 3);
  EXPECT_EQ(v.BitSize, 8);
  EXPECT_EQ(v.ReportID, 2);
  EXPECT_EQ(v.LinkCollection, 1);
  EXPECT_EQ(v.LinkUsage, 0x01);
  EXPECT_EQ(v.LogicalMin, -127);
  EXPECT_EQ(v.LogicalMax, 127);
  EXPECT_EQ(v.PhysicalMin, -1270);
  EXPECT_EQ(v.PhysicalMax, 1270);
  EXPECT_FALSE(v.IsAbsolute);
  n = 1;
  EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 0, 0x38, &v, &n, p.pp()), HIDP_STATUS_USAGE_NOT_FOUND);
  EXPECT_EQ(n, 0);

  char report[5] = {2, 0x05, 10, static_cast<char>(-2), 127};
  ULONG raw = 0;
  ASSERT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x30, &raw, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(raw, 10u);
  ASSERT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x31, &raw, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(raw, 0xFEu);  // raw bits, not sign-extended
  LONG scaled = 0;
  ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x31, &scaled, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, -20);
  ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 1, 0x32, &scaled, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, 1270);
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x33, &raw, p.pp(), report, 5), HIDP_STATUS_USAGE_NOT_FOUND);

  USAGE buttons[3] = {};
  ULONG len = 3;
  ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x09, 0, buttons, &len, p.pp(), report, 5), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(len, 2u);
  EXPECT_EQ(buttons[0], 1);
  EXPECT_EQ(buttons[1], 3);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 0x09, p.pp()), 3u);
}

// Two input reports of different sizes and a feature report in one collection.
const std::vector<uint8_t> kTwoReports = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x85, 0x01, 0x09, 0x10, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    0x85, 0x02, 0x09, 0x20, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02,
    0x85, 0x05, 0x09, 0x30, 0x75, 0x08, 0x95, 0x40, 0xB1, 0x02,
    0xC0};

TEST(ReportDescriptor, ReportIds) {
  Parsed p(kTwoReports);
  ASSERT_TRUE(p.ok) << p.error;
  HIDP_CAPS caps = CapsOf(p);
  EXPECT_EQ(caps.InputReportByteLength, 5);     // the longer input report (id 2: 4 bytes) and its id
  EXPECT_EQ(caps.FeatureReportByteLength, 65);  // 64 bytes and the id
  EXPECT_EQ(caps.OutputReportByteLength, 0);

  char first[5] = {1, 0x42, 0, 0, 0};
  char second[5] = {2, 0x34, 0x12, 0x78, 0x56};
  ULONG v = 0;
  ASSERT_EQ(HidP_GetUsageValue(HidP_Input, 0xFF00, 0, 0x10, &v, p.pp(), first, 5), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(v, 0x42u);
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0xFF00, 0, 0x10, &v, p.pp(), second, 5),
            HIDP_STATUS_INCOMPATIBLE_REPORT_ID);
  // Usage 0x20 is one usage over two fields: a value array, not a value.
  EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0xFF00, 0, 0x20, &v, p.pp(), second, 5), HIDP_STATUS_IS_VALUE_ARRAY);

  HIDP_VALUE_CAPS vc[4];
  USHORT n = 1;
  EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, vc, &n, p.pp()), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 1);
  n = 4;
  ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, vc, &n, p.pp()), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(vc[0].ReportID, 1);
  EXPECT_EQ(vc[1].ReportID, 2);
  EXPECT_EQ(vc[1].ReportCount, 2);
  EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Output, 0, 0, 0, vc, &n, p.pp()), HIDP_STATUS_USAGE_NOT_FOUND);
  EXPECT_EQ(HidP_GetSpecificValueCaps(static_cast<HIDP_REPORT_TYPE>(7), 0, 0, 0, vc, &n, p.pp()),
            HIDP_STATUS_INVALID_REPORT_TYPE);
}

// One 32-bit input value (report id 1) with the given logical and physical limits.
std::vector<uint8_t> Wide32Value(int32_t lmin, int32_t lmax, int32_t pmin, int32_t pmax) {
  auto le = [](uint8_t tag, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return std::vector<uint8_t>{tag, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  };
  std::vector<uint8_t> d = {0x05, 0x01, 0x09, 0x30, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30};
  for (auto part : {le(0x17, lmin), le(0x27, lmax), le(0x37, pmin), le(0x47, pmax)}) d.insert(d.end(), part.begin(), part.end());
  d.insert(d.end(), {0x75, 0x20, 0x95, 0x01, 0x81, 0x02, 0xC0});
  return d;
}

TEST(ReportDescriptor, ScaledValueAtTheLimitsOfA32BitField) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    int32_t lmin, lmax, pmin, pmax, raw;
    LONG expected;
  } cases[] = {
      {kMin, kMax, kMin, kMax, kMin, kMin},  // full ranges: the product passes 64 bits
      {kMin, kMax, kMin, kMax, kMax, kMax},
      {kMin, kMax, kMin, kMax, 0, 0},
      {kMin, kMax, kMin, kMax, -1, -1},
      {kMin, kMax, 0, 1000, kMax, 1000},
      {kMin, kMax, 0, 1000, kMin, 0},
      {0, 255, kMin, kMax, 255, kMax},
      {0, 255, kMin, kMax, 0, kMin},
      {-100, 100, 0, 0, 50, 50},  // no physical range: the logical one stands for it
  };
  for (const auto& c : cases) {
    Parsed p(Wide32Value(c.lmin, c.lmax, c.pmin, c.pmax));
    ASSERT_TRUE(p.ok) << p.error;
    auto u = static_cast<uint32_t>(c.raw);
    CHAR report[5] = {1, static_cast<CHAR>(u), static_cast<CHAR>(u >> 8), static_cast<CHAR>(u >> 16),
                      static_cast<CHAR>(u >> 24)};
    LONG scaled = 12345;
    ASSERT_EQ(HidP_GetScaledUsageValue(HidP_Input, 0x01, 0, 0x30, &scaled, p.pp(), report, 5), HIDP_STATUS_SUCCESS)
        << c.lmin << ".." << c.lmax << " raw " << c.raw;
    EXPECT_EQ(scaled, c.expected) << c.lmin << ".." << c.lmax << " -> " << c.pmin << ".." << c.pmax << " raw " << c.raw;
  }
}

TEST(ReportDescriptor, TopLevelCollectionsAndMalformedDescriptors) {
  std::vector<uint8_t> two = kConsumerArray;
  two.insert(two.end(), kPointer.begin(), kPointer.end());
  std::vector<CollectionInfo> out;
  ASSERT_TRUE(plat::hid::ParseReportDescriptor(two.data(), two.size(), out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].usagePage, 0x0C);
  EXPECT_EQ(out[1].usagePage, 0x01);
  EXPECT_EQ(out[1].usage, 0x02);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"no end collection", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01}},
      {"end without collection", {0xC0}},
      {"main item outside a collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
      {"item cut short", {0x05, 0x0C, 0x26, 0xFF}},
      {"report id 0", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
  };
  for (auto& c : bad) EXPECT_FALSE(plat::hid::ParseReportDescriptor(c.bytes.data(), c.bytes.size(), out)) << c.name;
}

}  // namespace
