#include "OwedReplies.h"

#include <cstring>

#include "CommandReport.h"

namespace {

constexpr size_t kKeyFirst = command_report::kCommand;  // bytes 3-6: command, length, offset
constexpr size_t kKeySize = 4;

bool SameKey(const BYTE* a, const BYTE* b) { return memcmp(a + kKeyFirst, b + kKeyFirst, kKeySize) == 0; }

}  // namespace

void OwedReplies::Note(const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs) {
  if (m_count == kCapacity) RemoveAt(0);
  Entry& entry = m_entries[m_count++];
  memcpy(entry.key, request + kKeyFirst, kKeySize);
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
  if (SameKey(reply, request)) return false;
  const size_t index = Find(reply, receiver);
  if (index == m_count) return false;
  RemoveAt(index);
  return true;
}

bool OwedReplies::Renew(const BYTE* reply, const BYTE* request, bool receiver, DWORD writtenAt, DWORD keepMs) {
  if (!SameKey(reply, request)) return false;
  const size_t index = Find(request, receiver);
  if (index == m_count) return false;
  // The newest request's reply comes last: the entry moves behind the others.
  RemoveAt(index);
  Note(request, receiver, writtenAt, keepMs);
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

size_t OwedReplies::Find(const BYTE* report, bool receiver) const {
  for (size_t i = 0; i < m_count; ++i) {
    const Entry& entry = m_entries[i];
    if (entry.receiver == receiver && memcmp(entry.key, report + kKeyFirst, kKeySize) == 0) return i;
  }
  return m_count;
}
