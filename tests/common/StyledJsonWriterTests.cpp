#include "StyledJsonWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  return root;
}

struct LayoutCase {
  const char* name;
  const char* json;
  const char* styled;
};

const LayoutCase kLayoutCases[] = {
    {"members in key order, short array on one line", R"({"b":1,"a":[1,2]})",
     "{\n   \"a\" : [ 1, 2 ],\n   \"b\" : 1\n}\n"},
    {"keys in byte order", R"({"b":1,"B":2,"a":3,"\u00e9":4})",
     "{\n   \"B\" : 2,\n   \"a\" : 3,\n   \"b\" : 1,\n   \"\xC3\xA9\" : 4\n}\n"},
    {"nested objects and empty containers", R"({"a":{"b":{"c":[]},"d":{}}})",
     "{\n   \"a\" : {\n      \"b\" : {\n         \"c\" : []\n      },\n      \"d\" : {}\n   }\n}\n"},
    {"array of objects", R"({"k":[{"x":1},{"y":null}]})",
     "{\n   \"k\" : [\n      {\n         \"x\" : 1\n      },\n      {\n         \"y\" : null\n      }\n   ]\n}\n"},
    {"23 one-digit numbers fit on one line",
     "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
     "[ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ]\n"},
    {"24 reach the margin", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
     "[\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n"
     "   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0\n]\n"},
    {"long strings split an array", R"({"n":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",true]})",
     "{\n   \"n\" : [\n      \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\n      \"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\",\n      true\n   ]\n}\n"},
    {"array holding an array", "[[1],2]", "[\n   [ 1 ],\n   2\n]\n"},
    {"negative and large numbers", R"({"a":-5,"b":4294967295,"c":1.5})",
     "{\n   \"a\" : -5,\n   \"b\" : 4294967295,\n   \"c\" : 1.5\n}\n"},
    {"scalar root", "\"x\"", "\"x\"\n"},
    {"null root", "null", "null\n"},
    {"non-ASCII text stays raw UTF-8", R"({"profilename":"\u914d\u7f6e 1"})",
     "{\n   \"profilename\" : \"\xE9\x85\x8D\xE7\xBD\xAE 1\"\n}\n"},
    {"control characters escaped in upper case", R"(["\u0001\u001f\u007f\t\n\r\b\f\"\\/"])",
     "[ \"\\u0001\\u001F\x7F\\t\\n\\r\\b\\f\\\"\\\\/\" ]\n"},
};

class StyledLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(StyledLayout, MatchesTheStyledForm) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(StyledJsonWriter::Write(Parse(c.json)), c.styled) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StyledLayout, testing::ValuesIn(kLayoutCases));

TEST(StyledJsonWriter, ZeroCharacterInAStringIsEscaped) {
  Json::Value v(std::string("a\0b", 3));
  EXPECT_EQ(StyledJsonWriter::Write(v), "\"a\\u0000b\"\n");
}

// Random documents of ASCII text and integers, where the library's own styled writer gives the
// same layout (it differs only in how it escapes text).
Json::Value RandomValue(std::mt19937& rng, int depth) {
  int kind = static_cast<int>(rng() % (depth > 3 ? 4 : 7));
  switch (kind) {
    case 0:
      return Json::Value(static_cast<int>(rng() % 200000) - 100000);
    case 1:
      return Json::Value(std::string(rng() % 40, static_cast<char>('a' + rng() % 26)));
    case 2:
      return Json::Value(rng() % 2 == 0);
    case 3:
      return Json::Value();
    case 4:
    case 5: {
      Json::Value a(Json::arrayValue);
      int n = static_cast<int>(rng() % 30);
      for (int i = 0; i < n; ++i) a.append(RandomValue(rng, depth + 1));
      return a;
    }
    default: {
      Json::Value o(Json::objectValue);
      int n = static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) o["k" + std::to_string(rng() % 50)] = RandomValue(rng, depth + 1);
      return o;
    }
  }
}

TEST(StyledJsonWriter, LayoutAgreesWithTheLibraryStyledWriter) {
  std::mt19937 rng(20240305);
  for (int i = 0; i < 300; ++i) {
    Json::Value doc = RandomValue(rng, 0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter reference;
    std::string expected = reference.write(doc);
#pragma GCC diagnostic pop
    ASSERT_EQ(StyledJsonWriter::Write(doc), expected) << "document " << i;
  }
}

TEST(StyledJsonWriter, CommentsReadWithTheDocumentAreWrittenBack) {
  Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::Reader reader;
  ASSERT_TRUE(reader.parse("// head\n{\"a\" : 1, // one\n\"b\" : [1, 2]}\n", root, true));
  Json::StyledWriter reference;
  EXPECT_EQ(StyledJsonWriter::Write(root), reference.write(root));

  // A comment that ends in a space: the next member still starts a line of its own, so that what
  // was written reads back whole.
  ASSERT_TRUE(reader.parse("{\"a\" : 1, // one \n\"b\" : 2}\n", root, true));
  Json::Value again;
  ASSERT_TRUE(reader.parse(StyledJsonWriter::Write(root), again, true)) << StyledJsonWriter::Write(root);
  EXPECT_EQ(again["b"], 2) << StyledJsonWriter::Write(root);
#pragma GCC diagnostic pop
}

}  // namespace
