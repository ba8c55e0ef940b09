// The process's list of messages that never arrive from another process.
#include "../include/plat/local_messages.h"

#include <mutex>
#include <set>

namespace plat {
namespace {

std::mutex g_lock;
std::set<UINT>& Messages() {
  static auto* messages = new std::set<UINT>;
  return *messages;
}

}  // namespace

void KeepMessageInProcess(UINT msg) {
  std::lock_guard<std::mutex> g(g_lock);
  Messages().insert(msg);
}

bool IsProcessLocalMessage(UINT msg) {
  std::lock_guard<std::mutex> g(g_lock);
  return Messages().count(msg) != 0;
}

}  // namespace plat
