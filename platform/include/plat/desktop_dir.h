// The private per-session directory shared by the processes of one desktop: named mutexes, the atom
// table of registered messages, the bus sockets and the hidsim socket live here.
#pragma once
#include <string>

namespace plat {

// $WIN32_DESKTOP_DIR, else $XDG_RUNTIME_DIR/win32-desktop, else /tmp/win32-desktop-<uid>; created with
// mode 0700 on first use. Returned without a trailing slash, as a UTF-8 Linux path.
std::string DesktopDirectory();

// Converts a system path (backslashes, any case of an existing name) to the Linux path it opens.
std::string ToNativePath(const wchar_t* path);

// The form the system's code expects of a path the layer hands out (module, temporary and special
// folders): the Linux path with backslashes as separators ("/a/b" gives "\\a\\b").
std::wstring ToSystemPath(const std::string& nativePath);

// The executable's folder in system form, with a trailing backslash.
std::wstring ProgramFolder();

}  // namespace plat
