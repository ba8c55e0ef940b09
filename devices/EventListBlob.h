// EventListBlob: the byte block of event lists that the macro upload (command 0x15) and the recoil upload
// (command 0x17) write. All 16-bit values low byte first:
//   0  0x55AA            2  total length        4  number of lists n     6  ten zero bytes
//   16 n offsets of the lists from the blob's start, then the lists one after the other;
//   a list is its event count (16-bit), two zero bytes and 4 bytes per event (MacroEventRecord).
// The length and the offsets are 16-bit, so a blob never exceeds 65,535 bytes.
#pragma once
#include <windows.h>
#include <json/json.h>

#include <cstddef>
#include <vector>

#include "StringHelpers.h"

class EventListBlob {
 public:
  using EventList = std::vector<MacroEventRecord>;

  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kListHeadSize = 4;
  static constexpr size_t kMaxSize = 65535;
  static constexpr WORD kMagic = 0x55AA;

  // 16 + 6 x lists + 4 x events: the length a blob of these lists has (not limited).
  static size_t SizeOf(const std::vector<EventList>& lists);

  // The whole blob; empty when it would be longer than limit (limit itself capped at kMaxSize).
  static std::vector<BYTE> Build(const std::vector<EventList>& lists, size_t limit = kMaxSize);

  // The device form of every element of a JSON "Events" array; an empty list when it is not an array.
  static EventList FromJsonEvents(const Json::Value& events);
};
