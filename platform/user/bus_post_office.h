// Messages posted to windows of other processes (PostMessageW, SendNotifyMessageW, posted broadcasts):
// the caller returns at once, and one thread of the bus delivers them. Each peer takes its posts in the
// order they were made, one at a time (the next goes once the peer has queued the one before), side by
// side with every other peer, so that a peer that never answers makes no post to another one late.
// What waits is bounded: per peer, in all, and in time (internal to the user half).
#pragma once
#include <json/json.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace plat::user {

// Queues the request (a "post" or a "broadcast") for each of the peers.
void QueuePosts(const std::vector<pid_t>& peers, const Json::Value& request);
// Returns once every post queued to the peer before the call was delivered or given up, at the
// deadline, or once *cancel (when given) is set: what this process asks of a peer afterwards comes after
// what it posted to it. True once they all were.
bool WaitForPostsTo(pid_t peer, std::chrono::steady_clock::time_point deadline,
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace plat::user
