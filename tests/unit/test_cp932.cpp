// cp932 conversions: the Windows code page's own mappings, and bad bytes that never break anything.
#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace {

using platform::Cp932ToUtf8;
using platform::DecodeCp932;
using platform::Utf8ToCp932;

TEST(Cp932, DecodesTheCodePagesCharacters) {
  struct {
    const char* name;
    std::string bytes;
    std::u32string expected;
  } cases[] = {
      {"ASCII", "Enter", U"Enter"},
      {"ideographic space", "\x81\x40", U"\u3000"},
      {"full-width plus and question mark", "\x81\x7b\x81\x48", U"\uFF0B\uFF1F"},
      {"kanji", "\x8e\xc0\x8c\xb1", U"実験"},
      {"half-width katakana", "\xb1\xb2", U"\uFF71\uFF72"},
      {"wave dash as the Windows code page maps it", "\x81\x60", U"\uFF5E"},
      {"NEC special character", "\x87\x40", U"\u2460"},
      {"IBM extension kanji", "\xfa\x40", U"\u2170"},
      {"yen sign byte stays a backslash", "\x5c", U"\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCp932(c.bytes), c.expected) << c.name;
}

TEST(Cp932, BadBytesBecomeReplacementCharacters) {
  struct {
    const char* name;
    std::string bytes;
    std::u32string expected;
  } cases[] = {
      {"lead byte at the end", "A\x82", U"A\uFFFD"},
      {"lead byte followed by a byte that cannot trail", "\x82\x0a" "B", U"\uFFFD\nB"},
      {"undefined single bytes", "\x80\xa0\xfd\xfe\xff", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"empty", "", U""},
      {"NUL passes through", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"well-formed pair without a character: its trail byte is read again", "\x85\x40", U"\uFFFD@"},
      {"unassigned pair whose trail byte starts nothing", "\x85\x80" "C", U"\uFFFD\uFFFDC"},
      {"lead byte before DEL", "\x81\x7f", U"\uFFFD\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCp932(c.bytes), c.expected) << c.name;
  EXPECT_EQ(Cp932ToUtf8("\x82\xa0\xff"), "あ\xEF\xBF\xBD");
}

TEST(Cp932, RoundTripsThroughUtf8) {
  for (const char* text : {"Enterキーを押すと実験が始まります", "　　実験が終了しました", "読み終わったら Enterキーを押してください",
                           "①～－ｱｲｳ"}) {
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text);
  }
  EXPECT_EQ(Utf8ToCp932("Enterキーを押すと実験が始まります").size(), 33u);
  EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");  // no cp932 form
}

TEST(Cp932, EncodesUnicodeTextTheSameOnEverySystem) {
  struct {
    const char* name;
    std::string utf8;
    std::string expected;
  } cases[] = {
      // The JIS code points of characters the Windows table gives other code points: taken as well.
      {"wave dash", "\u301C", "\x81\x60"},
      {"double vertical line", "\u2016", "\x81\x61"},
      {"em dash", "\u2014", "\x81\x5c"},
      {"minus sign", "\u2212", "\x81\x7c"},
      {"cent, pound, not signs", "\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xca"},
      {"yen sign and overline as the ASCII bytes", "\u00A5\u203E", "\x5c\x7e"},
      // No look-alike stands in for a character the code page lacks.
      {"accented letter", "caf\u00E9", "caf?"},
      {"broken bar", "\u00A6", "?"},
      {"character beyond the BMP", "\U0002000B", "?"},
      {"what the undefined single bytes would stand for", "\xc2\x80\uF8F0\uF8F3", "???"},
      // Malformed UTF-8: one '?' for a bad byte and the continuation bytes after it (at most 4).
      {"continuation bytes alone", "\x80\x80\x80\x80\x80", "??"},
      {"encoded surrogate", "\xed\xa0\x80", "?"},
      {"overlong slash", "\xc0\xaf" "a", "?a"},
      {"truncated sequence at the end", "a\xe3\x81", "a?"},
      {"NUL passes through", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp932(c.utf8), c.expected) << c.name;
}

}  // namespace
