// The process's one table of messages that never cross processes: the window lifecycle, the system
// messages whose parameters are pointers or handles of this process, the system's notices (power,
// display, activation, visibility, mouse tracking), the user's input (keys, characters, the mouse),
// and the messages a library or the program registers because their parameters are its own (a
// record's address, a queue's entry). The desktop bus refuses every one of them from another process, whatever its parameters hold, so a window that
// handles one knows it came from its own process.
#pragma once
#include "../windows.h"

namespace plat {

// Adds a message to the table. A library or program registers its own before it creates a window, so
// that no peer reaches a window that could take one.
void KeepMessageInProcess(UINT msg);
// True for a message of the table, the system's included.
bool IsProcessLocalMessage(UINT msg);
// True for a message that a child window (a control of a dialog or window) takes only from its own
// process, besides those of the table: its close, the system commands, its size and place, its state,
// and the standard and common controls' own messages. A peer's tools act on a top-level window; what
// the controls inside it do is the program's (or its user's, through the desktop's input requests).
bool IsChildWindowLocalMessage(UINT msg);

}  // namespace plat
