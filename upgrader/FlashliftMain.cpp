// The start-up code of the tool: calls the class library's entry on the process's first thread. A
// termination signal (the session ending, Ctrl-C) ends the tool by its orderly way out, once the
// upgrade run under way, if any, is over.
#include <afxwin.h>
#include <plat/termination_signals.h>

#include "FlashliftDlg.h"

int main(int argc, char** argv) {
  plat::WatchTerminationSignals(&RequestToolEnd);
  return AfxWinMain(argc, argv);
}
