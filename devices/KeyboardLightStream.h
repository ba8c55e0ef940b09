// The keyboard's light stream (command 0x12) in its music and external-colour modes. It is sent by the
// page's light thread right after the pass that wrote the frame, so that the window neither waits on the
// keyboard for it nor wakes for it. A frame goes once: the frame the keyboard holds (a new frame whose
// stream bytes are those it holds is the same) goes again only every kRefreshMs, and at once on a new
// connection or a new layout; a stream whose chunks were dropped while another exchange held the channel
// goes again a period later, then after pauses that double up to kRefreshMs while that goes on; a failed
// stream holds the next ones back for a growing pause. At most one stream goes per frame period of the
// link (10 ms on the cable, 50 ms through the receiver): a frame that comes sooner waits for the period's
// end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <mutex>

#include "FrameOutput.h"
#include "HidCommandChannel.h"
#include "LedFrame.h"
#include "RetryBackoff.h"

class CKeyboardLightStream {
 public:
  static constexpr uint64_t kNoSendDue = UINT64_MAX;
  static constexpr uint64_t kRefreshMs = 500;

  CKeyboardLightStream(CHidCommandChannel& channel, const LedFrame& frame) : m_channel(channel), m_frame(frame) {}
  CKeyboardLightStream(const CKeyboardLightStream&) = delete;
  CKeyboardLightStream& operator=(const CKeyboardLightStream&) = delete;

  // What the stream is built with (user-interface thread): each LED's stream position and the bytes the
  // keyboard takes (three per key of its device information), and the channel's connection whose device
  // has those positions (0: any). The next send streams the frame anew; a layout of another connection, or
  // of no bytes, streams nothing.
  void SetLayout(const LedPositionMap& positions, int length, unsigned connection = 0);

  // The light thread's side (a test may stand for it). streaming: the page is in a mode that streams, with
  // host light control on. writtenElsewhere: the light thread is paused while others write the frame
  // (synchronised lighting), so it is looked at again every period. Streams the frame when it is due;
  // returns the tick count at which it wants to be asked again although no pass comes (kNoSendDue: only a
  // pass or a wake-up of the thread).
  uint64_t Send(uint64_t now, bool streaming, bool writtenElsewhere);

 private:
  struct Layout {
    LedPositionMap positions{};
    int length = 0;
    unsigned connection = 0;
    unsigned version = 0;
  };
  Layout TakeLayout() const;

  CHidCommandChannel& m_channel;
  const LedFrame& m_frame;
  mutable std::mutex m_layoutLock;
  Layout m_layout;  // under m_layoutLock

  // The light thread's own.
  struct Streamed {
    bool valid = false;      // the keyboard took it
    uint32_t changes = 0;    // the frame's change count it was built from
    unsigned connection = 0;
    unsigned layout = 0;
    uint64_t at = 0;
    LightStreamBuffer bytes{};
  };
  Streamed m_taken;
  bool m_tried = false;  // a stream went (taken or not) at m_triedAt on m_triedConnection
  uint64_t m_triedAt = 0;
  unsigned m_triedConnection = 0;
  RetryBackoff m_backoff;
  uint64_t m_dropPause = 0;  // after streams crowded out by other exchanges: the wait before the next
};
