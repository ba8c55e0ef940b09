#include "plat_hid/ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <utility>

namespace plat::hid {

namespace {

struct GlobalState {
  uint16_t usagePage = 0;
  int32_t logicalMin = 0, logicalMax = 0;
  int32_t physicalMin = 0, physicalMax = 0;
  uint32_t unitExponent = 0, unit = 0;
  uint32_t reportSize = 0, reportCount = 0;
  uint8_t reportId = 0;
};

// One usage declaration of the local state: a single usage or a range.
struct UsageDecl {
  uint16_t page = 0;
  uint16_t min = 0, max = 0;
  bool range = false;
  uint32_t Size() const { return static_cast<uint32_t>(max - min) + 1; }
};

struct LocalState {
  std::vector<UsageDecl> usages;
  bool haveMin = false, haveMax = false;
  uint32_t usageMin = 0, usageMax = 0;  // with page in the high half when given as extended usages
  uint16_t stringIndex = 0, stringMin = 0, stringMax = 0;
  uint16_t designatorIndex = 0, designatorMin = 0, designatorMax = 0;
  bool haveString = false, haveDesignator = false;
};

uint32_t Unsigned(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

int32_t Signed(const uint8_t* p, size_t n) {
  uint32_t v = Unsigned(p, n);
  if (n == 1) return static_cast<int8_t>(v);
  if (n == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

size_t CollectionInfo::ButtonCapCount(HIDP_REPORT_TYPE type) const {
  size_t n = 0;
  for (const auto& c : caps)
    if (c.type == type && c.isButton) ++n;
  return n;
}

size_t CollectionInfo::ValueCapCount(HIDP_REPORT_TYPE type) const {
  size_t n = 0;
  for (const auto& c : caps)
    if (c.type == type && !c.isButton) ++n;
  return n;
}

uint16_t CollectionInfo::ReportLength(HIDP_REPORT_TYPE type, uint8_t reportId) const {
  if (!usesReportIds) return reportLength[type];  // one report per kind; byte 0 is not an id
  for (const auto& r : reportSizes)
    if (r.type == type && r.reportId == reportId) return r.length;
  return 0;
}

bool ParseReportDescriptor(const uint8_t* data, size_t size, std::vector<CollectionInfo>& out,
                           std::string* error) {
  out.clear();
  GlobalState global;
  std::vector<GlobalState> globalStack;
  LocalState local;
  std::vector<uint16_t> openNodes;  // node indices in the current top-level collection
  bool anyReportId = false;
  // Bits used so far per (report type, report id), across the whole descriptor.
  std::map<std::pair<int, int>, uint32_t> reportBits;
  // Which top-level collection each (type, id) belongs to.
  std::map<std::pair<int, int>, size_t> reportOwner;

  size_t pos = 0;
  while (pos < size) {
    uint8_t prefix = data[pos];
    if (prefix == 0xFE) return Fail(error, "long items are not supported");
    size_t n = prefix & 0x03;
    if (n == 3) n = 4;
    if (pos + 1 + n > size) return Fail(error, "item runs past the end of the descriptor");
    const uint8_t* d = data + pos + 1;
    uint8_t type = (prefix >> 2) & 0x03;
    uint8_t tag = prefix >> 4;
    pos += 1 + n;
    uint32_t uval = Unsigned(d, n);
    int32_t sval = Signed(d, n);

    if (type == 1) {  // global
      switch (tag) {
        case 0x0: global.usagePage = static_cast<uint16_t>(uval); break;
        case 0x1: global.logicalMin = sval; break;
        case 0x2: global.logicalMax = sval; break;
        case 0x3: global.physicalMin = sval; break;
        case 0x4: global.physicalMax = sval; break;
        case 0x5: global.unitExponent = uval; break;
        case 0x6: global.unit = uval; break;
        case 0x7: global.reportSize = uval; break;
        case 0x8:
          if (uval == 0 || uval > 255) return Fail(error, "report id out of range");
          global.reportId = static_cast<uint8_t>(uval);
          anyReportId = true;
          break;
        case 0x9: global.reportCount = uval; break;
        case 0xA: globalStack.push_back(global); break;
        case 0xB:
          if (globalStack.empty()) return Fail(error, "pop without push");
          global = globalStack.back();
          globalStack.pop_back();
          break;
        default: break;
      }
      continue;
    }

    if (type == 2) {  // local
      auto withPage = [&](uint32_t v) -> std::pair<uint16_t, uint16_t> {
        if (n == 4) return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
        return {global.usagePage, static_cast<uint16_t>(v)};
      };
      switch (tag) {
        case 0x0: {
          auto [page, usage] = withPage(uval);
          local.usages.push_back({page, usage, usage, false});
          break;
        }
        case 0x1: {
          auto [page, usage] = withPage(uval);
          local.usageMin = (static_cast<uint32_t>(page) << 16) | usage;
          local.haveMin = true;
          break;
        }
        case 0x2: {
          auto [page, usage] = withPage(uval);
          local.usageMax = (static_cast<uint32_t>(page) << 16) | usage;
          local.haveMax = true;
          break;
        }
        case 0x3: local.designatorIndex = static_cast<uint16_t>(uval); local.haveDesignator = true; break;
        case 0x4: local.designatorMin = static_cast<uint16_t>(uval); local.haveDesignator = true; break;
        case 0x5: local.designatorMax = static_cast<uint16_t>(uval); break;
        case 0x7: local.stringIndex = static_cast<uint16_t>(uval); local.haveString = true; break;
        case 0x8: local.stringMin = static_cast<uint16_t>(uval); local.haveString = true; break;
        case 0x9: local.stringMax = static_cast<uint16_t>(uval); break;
        default: break;  // delimiters: the first usage of a set is taken like any other
      }
      if (local.haveMin && local.haveMax) {
        uint16_t page = static_cast<uint16_t>(local.usageMin >> 16);
        uint16_t lo = static_cast<uint16_t>(local.usageMin & 0xFFFF);
        uint16_t hi = static_cast<uint16_t>(local.usageMax & 0xFFFF);
        if (hi < lo) return Fail(error, "usage maximum below usage minimum");
        local.usages.push_back({page, lo, hi, true});
        local.haveMin = local.haveMax = false;
      }
      continue;
    }

    if (type == 0) {  // main
      if (tag == 0xA) {  // collection
        uint16_t page = local.usages.empty() ? global.usagePage : local.usages.front().page;
        uint16_t usage = local.usages.empty() ? 0 : local.usages.front().min;
        if (openNodes.empty()) {
          CollectionInfo tlc;
          tlc.usagePage = page;
          tlc.usage = usage;
          tlc.nodes.push_back({page, usage, 0, 0, static_cast<uint8_t>(uval)});
          out.push_back(std::move(tlc));
          openNodes.push_back(0);
        } else {
          auto& nodes = out.back().nodes;
          uint16_t parent = openNodes.back();
          nodes.push_back({page, usage, parent, 0, static_cast<uint8_t>(uval)});
          nodes[parent].numberOfChildren++;
          openNodes.push_back(static_cast<uint16_t>(nodes.size() - 1));
        }
      } else if (tag == 0xC) {  // end collection
        if (openNodes.empty()) return Fail(error, "end collection without collection");
        openNodes.pop_back();
      } else if (tag == 0x8 || tag == 0x9 || tag == 0xB) {
        if (openNodes.empty()) return Fail(error, "main item outside a collection");
        HIDP_REPORT_TYPE rtype = tag == 0x8 ? HidP_Input : (tag == 0x9 ? HidP_Output : HidP_Feature);
        CollectionInfo& tlc = out.back();
        auto key = std::make_pair(static_cast<int>(rtype), static_cast<int>(global.reportId));
        auto owner = reportOwner.find(key);
        if (owner == reportOwner.end()) reportOwner[key] = out.size() - 1;
        uint32_t& bits = reportBits[key];
        uint32_t start = bits;
        uint64_t total = static_cast<uint64_t>(global.reportSize) * global.reportCount;
        if (start + total > 0xFFFF) return Fail(error, "report longer than 65535 bits");
        bits = static_cast<uint32_t>(start + total);

        bool constant = (uval & 0x01) != 0;
        bool variable = (uval & 0x02) != 0;
        if (!constant && global.reportCount > 0 && global.reportSize > 0) {
          if (global.reportSize > 32 && !variable) return Fail(error, "array field wider than 32 bits");
          uint16_t link = openNodes.back();
          FieldCap base;
          base.type = rtype;
          base.reportId = global.reportId;
          base.bitField = static_cast<uint16_t>(uval & 0x1FF);
          base.linkCollection = link;
          base.linkUsagePage = tlc.nodes[link].usagePage;
          base.linkUsage = tlc.nodes[link].usage;
          base.bitSize = static_cast<uint16_t>(global.reportSize);
          base.logicalMin = global.logicalMin;
          base.logicalMax = global.logicalMax;
          // A maximum written in fewer bytes than it needs reads as negative; take it unsigned then.
          if (base.logicalMin >= 0 && base.logicalMax < 0) {
            base.logicalMax = static_cast<int32_t>(static_cast<uint32_t>(base.logicalMax) &
                                                   (global.reportSize >= 32 ? 0xFFFFFFFFu
                                                                            : ((1u << global.reportSize) - 1)));
          }
          base.physicalMin = global.physicalMin;
          base.physicalMax = global.physicalMax;
          base.unit = global.unit;
          base.unitExponent = global.unitExponent;
          base.stringMin = local.haveString ? (local.stringMin ? local.stringMin : local.stringIndex) : 0;
          base.stringMax = local.haveString ? (local.stringMax ? local.stringMax : local.stringIndex) : 0;
          base.designatorMin = local.haveDesignator ? (local.designatorMin ? local.designatorMin
                                                                          : local.designatorIndex)
                                                    : 0;
          base.designatorMax = local.haveDesignator ? (local.designatorMax ? local.designatorMax
                                                                          : local.designatorIndex)
                                                    : 0;
          std::vector<UsageDecl> decls = local.usages;
          if (decls.empty()) decls.push_back({global.usagePage, 0, 0, false});
          uint16_t& nextIndex = tlc.dataIndices[rtype];
          if (!variable) {
            // Array: every field holds an index (from the logical minimum) into the list of usages.
            uint32_t listBase = 0;
            bool first = true;
            for (const auto& u : decls) {
              FieldCap cap = base;
              cap.isButton = true;
              cap.isArray = true;
              cap.isAlias = !first;
              cap.usagePage = u.page;
              cap.usageMin = u.min;
              cap.usageMax = u.max;
              cap.isRange = u.range;
              cap.bitOffset = 8 + start;
              cap.reportCount = static_cast<uint16_t>(global.reportCount);
              cap.arrayIndexBase = listBase;
              cap.dataIndexMin = nextIndex;
              cap.dataIndexMax = static_cast<uint16_t>(nextIndex + u.Size() - 1);
              nextIndex = static_cast<uint16_t>(nextIndex + u.Size());
              listBase += u.Size();
              tlc.caps.push_back(cap);
              first = false;
            }
          } else {
            bool button = global.reportSize == 1;
            uint32_t remaining = global.reportCount;
            uint32_t field = 0;
            for (size_t i = 0; i < decls.size() && remaining > 0; ++i) {
              const auto& u = decls[i];
              bool last = i + 1 == decls.size();
              uint32_t take = last ? remaining : std::min(remaining, u.range ? u.Size() : 1u);
              FieldCap cap = base;
              cap.isButton = button;
              cap.usagePage = u.page;
              cap.usageMin = u.min;
              cap.usageMax = u.max;
              cap.isRange = u.range;
              cap.bitOffset = 8 + start + field * global.reportSize;
              cap.reportCount = static_cast<uint16_t>(take);
              cap.dataIndexMin = nextIndex;
              cap.dataIndexMax = static_cast<uint16_t>(nextIndex + u.Size() - 1);
              nextIndex = static_cast<uint16_t>(nextIndex + u.Size());
              tlc.caps.push_back(cap);
              field += take;
              remaining -= take;
            }
          }
        }
      }
      local = LocalState();
      continue;
    }
    // type 3 is reserved: skipped
  }
  if (!openNodes.empty()) return Fail(error, "collection without end collection");

  for (auto& [key, bits] : reportBits) {
    auto owner = reportOwner.find(key);
    if (owner == reportOwner.end() || bits == 0) continue;
    CollectionInfo& tlc = out[owner->second];
    uint32_t bytes = (bits + 7) / 8 + 1;
    if (bytes > tlc.reportLength[key.first]) tlc.reportLength[key.first] = static_cast<uint16_t>(bytes);
    tlc.reportSizes.push_back({static_cast<HIDP_REPORT_TYPE>(key.first), static_cast<uint8_t>(key.second),
                               static_cast<uint16_t>(bytes)});
  }
  for (auto& tlc : out) tlc.usesReportIds = anyReportId;
  return true;
}

uint32_t ReadField(const FieldCap& cap, uint32_t index, const uint8_t* report, size_t reportLength) {
  uint64_t bit = cap.bitOffset + static_cast<uint64_t>(index) * cap.bitSize;
  uint32_t width = cap.bitSize > 32 ? 32 : cap.bitSize;
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    uint64_t b = bit + i;
    if (b / 8 >= reportLength) break;
    if (report[b / 8] & (1u << (b % 8))) value |= 1u << i;
  }
  return value;
}

int32_t SignedFieldValue(const FieldCap& cap, uint32_t raw) {
  if (cap.logicalMin >= 0 || cap.bitSize >= 32 || cap.bitSize == 0) return static_cast<int32_t>(raw);
  uint32_t sign = 1u << (cap.bitSize - 1);
  if (raw & sign) return static_cast<int32_t>(raw | ~((sign << 1) - 1));
  return static_cast<int32_t>(raw);
}

}  // namespace plat::hid
