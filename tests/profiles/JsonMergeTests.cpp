#include "JsonMerge.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const char* text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(JsonMerge, NumbersCompareByValueWhateverTheirType) {
  struct Case {
    Json::Value a, b;
    bool same;
  };
  const Case cases[] = {
      {Json::Value(400), Json::Value(400u), true},
      {Json::Value(Json::Int64{-1}), Json::Value(Json::UInt64{0xFFFFFFFFFFFFFFFFull}), false},
      {Json::Value(1.0), Json::Value(1), true},
      {Json::Value(1.5), Json::Value(1), false},
      {Json::Value(true), Json::Value(1), false},
      {Json::Value("1"), Json::Value(1), false},
      {Parse(R"({"a":[1,{"b":2}]})"), Parse(R"({"a":[1,{"b":2}]})"), true},
      {Parse(R"({"a":[1,{"b":2}]})"), Parse(R"({"a":[1,{"b":3}]})"), false},
      {Parse(R"({"a":1})"), Parse(R"({"a":1,"b":null})"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameJsonValue(c.a, c.b), c.same) << c.a.toStyledString() << " / " << c.b.toStyledString();
    EXPECT_EQ(SameJsonValue(c.b, c.a), c.same);
  }
}

TEST(JsonMerge, AValueRewrittenAsAnotherNumberTypeIsNoChange) {
  // Read as Int, written back as UInt by a writer that changed only "x": the other side's "y" stays.
  const Json::Value base = Parse(R"({"x":400,"y":400,"list":[400,800]})");
  Json::Value mine = base;
  mine["x"] = 1000u;
  mine["y"] = 400u;
  mine["list"][1] = 800u;
  const Json::Value theirs = Parse(R"({"x":400,"y":2000,"list":[400,1600]})");
  const Json::Value merged = MergeJsonChanges(base, mine, theirs);
  EXPECT_EQ(merged["x"].asInt(), 1000);
  EXPECT_EQ(merged["y"].asInt(), 2000);
  EXPECT_EQ(merged["list"][1].asInt(), 1600);
}

}  // namespace
