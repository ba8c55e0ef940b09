#include "StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "MacroEventBounds.h"

namespace {

TEST(SplitIndexedName, Examples) {
  struct Case {
    const wchar_t* name;
    bool split;
    const wchar_t* prefix;
    int number;
  };
  const Case cases[] = {
      {L"DPI_slider_3", true, L"DPI_slider_", 3}, {L"a_b_12", true, L"a_b_", 12}, {L"key_x", true, L"key_", 0},
      {L"slider", false, L"keep", 99},            {L"light_", true, L"light_", 0}, {L"k_ -7x", true, L"k_", -7},
      {L"k_99999999999", true, L"k_", 2147483647},
  };
  for (const Case& c : cases) {
    DuiLib::CDuiString prefix = L"keep";
    int number = 99;
    EXPECT_EQ(SplitIndexedName(c.name, prefix, number), c.split) << c.name;
    EXPECT_EQ(prefix, c.prefix) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

// What a file's event is sent as and written back as: one value, each member within its device bytes.
TEST(MacroEventToDevice, EveryMemberIsBoundedAsThePagesWriteItBack) {
  struct Case {
    const char* event;
    BYTE bytes[4];          // delay low, delay high, type | down, button
    const char* writtenBack;  // type, action, button, delay
  };
  const Case cases[] = {
      {R"({"Type":1,"Action":"down","Button":2,"Delay":"300"})", {0x2C, 0x01, 0x81, 0x02}, "1 down 2 300"},
      {R"({"Type":1,"Action":"Down","Button":2,"Delay":"300"})", {0x2C, 0x01, 0x01, 0x02}, "1 up 2 300"},
      {R"({"Type":4,"Action":"up","Button":9,"Delay":70000})", {0xFF, 0xFF, 0x04, 0x09}, "4 up 9 65535"},
      {R"({"Type":260,"Button":513,"Delay":" 12ms"})", {0x0C, 0x00, 0x7F, 0xFF}, "127 up 255 12"},
      // bit 7 of the type is the press, never a type's own
      {R"({"Type":129,"Action":"up","Button":1,"Delay":"0"})", {0, 0, 0x7F, 0x01}, "127 up 1 0"},
      {R"({"Type":-1,"Action":"down","Button":-300,"Delay":"-1"})", {0, 0, 0x80, 0}, "0 down 0 0"},
      {R"({"Type":1e300,"Action":"down","Button":1e300,"Delay":1e300})", {0xFF, 0xFF, 0xFF, 0xFF}, "127 down 255 65535"},
      {R"({"Type":-1e300,"Button":-1e300,"Delay":-1e300})", {0, 0, 0, 0}, "0 up 0 0"},
      {R"({"Type":18446744073709551615,"Button":9.7,"Delay":"99999999999999999999999"})", {0xFF, 0xFF, 0x7F, 9},
       "127 up 9 65535"},
      {R"({"Type":"10","Action":"down","Button":" 4","Delay":"1e300"})", {0x01, 0x00, 0x8A, 0x04}, "10 down 4 1"},
      {R"({"Type":true,"Action":1,"Button":[1],"Delay":{}})", {0, 0, 0, 0}, "0 up 0 0"},
      {R"({})", {0, 0, 0, 0}, "0 up 0 0"},
      {R"(7)", {0, 0, 0, 0}, "0 up 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Json::Value event;
    ASSERT_TRUE(Json::Reader().parse(c.event, event));
    MacroEventRecord r{0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(MacroEventToDevice(event, r));
    const BYTE got[4] = {r.DelayLow, r.DelayHigh, r.Type, r.Button};
    EXPECT_EQ(0, memcmp(got, c.bytes, 4));
    const Json::Value written = MacroEventValues::Of(event).WrittenOver(event);
    EXPECT_EQ(written["Type"].asString() + " " + written["Action"].asString() + " " + written["Button"].asString() + " " +
                  written["Delay"].asString(),
              c.writtenBack);
    EXPECT_TRUE(written["Delay"].isString());
    // Written back, it is sent the same.
    MacroEventRecord again{};
    MacroEventToDevice(written, again);
    EXPECT_EQ(0, memcmp(&again, &r, 4));
  }
}

TEST(Utf8AndWide, WellFormedUtf8IsTold) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"profilelist", true},
      {"\xC3\x84 \xE9\xBC\xA0 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},  // up to U+10FFFF
      {"\xFF", false},
      {"\x80", false},                 // a continuation byte alone
      {"\xC3", false},                 // cut short
      {"\xE9\xBC", false},
      {"\xC0\xAF", false},             // overlong
      {"\xE0\x80\xAF", false},
      {"\xF0\x80\x80\xAF", false},
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xC3\x28", false},             // a second byte that continues nothing
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8AndWide, ChineseNameRoundTrip) {
  const wchar_t* name = L"鼠标配置 Ä";
  std::string utf8 = WideToUtf8(name);
  EXPECT_EQ(utf8, "\xE9\xBC\xA0\xE6\xA0\x87\xE9\x85\x8D\xE7\xBD\xAE \xC3\x84");
  EXPECT_EQ(Utf8ToDuiString(utf8), name);
  EXPECT_EQ(Utf8ToWide(utf8), std::wstring(name));
  EXPECT_EQ(Utf8ToDuiString(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(Utf8ToWide("a\xFF"), std::wstring(L"a\xFFFD"));
}

TEST(ColorToHex8, Examples) {
  EXPECT_EQ(ColorToHex8(0), "00000000");
  EXPECT_EQ(ColorToHex8(0xA0 | 0x00 << 8 | 0xFF << 16), "00FF00A0");
  EXPECT_EQ(ColorToHex8(0xFF123ABC), "FF123ABC");
}

TEST(CodePages, AnsiAndOem) {
  std::unique_ptr<char[]> ansi(WideToAnsi(L"1.0.2 \u00e9"));
  ASSERT_NE(ansi, nullptr);
  EXPECT_STREQ(ansi.get(), "1.0.2 \xE9");
  EXPECT_EQ(WideToAnsi(nullptr), nullptr);
  std::unique_ptr<char[]> oem(WideToOem(L"\u00e9x"));
  EXPECT_STREQ(oem.get(), "\x82x");
  RemoveChar(ansi.get(), '.');
  EXPECT_STREQ(ansi.get(), "102 \xE9");
}

TEST(IsBlankString, Examples) {
  EXPECT_TRUE(IsBlankString(L""));
  EXPECT_TRUE(IsBlankString(L" \t\r\n "));
  EXPECT_FALSE(IsBlankString(L"  a "));
}

TEST(WrapStep, Examples) {
  EXPECT_EQ(WrapStep(0, 128, 0, 4), 124);
  EXPECT_EQ(WrapStep(1, 128, 126, 4), 0);
  EXPECT_EQ(WrapStep(1, 128, 120, 4), 124);
  EXPECT_EQ(WrapStep(0, 128, 8, 4), 4);
  // limit 192, step 1 runs through 0..191 and wraps in both directions
  BYTE up = 0;
  BYTE down = 0;
  for (int i = 0; i < 192; ++i) {
    up = WrapStep(1, 192, up, 1);
    down = WrapStep(0, 192, down, 1);
    EXPECT_EQ(up, (i + 1) % 192);
    EXPECT_EQ(down, 191 - i);
  }
}

TEST(ZeroBuffer, ClearsCountBytes) {
  BYTE b[4] = {1, 2, 3, 4};
  ZeroBuffer(b, 3);
  EXPECT_EQ(b[0] | b[1] | b[2], 0);
  EXPECT_EQ(b[3], 4);
}

}  // namespace
