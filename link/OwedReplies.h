// The requests a device may still answer although their exchanges have ended: cut short to give way, timed
// out, or crossed by stray replies. A reply carries its request's command, length and offset; one that
// answers such a request, and not the one now asked, is that old request's and is dropped rather than taken
// for the answer of a later exchange. The device answers in order; an entry is kept as long as its
// owner says (the channel: twice the link's time-out, the two reads of an exchange), and at most kCapacity
// of them (the oldest goes first).
#pragma once
#include <windows.h>

#include <array>
#include <cstddef>

class OwedReplies {
 public:
  static constexpr size_t kCapacity = 8;

  // A request (64-byte report) written at `writtenAt` on the link `receiver` whose reply was not read.
  void Note(const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs);
  // Forgets the requests kept their time by `now`.
  void Expire(DWORD now);
  // Whether `reply` answers an owed request of the link and not `request` (the one now asked): then that
  // owed request is settled (the oldest of its kind) and true is returned.
  bool TakeStale(const BYTE* reply, const BYTE* request, bool receiver);
  // `reply`, taken as the answer of `request`, may as well be the answer of an owed request just like it:
  // then one reply of that kind is still owed, now on `request`'s time. True when one was owed.
  bool Renew(const BYTE* reply, const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs);
  // Every request of the link (a new handle on it gets nothing of the old one's replies).
  void Clear(bool receiver);
  size_t Count() const { return m_count; }

 private:
  struct Entry {
    BYTE key[4];  // command, length, offset (low, high): bytes 3-6 of the report
    bool receiver;
    DWORD writtenAt;
    DWORD keepMs;
  };
  void RemoveAt(size_t index);
  size_t Find(const BYTE* report, bool receiver) const;  // the oldest entry with the report's key, or m_count

  std::array<Entry, kCapacity> m_entries{};
  size_t m_count = 0;
};
