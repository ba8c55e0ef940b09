#include "RetryBackoff.h"

#include <algorithm>

bool RetryBackoff::MayTry(uint64_t now, unsigned connection) const { return PauseLeft(now, connection) == 0; }

DWORD RetryBackoff::PauseLeft(uint64_t now, unsigned connection) const {
  if (m_pauseMs == 0 || connection != m_connection || now >= m_resumeAt) return 0;
  return static_cast<DWORD>(m_resumeAt - now);
}

void RetryBackoff::Succeeded() { m_pauseMs = 0; }

DWORD RetryBackoff::Failed(uint64_t now, unsigned connection) {
  const bool again = m_pauseMs != 0 && connection == m_connection;
  m_pauseMs = again ? std::min<DWORD>(m_pauseMs * 2, m_longestMs) : m_firstMs;
  m_connection = connection;
  m_resumeAt = now + m_pauseMs;
  return m_pauseMs;
}
