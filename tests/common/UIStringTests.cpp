#include "UIString.h"

#include <gtest/gtest.h>

#include <map>

using DuiLib::CDuiString;

namespace {

TEST(CDuiString, FormatTakesWideStringsAsOnWindows) {
  CDuiString s;
  EXPECT_EQ(s.Format(L"%s copy", L"Profile1"), 13);
  EXPECT_EQ(s, L"Profile1 copy");
  s.Format(L"%d_%02d_%03d|%c|%S|%x|%I64d|%%", 2024, 3, 45, L'\u914d', "ab", 255, 1LL << 40);
  EXPECT_EQ(s, L"2024_03_045|\u914d|ab|ff|1099511627776|%");
  s.SmallFormat(L"DPI_slider_%d", 3);
  EXPECT_EQ(s, L"DPI_slider_3");
  std::wstring longText(5000, L'x');
  s.Format(L"<%s>", longText.c_str());
  EXPECT_EQ(s.GetLength(), 5002);
}

TEST(CDuiString, SearchAndPieces) {
  CDuiString s = L"a_b_12";
  EXPECT_EQ(s.Find(L'_'), 1);
  EXPECT_EQ(s.Find(L'_', 2), 3);
  EXPECT_EQ(s.Find(L"b_"), 2);
  EXPECT_EQ(s.Find(L"zz"), -1);
  EXPECT_EQ(s.Find(L'a', 99), -1);
  EXPECT_EQ(s.ReverseFind(L'_'), 3);
  EXPECT_EQ(s.Left(2), L"a_");
  EXPECT_EQ(s.Left(99), s);
  EXPECT_EQ(s.Mid(4), L"12");
  EXPECT_EQ(s.Mid(2, 2), L"b_");
  EXPECT_EQ(s.Mid(5, 9), L"2");
  EXPECT_EQ(s.Mid(9), L"");
  EXPECT_EQ(s.Right(2), L"12");
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s[0], L'a');
  EXPECT_EQ(s[static_cast<size_t>(99)], 0);
  CDuiString r = L"a.b.c";
  EXPECT_EQ(r.Replace(L".", L".."), 2);
  EXPECT_EQ(r, L"a..b..c");
  EXPECT_EQ(r.Replace(L"", L"x"), 0);
}

TEST(CDuiString, ComparisonAndCase) {
  CDuiString a = L"Profile";
  EXPECT_TRUE(a == L"Profile");
  EXPECT_TRUE(L"Profile" == a);
  EXPECT_TRUE(a != L"profile");
  EXPECT_EQ(a.CompareNoCase(L"PROFILE"), 0);
  EXPECT_LT(a.Compare(L"Profilf"), 0);
  a.MakeUpper();
  EXPECT_EQ(a, L"PROFILE");
  a.MakeLower();
  EXPECT_EQ(a, L"profile");
  std::map<CDuiString, int> sorted{{L"b", 2}, {L"a", 1}};
  EXPECT_EQ(sorted.begin()->second, 1);
  CDuiString joined = L"x" + a + L'!' + CDuiString(L"?");
  EXPECT_EQ(joined, L"xprofile!?");
}

TEST(CDuiString, BehavesAsACString) {
  CDuiString s(L"abcdef", 3);
  EXPECT_EQ(s, L"abc");
  s.SetAt(1, 0);
  EXPECT_EQ(s.GetLength(), 1);
  s.Assign(L"xyz", 2);
  EXPECT_EQ(s, L"xy");
  s.Assign(s.GetData() + 1);
  EXPECT_EQ(s, L"y");
  s.Append(L"z");
  s += L'!';
  EXPECT_STREQ(static_cast<LPCTSTR>(s), L"yz!");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetAt(0), 0);
}

}  // namespace
