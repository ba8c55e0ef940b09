// The update server's reply, as the update query hands it over (at most its reply capacity), read in
// both forms: a firmware's (hexadecimal versions) and the program's (decimal, with its installed
// version as recorded).
#include <algorithm>

#include "FuzzSupport.h"
#include "UpdateQuery.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietDebugOutput();
  return 0;
}

namespace {

void Check(const UpdateQueryResult& result, bool parsed) {
  if (parsed != (result.failure == UpdateQueryFailure::None)) __builtin_trap();
  // Only a reply that was read gives a state; it says newer or not, nothing else.
  if (parsed && result.state != kUpdateStateAvailable && result.state != kUpdateStateUpToDate) __builtin_trap();
  if (!parsed && result.state != kUpdateStateNone) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  size = std::min(size, kUpdateReplyCapacity);
  UpdateQueryResult firmware;
  Check(firmware, ParseUpdateReply(bytes, size, 0x0105, true, L"", firmware));
  UpdateQueryResult program;
  Check(program, ParseUpdateReply(bytes, size, 100, false, L"1.0.0", program));
  return 0;
}
