// The hold-back of a device's frame push after a push that failed (a light stream or LED report the
// device did not take): no push to that device for a pause that doubles with every failure in a row
// (1, 2, 4, 8 s, then 8 s each), until a push succeeds or the device reconnects. A device that stops
// answering then costs the window one failed push per pause instead of one at every frame.
#pragma once
#include <windows.h>

#include <cstdint>

class FramePushBackoff {
 public:
  static constexpr DWORD kFirstPauseMs = 1000;
  static constexpr DWORD kLongestPauseMs = 8000;

  // False while pushes are held back. now: the one clock's milliseconds; connection: the command
  // channel's connection count (a new one ends the hold-back).
  bool MayPush(uint64_t now, unsigned connection) const;
  // A push went through: the next one goes at once.
  void Succeeded();
  // A push failed: the pushes are held back; returns for how long.
  DWORD Failed(uint64_t now, unsigned connection);

 private:
  uint64_t m_resumeAt = 0;
  DWORD m_pauseMs = 0;  // 0: not holding back
  unsigned m_connection = 0;
};
