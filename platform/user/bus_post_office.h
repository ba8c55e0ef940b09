// Messages posted to windows of other processes (PostMessageW, SendNotifyMessageW, posted broadcasts):
// the caller returns at once, and one thread of the bus delivers them. Each peer takes its posts in the
// order they were made, one at a time (the next goes once the peer has queued the one before), side by
// side with every other peer, so that a peer that never answers makes no post to another one late.
// A post short of a descriptor waits and goes again; none is given up for it. What waits is bounded:
// per peer, in all, and a peer that never answers in time (internal to the user half).
#pragma once
#include <json/json.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace plat::user {

// Queues the request (a "post" or a "broadcast") for each of the peers.
void QueuePosts(const std::vector<pid_t>& peers, const Json::Value& request);
// Queues the request (a "broadcast") for every other process on the bus, as the desktop folder lists them
// once the posts before it are on their way; a folder that cannot be listed (no descriptor to be had) is
// listed again later, and the posts made after it wait behind it.
void QueueBroadcast(const Json::Value& request);
// Returns once every post queued to the peer before the call was delivered or given up, at the
// deadline, or once *cancel (when given) is set: what this process asks of a peer afterwards comes after
// what it posted to it. True once they all were.
bool WaitForPostsTo(pid_t peer, std::chrono::steady_clock::time_point deadline,
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace plat::user
