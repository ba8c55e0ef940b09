// The private per-session directory shared by the processes of one desktop: named mutexes, the atom
// table of registered messages, the bus sockets and the hidsim socket live here.
#pragma once
#include <string>

namespace plat {

// $WIN32_DESKTOP_DIR, else $XDG_RUNTIME_DIR/win32-desktop, else win32-desktop in the user's cache
// folder ($XDG_CACHE_HOME or ~/.cache); created with mode 0700 on first use. Returned without a
// trailing slash, as a UTF-8 Linux path. An existing directory is used only when it belongs to the
// user and nobody else can write to it: otherwise the result is empty and the reason is logged once.
std::string DesktopDirectory();

// True when dir is a directory (not a link) of this user that nobody else can write to, creating it
// (and missing parents) with mode 0700 when it does not exist; otherwise false with the reason in
// *error, naming the directory.
bool MakePrivateDirectory(const std::string& dir, std::string* error);

// Converts a system path (backslashes, any case of an existing name) to the Linux path it opens.
std::string ToNativePath(const wchar_t* path);

// The form the system's code expects of a path the layer hands out (module, temporary and special
// folders): the Linux path with backslashes as separators ("/a/b" gives "\\a\\b").
std::wstring ToSystemPath(const std::string& nativePath);

// The executable's folder in system form, with a trailing backslash.
std::wstring ProgramFolder();

}  // namespace plat
