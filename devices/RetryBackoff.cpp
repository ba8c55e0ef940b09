#include "RetryBackoff.h"

#include <algorithm>

bool RetryBackoff::MayTry(uint64_t now, unsigned connection) const {
  return m_pauseMs == 0 || connection != m_connection || now >= m_resumeAt;
}

void RetryBackoff::Succeeded() { m_pauseMs = 0; }

DWORD RetryBackoff::Failed(uint64_t now, unsigned connection) {
  const bool again = m_pauseMs != 0 && connection == m_connection;
  m_pauseMs = again ? std::min<DWORD>(m_pauseMs * 2, kLongestPauseMs) : kFirstPauseMs;
  m_connection = connection;
  m_resumeAt = now + m_pauseMs;
  return m_pauseMs;
}
