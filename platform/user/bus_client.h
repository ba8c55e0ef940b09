// Messages to windows of other processes, through their bus sockets (internal to the user half).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "../include/plat/desktop_bus.h"
#include "bus_wire.h"

namespace plat::user {

// Both set the last error on failure (ERROR_INVALID_WINDOW_HANDLE when the process is gone).
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits on this thread (pumping its own sent messages unless SMTO_BLOCK) until the reply or the time-out.
BOOL RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, LRESULT* result);

// Posts to every top-level window of every process, this one included unless skipOwnProcess.
void BroadcastPost(UINT msg, WPARAM wParam, LPARAM lParam, bool skipOwnProcess = false);
// Sends to every top-level window of every process in turn (each bounded by flags and timeout).
void BroadcastSend(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, bool skipOwnProcess);

// Local window records (bus_server.cpp).
std::vector<WindowRecord> LocalWindowRecords();
std::optional<WindowRecord> LocalWindowRecord(HWND hwnd);

// Asks every other live process on the bus, all of them within timeoutMs together (< 0: without
// limit); sockets that do not answer are removed. A reply past `bounds` counts as no answer.
std::vector<Json::Value> AskAllPeers(const Json::Value& request, int timeoutMs,
                                     const ReplyBounds& bounds = kShortReplyBounds);
// The top-level windows of the other processes, as many as answer within timeoutMs together.
std::vector<WindowRecord> PeerWindowRecords(int timeoutMs);
// Asks the process that owns hwnd.
bool AskOwner(HWND hwnd, const Json::Value& request, Json::Value* reply, int timeoutMs);

}  // namespace plat::user
