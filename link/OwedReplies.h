// The requests a device may still answer although their exchanges have ended: cut short to give way, timed
// out, or crossed by stray replies. A reply echoes its request's command, length and offset; one that
// answers such a request, and not the one now asked, is that old request's and is dropped rather than taken
// for the answer of a later exchange. The device answers in order; an entry is kept as long as its owner
// says (KeepMs) from its own request's write, whatever is answered meanwhile, and at most kCapacity of them
// (the oldest goes first).
#pragma once
#include <windows.h>

#include <array>
#include <cstddef>

#include "CommandReport.h"

class OwedReplies {
 public:
  static constexpr size_t kCapacity = 8;

  // How long a request is kept on a link whose write and each read wait at most `timeoutMs`. A device that
  // lags answers in order, so a late reply may come behind the replies of every request owed before it;
  // and while it lags every exchange times out, so the list fills at one entry per exchange, each at most
  // a write and two reads long. Kept for kCapacity such exchanges, an owed request goes by the list's size
  // while the device lags, and by its time only once the device has let it drop: a reply much later than
  // its exchange's reads is still known for as long as the list could hold its request. Both bounds stay
  // small: 8 entries, 24 s on the cable, 2 min through the receiver.
  static constexpr DWORD KeepMs(DWORD timeoutMs) { return static_cast<DWORD>(kCapacity) * 3 * timeoutMs; }

  // A request (64-byte report) written at `writtenAt` on the link `receiver` whose reply was not read.
  void Note(const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs);
  // Forgets the requests kept their time by `now`.
  void Expire(DWORD now);
  // Whether `reply` answers an owed request of the link and not `request` (the one now asked): then that
  // owed request is settled (the oldest it answers) and true is returned. Through the receiver, its word
  // that the device is out of reach is no owed request's, whatever it echoes: it tells of the device now,
  // and the exchange it meets ends on it. Only a link question's answer that tells the device is online is
  // taken by an owed link question.
  bool TakeStale(const BYTE* reply, const BYTE* request, bool receiver);
  // Every request of the link (a new handle on it gets nothing of the old one's replies).
  void Clear(bool receiver);
  size_t Count() const { return m_count; }

 private:
  struct Entry {
    BYTE head[command_report::kEchoEnd];  // bytes 0-6 of the request: what its reply echoes, in place
    bool receiver;
    DWORD writtenAt;
    DWORD keepMs;
  };
  void RemoveAt(size_t index);
  // The oldest entry of the link that `reply` answers, or m_count.
  size_t Find(const BYTE* reply, bool receiver) const;

  std::array<Entry, kCapacity> m_entries{};
  size_t m_count = 0;
};
