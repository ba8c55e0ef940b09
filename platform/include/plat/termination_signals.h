// The end of the desktop session, as a process here sees it: a termination signal (the session's
// hang-up, a service stop, Ctrl-C) ends the program by its orderly way out, and ends it for sure. The
// first signal asks for the orderly end; a process still running graceMs later (its window no longer
// answers, or the end is stuck) is ended by the watcher itself, as the signal would have ended it.
// Files are written through temporary files, so such an end leaves none half written.
#pragma once

#include <functional>

namespace plat {

inline constexpr int kOrderlyEndGraceMs = 5000;

// Installs the handlers of SIGINT, SIGTERM and SIGHUP and starts the watcher thread. requestEnd runs on
// that thread; false means there is nothing to put in order (no window yet), and the process ends at
// once with exit code 0. The watch costs the process no descriptor.
void WatchTerminationSignals(std::function<bool()> requestEnd, int graceMs = kOrderlyEndGraceMs);

}  // namespace plat
