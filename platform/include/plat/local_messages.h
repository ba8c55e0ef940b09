// Messages that carry a pointer or a handle of this process in wParam or lParam. The desktop bus refuses
// them from other processes (a peer's number is no pointer here), so a window that handles one knows it
// came from its own process.
#pragma once
#include "../windows.h"

namespace plat {

void KeepMessageInProcess(UINT msg);
bool IsProcessLocalMessage(UINT msg);

}  // namespace plat
