// How often a thread of this process went to sleep of its own (each wait that woke and slept again):
// what a test reads to see that something did not wake a thread.
#pragma once
#include <fstream>
#include <string>

inline long VoluntarySwitches(unsigned long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}
