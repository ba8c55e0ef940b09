#include "FramePushBackoff.h"

#include <algorithm>

bool FramePushBackoff::MayPush(uint64_t now, unsigned connection) const {
  return m_pauseMs == 0 || connection != m_connection || now >= m_resumeAt;
}

void FramePushBackoff::Succeeded() { m_pauseMs = 0; }

DWORD FramePushBackoff::Failed(uint64_t now, unsigned connection) {
  const bool again = m_pauseMs != 0 && connection == m_connection;
  m_pauseMs = again ? std::min<DWORD>(m_pauseMs * 2, kLongestPauseMs) : kFirstPauseMs;
  m_connection = connection;
  m_resumeAt = now + m_pauseMs;
  return m_pauseMs;
}
