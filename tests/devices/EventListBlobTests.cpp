// The event-list blob of the macro and recoil uploads: header, offsets, list heads and events byte by
// byte, and the 16-bit limit of its length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventListBlob.h"

namespace {

using Bytes = std::vector<BYTE>;
using List = EventListBlob::EventList;

List Events(size_t count, BYTE seed = 1) {
  List list(count);
  for (size_t i = 0; i < count; ++i)
    list[i] = MacroEventRecord{static_cast<BYTE>(seed + i), 0, static_cast<BYTE>(0x81), static_cast<BYTE>(i)};
  return list;
}

WORD Word(const Bytes& b, size_t at) { return static_cast<WORD>(b[at] | b[at + 1] << 8); }

struct BlobCase {
  const char* name;
  std::vector<List> lists;
  size_t total;
  std::vector<WORD> offsets;
};

TEST(EventListBlobTest, HeaderOffsetsAndListsByTheCountsOfEvents) {
  const std::vector<BlobCase> cases = {
      {"one macro of 10 events", {Events(10)}, 62, {18}},
      {"two macros of 3 and 0 events", {Events(3), Events(0)}, 16 + 12 + 12, {20, 36}},
      {"four empty recoil lists", {List{}, List{}, List{}, List{}}, 40, {24, 28, 32, 36}},
      {"no list at all", {}, 16, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventListBlob::SizeOf(c.lists), c.total);
    Bytes blob = EventListBlob::Build(c.lists);
    ASSERT_EQ(blob.size(), c.total);
    EXPECT_EQ(blob[0], 0xAA);
    EXPECT_EQ(blob[1], 0x55);
    EXPECT_EQ(Word(blob, 2), c.total);
    EXPECT_EQ(Word(blob, 4), c.lists.size());
    EXPECT_EQ(Bytes(blob.begin() + 6, blob.begin() + 16), Bytes(10, 0));
    for (size_t i = 0; i < c.lists.size(); ++i) {
      WORD at = Word(blob, 16 + 2 * i);
      EXPECT_EQ(at, c.offsets[i]);
      EXPECT_EQ(Word(blob, at), c.lists[i].size());
      EXPECT_EQ(Word(blob, at + 2u), 0);
      for (size_t e = 0; e < c.lists[i].size(); ++e) {
        const MacroEventRecord& r = c.lists[i][e];
        EXPECT_EQ(Bytes(blob.begin() + at + 4 + 4 * e, blob.begin() + at + 8 + 4 * e),
                  (Bytes{r.DelayLow, r.DelayHigh, r.Type, r.Button}));
      }
    }
  }
}

TEST(EventListBlobTest, ABlobPastItsLimitIsRefused) {
  // 16 + 6 + 4 x 16379 = 65538 > 65535.
  EXPECT_TRUE(EventListBlob::Build({Events(16379)}).empty());
  EXPECT_EQ(EventListBlob::Build({Events(16378)}).size(), 65534u);
  // A caller's smaller limit (the device's space) counts; a larger one is capped at 65535.
  EXPECT_TRUE(EventListBlob::Build({Events(10)}, 61).empty());
  EXPECT_EQ(EventListBlob::Build({Events(10)}, 62).size(), 62u);
  EXPECT_TRUE(EventListBlob::Build({Events(16379)}, 1 << 20).empty());
}

TEST(EventListBlobTest, JsonEventsTakeTheirDeviceForm) {
  Json::Value events(Json::arrayValue);
  Json::Value down;
  down["Type"] = 1;
  down["Action"] = "down";
  down["Button"] = 1;
  down["Delay"] = "300";  // macro files carry the delay as text
  events.append(down);
  Json::Value up;
  up["Type"] = 5;
  up["Action"] = "up";
  up["Button"] = 7;
  up["Delay"] = 70000;  // past the 16 bits: their largest, as the page shows it
  events.append(up);
  events.append(Json::Value("not an event"));
  List list = EventListBlob::FromJsonEvents(events);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ((Bytes{list[0].DelayLow, list[0].DelayHigh, list[0].Type, list[0].Button}), (Bytes{0x2C, 0x01, 0x81, 1}));
  EXPECT_EQ((Bytes{list[1].DelayLow, list[1].DelayHigh, list[1].Type, list[1].Button}), (Bytes{0xFF, 0xFF, 0x05, 7}));
  EXPECT_EQ((Bytes{list[2].DelayLow, list[2].DelayHigh, list[2].Type, list[2].Button}), (Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(EventListBlob::FromJsonEvents(Json::Value("x")).empty());
  EXPECT_TRUE(EventListBlob::FromJsonEvents(Json::Value()).empty());
}

}  // namespace
