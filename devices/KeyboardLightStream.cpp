#include "KeyboardLightStream.h"

#include <algorithm>
#include <string>

#include "DebugLog.h"
#include "DeviceOptionUI.h"

void CKeyboardLightStream::SetLayout(const LedPositionMap& positions, int length, unsigned connection) {
  std::lock_guard<std::mutex> lock(m_layoutLock);
  m_layout.positions = positions;
  m_layout.length = length;
  m_layout.connection = connection;
  ++m_layout.version;
}

CKeyboardLightStream::Layout CKeyboardLightStream::TakeLayout() const {
  std::lock_guard<std::mutex> lock(m_layoutLock);
  return m_layout;
}

uint64_t CKeyboardLightStream::Send(uint64_t now, bool streaming, bool writtenElsewhere) {
  if (!streaming || !m_channel.IsOpen()) return kNoSendDue;
  const Layout layout = TakeLayout();
  const unsigned connection = m_channel.GetConnectionCount();
  // Positions of another connection would light the keys of the last one's layout.
  if (layout.length <= 0 || (layout.connection != 0 && layout.connection != connection)) return kNoSendDue;
  if (const DWORD pause = m_backoff.PauseLeft(now, connection)) return now + pause;
  const uint64_t period = CDeviceOptionUI::FramePeriod(m_channel);
  // Read before the frame: a change while the stream is built goes with the next one.
  const uint32_t changes = m_frame.Changes();
  const bool sameLink = m_taken.valid && m_taken.connection == connection && m_taken.layout == layout.version;
  const bool fresh = sameLink && now - m_taken.at < kRefreshMs;
  const uint64_t look = writtenElsewhere ? now + period : kNoSendDue;
  if (fresh && m_taken.changes == changes) return std::min(m_taken.at + kRefreshMs, look);
  if (m_tried && m_triedConnection == connection && now - m_triedAt < std::max(period, m_dropPause))
    return m_triedAt + std::max(period, m_dropPause);

  const LightStreamBuffer stream = BuildKeyboardLightStream(m_frame, layout.positions);
  // A frame whose changes the stream does not carry (an LED without a position, the alpha of a dark LED)
  // is the one the keyboard holds.
  if (fresh && std::equal(stream.begin(), stream.begin() + layout.length, m_taken.bytes.begin())) {
    m_taken.changes = changes;
    return std::min(m_taken.at + kRefreshMs, look);
  }
  bool dropped = false;
  const HidCommandResult result = m_channel.StreamLightFrame(stream.data(), layout.length, &dropped);
  m_tried = true;
  m_triedAt = now;
  m_triedConnection = connection;
  if (result == HID_CMD_OK && dropped) {
    // Another exchange held the channel: the keyboard holds part of this frame at most. No failure of
    // the keyboard's: the frame goes again a period later, then after pauses that double up to the
    // refresh, so that a long exchange costs a few tries, not one every period.
    m_taken.valid = false;
    m_dropPause = m_dropPause == 0 ? period : std::min<uint64_t>(2 * m_dropPause, kRefreshMs);
    return now + m_dropPause;
  }
  m_dropPause = 0;
  if (result == HID_CMD_OK) {
    m_backoff.Succeeded();
    m_taken = Streamed{true, changes, connection, layout.version, now, stream};
    return std::min(now + kRefreshMs, look);
  }
  m_taken.valid = false;
  const DWORD pause = m_backoff.Failed(now, connection);
  DebugLog(L"light stream not taken (" + std::to_wstring(result) + L"); the next push in " + std::to_wstring(pause) +
           L" ms");
  return now + pause;
}
