// The Windows calls report a failure by their result and the last error, never by an exception, and the
// program relies on that. A call whose body uses the C++ library catches what the library may throw
// (a function-try-block with `catch (const std::exception&)`) and answers its failure value with the
// code CaughtError gives.
#pragma once
#include "../windows.h"

namespace plat {

// The error code for the exception now being handled (call it inside a catch block):
// ERROR_NOT_ENOUGH_MEMORY for an allocation, the system's own code for an error of the system's kind,
// ERROR_GEN_FAILURE for anything else. Writes one debug line that names the call.
DWORD CaughtError(const char* call) noexcept;

}  // namespace plat
