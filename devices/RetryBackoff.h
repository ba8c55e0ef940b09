// The hold-back of an exchange with a device after one that failed (a light stream or LED report the
// device did not take, a poll it did not answer, a catch-up it did not take whole): no try of that kind
// for a pause that doubles with every failure in a row (by default 1, 2, 4, 8 s, then 8 s each), until a
// try succeeds or the device reconnects. A device that stops answering then costs one failed try per
// pause instead of one at every frame or tick.
#pragma once
#include <windows.h>

#include <cstdint>

class RetryBackoff {
 public:
  static constexpr DWORD kFirstPauseMs = 1000;
  static constexpr DWORD kLongestPauseMs = 8000;

  RetryBackoff() = default;
  RetryBackoff(DWORD firstPauseMs, DWORD longestPauseMs) : m_firstMs(firstPauseMs), m_longestMs(longestPauseMs) {}

  // False while tries are held back. now: the one clock's milliseconds; connection: the command
  // channel's connection count (a new one ends the hold-back).
  bool MayTry(uint64_t now, unsigned connection) const;
  // How long the tries are still held back (0: a try may go now).
  DWORD PauseLeft(uint64_t now, unsigned connection) const;
  // A try went through: the next one goes at once.
  void Succeeded();
  // A try failed: the tries are held back; returns for how long.
  DWORD Failed(uint64_t now, unsigned connection);
  bool IsHoldingBack() const { return m_pauseMs != 0; }

 private:
  DWORD m_firstMs = kFirstPauseMs;
  DWORD m_longestMs = kLongestPauseMs;
  uint64_t m_resumeAt = 0;
  DWORD m_pauseMs = 0;  // 0: not holding back
  unsigned m_connection = 0;
};
