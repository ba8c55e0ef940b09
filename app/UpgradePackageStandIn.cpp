// A stand-in for the firmware upgrade packages of the "Update" folder (the real ones are release data).
// Started by Periconf's firmware check, it records that it ran: one line "name|arguments|folder" on its
// standard error and, when PERICONF_UPGRADE_PACKAGE_LOG names a file, appended to that file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string name = argv[0];
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
  char folder[4096] = {};
  if (getcwd(folder, sizeof(folder) - 1) == nullptr) folder[0] = 0;
  const std::string line = name + "|" + arguments + "|" + folder + "\n";
  std::fputs(line.c_str(), stderr);
  if (const char* log = std::getenv("PERICONF_UPGRADE_PACKAGE_LOG")) {
    if (FILE* out = std::fopen(log, "a")) {
      std::fputs(line.c_str(), out);
      std::fclose(out);
    }
  }
  return 0;
}
