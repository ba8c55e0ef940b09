// Global memory blocks: fixed blocks from the C heap, so a pointer is its own handle.
#include <cstdlib>

#include "../include/windows.h"

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<HGLOBAL>(block);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}
