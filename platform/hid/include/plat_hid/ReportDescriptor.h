// Our own HID report-descriptor parser: turns the items of a descriptor into the capabilities of each
// top-level collection, laid out as HID.DLL reports them, and reads fields out of received reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hidpi.h"

namespace plat::hid {

// One capability: a run of fields of one main item that share a usage (or a usage range).
struct FieldCap {
  HIDP_REPORT_TYPE type = HidP_Input;
  uint8_t reportId = 0;
  uint16_t usagePage = 0;
  bool isButton = false;   // array items and 1-bit variables
  bool isArray = false;    // array main item: each field holds an index into the usages
  bool isRange = false;
  bool isAlias = false;
  uint16_t usageMin = 0, usageMax = 0;  // usage, or the range
  uint16_t stringMin = 0, stringMax = 0;
  uint16_t designatorMin = 0, designatorMax = 0;
  uint16_t dataIndexMin = 0, dataIndexMax = 0;
  uint16_t bitField = 0;   // the main item's data bits
  uint16_t linkCollection = 0;
  uint16_t linkUsagePage = 0, linkUsage = 0;
  uint32_t bitOffset = 0;  // from the start of the report, report id byte included
  uint16_t bitSize = 0;
  uint16_t reportCount = 0;
  uint32_t arrayIndexBase = 0;  // arrays: position of usageMin in the item's list of usages
  int32_t logicalMin = 0, logicalMax = 0;
  int32_t physicalMin = 0, physicalMax = 0;
  uint32_t unit = 0, unitExponent = 0;
  bool IsAbsolute() const { return (bitField & 0x04) == 0; }
  bool HasNull() const { return (bitField & 0x40) != 0; }
  bool Contains(uint16_t usage) const { return usage >= usageMin && usage <= usageMax; }
};

struct LinkNode {
  uint16_t usagePage = 0, usage = 0;
  uint16_t parent = 0;
  uint16_t numberOfChildren = 0;
  uint8_t collectionType = 0;
};

// The length of one report (one report id of one kind), in bytes, report id byte included.
struct ReportSize {
  HIDP_REPORT_TYPE type = HidP_Input;
  uint8_t reportId = 0;
  uint16_t length = 0;
};

// One top-level collection as one HID interface presents it.
struct CollectionInfo {
  uint16_t usagePage = 0, usage = 0;
  bool usesReportIds = false;
  uint16_t reportLength[3] = {0, 0, 0};  // per HIDP_REPORT_TYPE, in bytes, report id byte included
  uint16_t dataIndices[3] = {0, 0, 0};
  std::vector<ReportSize> reportSizes;   // every report of the collection, by kind and report id
  std::vector<FieldCap> caps;            // in descriptor order
  std::vector<LinkNode> nodes;           // node 0 is the collection itself
  size_t ButtonCapCount(HIDP_REPORT_TYPE type) const;
  size_t ValueCapCount(HIDP_REPORT_TYPE type) const;
  // The length of the report with this id (byte 0 of a report; 0 without report ids): a collection with
  // a 64-byte and a 17-byte output report takes each at its own length. 0 when there is no such report.
  uint16_t ReportLength(HIDP_REPORT_TYPE type, uint8_t reportId) const;
};

// Parses a whole descriptor; one entry per top-level collection, in order. false (with a reason) for a
// malformed descriptor: unbalanced collections, a main item outside every collection, a report that
// grows beyond 65535 bits, a long item.
bool ParseReportDescriptor(const uint8_t* data, size_t size, std::vector<CollectionInfo>& out,
                           std::string* error = nullptr);

// Reads the raw (unsigned) bits of field `index` of a capability from a report.
uint32_t ReadField(const FieldCap& cap, uint32_t index, const uint8_t* report, size_t reportLength);
// Sign-extends a raw field value when the logical range is signed.
int32_t SignedFieldValue(const FieldCap& cap, uint32_t raw);

}  // namespace plat::hid
