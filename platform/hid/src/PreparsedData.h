// The block behind PHIDP_PREPARSED_DATA: the parsed collection of one interface.
#pragma once
#include <memory>

#include "plat_hid/ReportDescriptor.h"

struct _HIDP_PREPARSED_DATA {
  static constexpr uint32_t kMagic = 0x50444948;  // "HIDP"
  uint32_t magic = kMagic;
  std::shared_ptr<const plat::hid::CollectionInfo> info;
};

namespace plat::hid {
inline const CollectionInfo* InfoOf(PHIDP_PREPARSED_DATA data) {
  if (!data || data->magic != _HIDP_PREPARSED_DATA::kMagic || !data->info) return nullptr;
  return data->info.get();
}
}  // namespace plat::hid
