#include "EventListBlob.h"

#include <algorithm>

namespace {

void PutWord(std::vector<BYTE>& blob, size_t at, size_t value) {
  blob[at] = static_cast<BYTE>(value & 0xFF);
  blob[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

}  // namespace

size_t EventListBlob::SizeOf(const std::vector<EventList>& lists) {
  size_t total = kHeaderSize;
  for (const EventList& list : lists) total += 2 + kListHeadSize + sizeof(MacroEventRecord) * list.size();
  return total;
}

std::vector<BYTE> EventListBlob::Build(const std::vector<EventList>& lists, size_t limit) {
  const size_t total = SizeOf(lists);
  if (total > std::min(limit, kMaxSize)) return {};
  std::vector<BYTE> blob(total, 0);
  PutWord(blob, 0, kMagic);
  PutWord(blob, 2, total);
  PutWord(blob, 4, lists.size());
  size_t offset = kHeaderSize + 2 * lists.size();
  for (size_t i = 0; i < lists.size(); ++i) {
    PutWord(blob, kHeaderSize + 2 * i, offset);
    PutWord(blob, offset, lists[i].size());
    offset += kListHeadSize;
    for (const MacroEventRecord& e : lists[i]) {
      blob[offset] = e.DelayLow;
      blob[offset + 1] = e.DelayHigh;
      blob[offset + 2] = e.Type;
      blob[offset + 3] = e.Button;
      offset += sizeof(MacroEventRecord);
    }
  }
  return blob;
}

EventListBlob::EventList EventListBlob::FromJsonEvents(const Json::Value& events) {
  EventList list;
  if (!events.isArray()) return list;
  list.reserve(events.size());
  for (const Json::Value& event : events) {
    MacroEventRecord record{};
    MacroEventToDevice(event, record);
    list.push_back(record);
  }
  return list;
}
