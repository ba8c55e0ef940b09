// DevCfg.ini: the bytes of the file beside the tool, as many as the tool reads.
#include <algorithm>

#include "DeviceConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DevCfgFields fields;
  ParseDevCfg(data, std::min<size_t>(size, kDevCfgMaxBytes), fields);
  if (fields.fragment.size() > kDevCfgFragmentMax) __builtin_trap();  // the fragment is bounded
  return 0;
}
