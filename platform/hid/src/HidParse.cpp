// HidP_*: capabilities and report decoding from the parsed report descriptor, with HID.DLL's status codes.
#include <cstring>

#include "PreparsedData.h"
#include "hidpi.h"

using plat::hid::CollectionInfo;
using plat::hid::FieldCap;
using plat::hid::InfoOf;

namespace {

// Callers may pass any int as the type (the enumeration has int as its fixed underlying type, so
// that holds no undefined value); it is checked before it indexes anything.
bool ValidType(HIDP_REPORT_TYPE type) {
  const int t = static_cast<int>(type);
  return t == HidP_Input || t == HidP_Output || t == HidP_Feature;
}

bool LinkMatches(const FieldCap& cap, USHORT link) { return link == 0 || cap.linkCollection == link; }

// HIDP_BUTTON_CAPS and HIDP_VALUE_CAPS share their leading fields and the usage range union.
template <class Caps>
void FillCommon(const FieldCap& c, Caps& x) {
  std::memset(&x, 0, sizeof x);
  x.UsagePage = c.usagePage;
  x.ReportID = c.reportId;
  x.IsAlias = c.isAlias;
  x.BitField = c.bitField;
  x.LinkCollection = c.linkCollection;
  x.LinkUsage = c.linkUsage;
  x.LinkUsagePage = c.linkUsagePage;
  x.IsRange = c.isRange;
  x.IsStringRange = c.stringMin != c.stringMax;
  x.IsDesignatorRange = c.designatorMin != c.designatorMax;
  x.IsAbsolute = c.IsAbsolute();
  if (c.isRange) {
    x.Range.UsageMin = c.usageMin;
    x.Range.UsageMax = c.usageMax;
    x.Range.StringMin = c.stringMin;
    x.Range.StringMax = c.stringMax;
    x.Range.DesignatorMin = c.designatorMin;
    x.Range.DesignatorMax = c.designatorMax;
    x.Range.DataIndexMin = c.dataIndexMin;
    x.Range.DataIndexMax = c.dataIndexMax;
  } else {
    x.NotRange.Usage = c.usageMin;
    x.NotRange.StringIndex = c.stringMin;
    x.NotRange.DesignatorIndex = c.designatorMin;
    x.NotRange.DataIndex = c.dataIndexMin;
  }
}

void FillButton(const FieldCap& c, HIDP_BUTTON_CAPS& b) { FillCommon(c, b); }

void FillValue(const FieldCap& c, HIDP_VALUE_CAPS& v) {
  FillCommon(c, v);
  v.HasNull = c.HasNull();
  v.BitSize = c.bitSize;
  v.ReportCount = c.reportCount;
  v.UnitsExp = c.unitExponent;
  v.Units = c.unit;
  v.LogicalMin = c.logicalMin;
  v.LogicalMax = c.logicalMax;
  v.PhysicalMin = c.physicalMin;
  v.PhysicalMax = c.physicalMax;
}

template <class Caps, class Fill>
NTSTATUS SpecificCaps(HIDP_REPORT_TYPE type, USAGE page, USHORT link, USAGE usage, Caps* caps, PUSHORT length,
                      PHIDP_PREPARSED_DATA data, bool buttons, Fill fill) {
  const CollectionInfo* info = InfoOf(data);
  if (!info) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (!ValidType(type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
  if (!length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  USHORT room = caps ? *length : 0;
  USHORT found = 0;
  bool more = false;
  for (const auto& c : info->caps) {
    if (c.type != type || c.isButton != buttons) continue;
    if (page && c.usagePage != page) continue;
    if (!LinkMatches(c, link)) continue;
    if (usage && !c.Contains(usage)) continue;
    if (found < room) fill(c, caps[found++]);
    else more = true;
  }
  *length = found;
  if (more) return HIDP_STATUS_BUFFER_TOO_SMALL;
  return found ? HIDP_STATUS_SUCCESS : HIDP_STATUS_USAGE_NOT_FOUND;
}

NTSTATUS CheckReport(const CollectionInfo* info, HIDP_REPORT_TYPE type, PCHAR report, ULONG reportLength) {
  if (!info) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (!ValidType(type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
  if (!report || reportLength != info->reportLength[type] || reportLength == 0)
    return HIDP_STATUS_INVALID_REPORT_LENGTH;
  return HIDP_STATUS_SUCCESS;
}

bool SameReport(const CollectionInfo* info, const FieldCap& c, PCHAR report) {
  return !info->usesReportIds || c.reportId == static_cast<uint8_t>(report[0]);
}

}  // namespace

NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
  const CollectionInfo* info = InfoOf(data);
  if (!info) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (!caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  std::memset(caps, 0, sizeof *caps);
  caps->Usage = info->usage;
  caps->UsagePage = info->usagePage;
  caps->InputReportByteLength = info->reportLength[HidP_Input];
  caps->OutputReportByteLength = info->reportLength[HidP_Output];
  caps->FeatureReportByteLength = info->reportLength[HidP_Feature];
  caps->NumberLinkCollectionNodes = static_cast<USHORT>(info->nodes.size());
  caps->NumberInputButtonCaps = static_cast<USHORT>(info->ButtonCapCount(HidP_Input));
  caps->NumberInputValueCaps = static_cast<USHORT>(info->ValueCapCount(HidP_Input));
  caps->NumberInputDataIndices = info->dataIndices[HidP_Input];
  caps->NumberOutputButtonCaps = static_cast<USHORT>(info->ButtonCapCount(HidP_Output));
  caps->NumberOutputValueCaps = static_cast<USHORT>(info->ValueCapCount(HidP_Output));
  caps->NumberOutputDataIndices = info->dataIndices[HidP_Output];
  caps->NumberFeatureButtonCaps = static_cast<USHORT>(info->ButtonCapCount(HidP_Feature));
  caps->NumberFeatureValueCaps = static_cast<USHORT>(info->ValueCapCount(HidP_Feature));
  caps->NumberFeatureDataIndices = info->dataIndices[HidP_Feature];
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS WINAPI HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                           USAGE usage, PHIDP_BUTTON_CAPS caps, PUSHORT length,
                                           PHIDP_PREPARSED_DATA data) {
  return SpecificCaps(type, usagePage, linkCollection, usage, caps, length, data, true, FillButton);
}

NTSTATUS WINAPI HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                          USAGE usage, PHIDP_VALUE_CAPS caps, PUSHORT length,
                                          PHIDP_PREPARSED_DATA data) {
  return SpecificCaps(type, usagePage, linkCollection, usage, caps, length, data, false, FillValue);
}

ULONG WINAPI HidP_MaxUsageListLength(HIDP_REPORT_TYPE type, USAGE usagePage, PHIDP_PREPARSED_DATA data) {
  const CollectionInfo* info = InfoOf(data);
  if (!info || !ValidType(type)) return 0;
  ULONG n = 0;
  const FieldCap* lastArray = nullptr;
  for (const auto& c : info->caps) {
    if (c.type != type || !c.isButton) continue;
    if (usagePage && c.usagePage != usagePage) continue;
    if (c.isArray) {
      // The caps of one array item share its fields; count them once.
      if (lastArray && lastArray->bitOffset == c.bitOffset && lastArray->reportId == c.reportId) continue;
      n += c.reportCount;
      lastArray = &c;
    } else {
      n += static_cast<ULONG>(c.usageMax - c.usageMin) + 1;
    }
  }
  return n;
}

NTSTATUS WINAPI HidP_GetUsages(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection, PUSAGE usageList,
                               PULONG usageLength, PHIDP_PREPARSED_DATA data, PCHAR report, ULONG reportLength) {
  const CollectionInfo* info = InfoOf(data);
  NTSTATUS status = CheckReport(info, type, report, reportLength);
  if (status != HIDP_STATUS_SUCCESS) return status;
  if (!usageLength) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const auto* bytes = reinterpret_cast<const uint8_t*>(report);
  bool pageFound = false, reportFound = false;
  std::vector<USAGE> usages;
  for (const auto& c : info->caps) {
    if (c.type != type || !c.isButton || c.usagePage != usagePage || !LinkMatches(c, linkCollection)) continue;
    pageFound = true;
    if (!SameReport(info, c, report)) continue;
    reportFound = true;
    if (c.isArray) {
      for (uint32_t f = 0; f < c.reportCount; ++f) {
        int64_t v = plat::hid::SignedFieldValue(c, plat::hid::ReadField(c, f, bytes, reportLength));
        if (v < c.logicalMin || v > c.logicalMax) continue;
        int64_t index = v - c.logicalMin - static_cast<int64_t>(c.arrayIndexBase);
        if (index < 0 || index > c.usageMax - c.usageMin) continue;
        usages.push_back(static_cast<USAGE>(c.usageMin + index));
      }
    } else {
      for (uint32_t f = 0; f < c.reportCount; ++f) {
        if (!plat::hid::ReadField(c, f, bytes, reportLength)) continue;
        uint32_t u = c.usageMin + f;
        usages.push_back(static_cast<USAGE>(u > c.usageMax ? c.usageMax : u));
      }
    }
  }
  if (!pageFound) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (!reportFound) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
  if (usages.size() > *usageLength || (!usageList && !usages.empty())) {
    *usageLength = static_cast<ULONG>(usages.size());
    return HIDP_STATUS_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < usages.size(); ++i) usageList[i] = usages[i];
  *usageLength = static_cast<ULONG>(usages.size());
  return HIDP_STATUS_SUCCESS;
}

namespace {

// Finds the value field of a usage in the report; status as HidP_GetUsageValue reports it.
NTSTATUS FindValue(const CollectionInfo* info, HIDP_REPORT_TYPE type, USAGE page, USHORT link, USAGE usage,
                   PCHAR report, const FieldCap** capOut, uint32_t* fieldOut) {
  bool found = false;
  for (const auto& c : info->caps) {
    if (c.type != type || c.isButton || c.usagePage != page || !LinkMatches(c, link) || !c.Contains(usage))
      continue;
    found = true;
    if (!SameReport(info, c, report)) continue;
    if (!c.isRange && c.reportCount > 1) return HIDP_STATUS_IS_VALUE_ARRAY;
    *capOut = &c;
    *fieldOut = c.isRange ? static_cast<uint32_t>(usage - c.usageMin) : 0;
    if (*fieldOut >= c.reportCount) *fieldOut = c.reportCount - 1;
    return HIDP_STATUS_SUCCESS;
  }
  return found ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

// The checks both value getters make before they read: a usable report, then the field of the usage.
NTSTATUS LocateValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                     PHIDP_PREPARSED_DATA data, PCHAR report, ULONG reportLength, const FieldCap** cap,
                     uint32_t* field) {
  const CollectionInfo* info = InfoOf(data);
  NTSTATUS status = CheckReport(info, type, report, reportLength);
  if (status != HIDP_STATUS_SUCCESS) return status;
  return FindValue(info, type, usagePage, linkCollection, usage, report, cap, field);
}

}  // namespace

NTSTATUS WINAPI HidP_GetUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                   PULONG usageValue, PHIDP_PREPARSED_DATA data, PCHAR report,
                                   ULONG reportLength) {
  const FieldCap* cap = nullptr;
  uint32_t field = 0;
  NTSTATUS status = LocateValue(type, usagePage, linkCollection, usage, data, report, reportLength, &cap, &field);
  if (status != HIDP_STATUS_SUCCESS) return status;
  if (usageValue) *usageValue = plat::hid::ReadField(*cap, field, reinterpret_cast<const uint8_t*>(report), reportLength);
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS WINAPI HidP_GetScaledUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                         USAGE usage, PLONG usageValue, PHIDP_PREPARSED_DATA data, PCHAR report,
                                         ULONG reportLength) {
  const FieldCap* cap = nullptr;
  uint32_t field = 0;
  NTSTATUS status = LocateValue(type, usagePage, linkCollection, usage, data, report, reportLength, &cap, &field);
  if (status != HIDP_STATUS_SUCCESS) return status;
  int64_t v = plat::hid::SignedFieldValue(
      *cap, plat::hid::ReadField(*cap, field, reinterpret_cast<const uint8_t*>(report), reportLength));
  int64_t lmin = cap->logicalMin, lmax = cap->logicalMax;
  int64_t pmin = cap->physicalMin, pmax = cap->physicalMax;
  if (pmin == 0 && pmax == 0) {  // no physical range: the logical one stands for it
    pmin = lmin;
    pmax = lmax;
  }
  if (lmin >= lmax || pmin > pmax) return HIDP_STATUS_BAD_LOG_PHY_VALUES;
  if (v < lmin || v > lmax) {
    if (usageValue) *usageValue = 0;
    return cap->HasNull() ? HIDP_STATUS_NULL : HIDP_STATUS_VALUE_OUT_OF_RANGE;
  }
  // Full 32-bit logical and physical ranges multiply past 64 bits; the result lies in [pmin, pmax].
  using Wide = __int128;
  if (usageValue)
    *usageValue = static_cast<LONG>(static_cast<Wide>(v - lmin) * (pmax - pmin) / (lmax - lmin) + pmin);
  return HIDP_STATUS_SUCCESS;
}
