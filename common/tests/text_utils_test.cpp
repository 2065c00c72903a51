// Text utilities: conversions, trimming, prefix and suffix tests, the sorted list.
#include <gtest/gtest.h>

#include <string>

#include "common/text_utils.h"

// Pins down the text helpers by small literal cases, mostly at their edges: a buffer exactly full
// or one unit short, broken UTF-8, a suffix longer than the text. The conversions are checked in
// both directions, and the sorted list is filled, sorted and only then searched, the order its
// search relies on.
TEST(TextUtf8, RoundTripsAndReportsOverflow) {
  const char* utf8 = "Don\xe2\x80\x99t \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5";
  wchar_t wide[64];
  ASSERT_EQ(0, textUtf8ToWide(utf8, wide, 64));
  char back[64];
  ASSERT_EQ(0, textWideToUtf8(wide, back, 64));
  EXPECT_STREQ(utf8, back);

  wchar_t small[4];
  // Four characters need five units with the terminator, so "abcd" fails where "abc" just fits.
  EXPECT_EQ(1, textUtf8ToWide("abcd", small, 4));
  EXPECT_EQ(0, textUtf8ToWide("abc", small, 4));
  EXPECT_STREQ(L"abc", small);
}

TEST(TextUtf8, InvalidSequencesBecomeReplacementCharacters) {
  wchar_t wide[16];
  // The literal is split because the b would otherwise be read as part of the hex escape. The
  // final \xc3 lacks its second byte.
  ASSERT_EQ(0, textUtf8ToWide("a\xff" "b\xc3", wide, 16));
  EXPECT_EQ(std::wstring(L"a\xfffd" L"b\xfffd"), wide);
  ASSERT_EQ(0, textUtf8ToWide("\xc0\xaf", wide, 16));  // overlong encoding of '/'
  EXPECT_EQ(std::wstring(L"\xfffd"), wide);
}

TEST(TextTrim, CutsLineEndsAndOneBackslash) {
  wchar_t text[32] = L"line\r\n\n";
  textCutTrailingLineEnds(text);
  EXPECT_STREQ(L"line", text);
  // Two backslashes end the path and one must remain.
  wchar_t path[32] = L"C:\\dir\\\\";
  textCutTrailingBackslash(path);
  EXPECT_STREQ(L"C:\\dir\\", path);
}

TEST(TextCompare, PrefixesSuffixesAndCase) {
  EXPECT_TRUE(textStartsWith(L"file://x", L"FILE://", true));
  EXPECT_FALSE(textStartsWith(L"file://x", L"FILE://", false));
  EXPECT_FALSE(textStartsWith(L"fi", L"file", false));
  EXPECT_TRUE(textEndsWith(L"song.MP3", L".mp3", true));
  EXPECT_FALSE(textEndsWith(L"mp3", L".mp3", true));
  EXPECT_EQ(0, textCompareNoCase(L"Default", L"dEFAULT"));
  EXPECT_LT(textCompareNoCase(L"abc", L"ABD"), 0);
  EXPECT_EQ(1, textFindChar(L"a\\b\\c", L'\\'));
  EXPECT_EQ(-1, textFindChar(L"a\\b\\c", L'/'));
}

TEST(SortedStringList, SortsAndFindsWithOrWithoutCase) {
  SortedStringList noCase(true);
  for (const wchar_t* s : {L"beta", L"Alpha", L"gamma", L"alpha2"}) noCase.add(s);
  noCase.sort();
  EXPECT_EQ(L"Alpha", noCase[0]);
  EXPECT_EQ(L"alpha2", noCase[1]);
  EXPECT_EQ(1, noCase.find(L"ALPHA2"));
  EXPECT_EQ(-1, noCase.find(L"delta"));

  SortedStringList exact(false);
  for (const wchar_t* s : {L"b", L"B", L"a"}) exact.add(s);
  exact.sort();
  // Exact order goes by character value, so the capital B comes before a.
  EXPECT_EQ(L"B", exact[0]);
  EXPECT_EQ(-1, exact.find(L"A"));
}
