#include "OwedReplies.h"

#include <cstring>

using namespace command_report;

void OwedReplies::Note(const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs) {
  if (m_count == kCapacity) RemoveAt(0);
  Entry& entry = m_entries[m_count++];
  memcpy(entry.head, request, sizeof entry.head);
  entry.receiver = receiver;
  entry.writtenAt = writtenAt;
  entry.keepMs = keepMs;
}

void OwedReplies::Expire(DWORD now) {
  for (size_t i = 0; i < m_count;) {
    // Unsigned tick difference: right across the counter's wrap.
    if (now - m_entries[i].writtenAt > m_entries[i].keepMs)
      RemoveAt(i);
    else
      ++i;
  }
}

bool OwedReplies::TakeStale(const BYTE* reply, const BYTE* request, bool receiver) {
  if (AnswersRequest(reply, request)) return false;
  // A link question's late answer and the out-of-reach word both carry 0xAA; only what the word can never
  // say, that the device is online, tells them apart.
  if (receiver && TellsNotReachable(reply, request) && !TellsLinkOnline(reply)) return false;
  const size_t index = Find(reply, receiver);
  if (index == m_count) return false;
  RemoveAt(index);
  return true;
}

void OwedReplies::Clear(bool receiver) {
  for (size_t i = 0; i < m_count;) {
    if (m_entries[i].receiver == receiver)
      RemoveAt(i);
    else
      ++i;
  }
}

void OwedReplies::RemoveAt(size_t index) {
  for (size_t i = index + 1; i < m_count; ++i) m_entries[i - 1] = m_entries[i];
  --m_count;
}

size_t OwedReplies::Find(const BYTE* reply, bool receiver) const {
  for (size_t i = 0; i < m_count; ++i) {
    const Entry& entry = m_entries[i];
    if (entry.receiver == receiver && AnswersRequest(reply, entry.head)) return i;
  }
  return m_count;
}
