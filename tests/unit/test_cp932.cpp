// cp932 conversions: the Windows code page's own mappings, and bad bytes that never break anything;
// the text rules under them (platform/text_codec.h). The same cases run on every system: the
// system supplies only its table of the code page.
#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"

namespace {

using platform::Cp932ToUtf8;
using platform::DecodeCp932;
using testing_support::Utf8ToCp932;

// Bytes are written as escapes, so the input does not depend on how this source is saved.
// Double-byte codes use two bytes for each character, so 8E C0 8C B1 gives two kanji, while the
// half-width katakana B1 B2 are one byte each.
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

// A bad lead byte costs one replacement character and only itself: the byte after it is read
// afresh. So 82 0A 42 keeps its line feed and B, and 85 40 gives U+FFFD and then @. In 85 80 43
// the second byte is undefined on its own too, which makes two replacements before the C.
TEST(Cp932, BadBytesBecomeReplacementCharacters) {
  struct {
    const char* name;
    // A literal is split, as in "\x82\x0a" "B", where the next letter is a hex digit: the escape
    // would otherwise swallow it. The row with a NUL gives its length, because construction from a
    // plain literal stops at the first NUL.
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
  // EF BF BD is U+FFFD in UTF-8, so the replacement survives the second step from code points to
  // bytes.
  EXPECT_EQ(Cp932ToUtf8("\x82\xa0\xff"), "あ\xEF\xBF\xBD");
}

TEST(Cp932, RoundTripsThroughUtf8) {
  // These texts hold the Windows forms only. A wave dash U+301C would encode as 81 60 and come
  // back as U+FF5E, so it could not pass a round trip.
  for (const char* text : {"Enterキーを押すと実験が始まります", "　　実験が終了しました", "読み終わったら Enterキーを押してください",
                           "①～－ｱｲｳ"}) {
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text);
  }
  // Five ASCII letters at one byte and fourteen Japanese characters at two: 5 + 28 = 33.
  EXPECT_EQ(Utf8ToCp932("Enterキーを押すと実験が始まります").size(), 33u);
  // The emoji is four bytes in UTF-8 but one character, so it leaves a single '?'.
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
  // For the five lone continuation bytes, the first four share one '?' and the fifth gets its own.
  // The truncated E3 81 is one bad sequence and gives one.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp932(c.utf8), c.expected) << c.name;
}

TEST(TextCodec, Cp932CharacterLengths) {
  struct {
    const char* name;
    std::string bytes;
    // 0 means that no whole character starts here. A loop that steps by this length has to treat 0
    // itself, or it stays on the same byte.
    std::size_t length;
  } cases[] = {
      {"ASCII", "A", 1},
      {"half-width katakana", "\xb1", 1},
      {"the first lead byte", "\x81\x40", 2},
      {"last lead byte of the first range", "\x9f\xfc", 2},
      {"first lead byte of the second range", "\xe0\x80", 2},
      {"last lead byte of the second range", "\xfc\x40", 2},
      {"a lead byte at the end", "\x82", 0},
      {"a lead byte before DEL", "\x82\x7f", 0},
      {"a lead byte before a control byte", "\x82\x0a", 0},
      {"a lead byte before an undefined byte", "\x82\xfd", 0},
      {"undefined single bytes", "\x80", 0},
      {"undefined single byte 0xA0", "\xa0", 0},
      {"undefined single byte 0xFF", "\xff", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Cp932CharacterLength(c.bytes, 0), c.length) << c.name;
}

// Unicode holds these characters twice for one cp932 code: each form encodes to that code, which
// decodes to the Windows form, on every system.
TEST(TextCodec, VariantsEncodeFromEitherFormAndDecodeToTheWindowsOne) {
  // The loop walks the codec's own table, so an entry added there is tested without a change here.
  for (const platform::Cp932Variant& variant : platform::kCp932Variants) {
    SCOPED_TRACE(std::string(variant.bytes));
    EXPECT_EQ(platform::EncodeCp932Character(variant.jis), variant.bytes);
    EXPECT_EQ(platform::EncodeCp932Character(variant.windows), variant.bytes);
    // Exactly one character must come back, and it is the Windows form even when the text was
    // encoded from the other one.
    EXPECT_EQ(DecodeCp932(variant.bytes), std::u32string(1, variant.windows));
  }
}

TEST(TextCodec, CharactersWithoutACp932Form) {
  for (const char32_t c : {U'\u0080', U'\u0081', U'\u009F', U'\u00A0', U'\uF8F0', U'\uF8F3', U'\u00E9', U'\uFFFD',
                           char32_t{0xD800}, char32_t{0x110000}, U'\U0001F600'}) {
    // The cast makes a failure print the code as a hexadecimal number.
    EXPECT_EQ(platform::EncodeCp932Character(c), "") << std::hex << static_cast<unsigned>(c);
  }
  std::string out;
  // The result is the index of the character that stopped it: 0 and 1 are encoded, é at 2 is not.
  // The x after it is never reached, and the output keeps the four bytes written before the stop.
  EXPECT_EQ(platform::EncodeCp932Strict(U"実験\u00E9x", out), 2u) << "stops at the first";
  EXPECT_EQ(out, "\x8e\xc0\x8c\xb1");
}

TEST(TextCodec, Utf16BothWays) {
  struct {
    const char* name;
    std::u16string utf16;
    std::u32string code_points;
  } cases[] = {
      {"BMP", u"A\u3042", U"A\u3042"},
      {"beyond the BMP: a surrogate pair", u"\U0001F600", U"\U0001F600"},
      {"the last code point", u"\U0010FFFF", U"\U0010FFFF"},
  };
  // Well-formed text must convert both ways without loss; U+1F600, for one, is the pair D83D DE00.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf16FromCodePoints(c.code_points), c.utf16) << c.name;
    EXPECT_EQ(platform::CodePointsFromUtf16(c.utf16), c.code_points) << c.name;
  }
  // Broken text is only decoded, since U+FFFD cannot be turned back into the unit it replaced.
  // Each unpaired surrogate gives one replacement and the next unit is read again, so D83D
  // followed by c keeps the c.
  struct {
    const char* name;
    std::u16string utf16;
    std::u32string code_points;
  } broken[] = {
      {"a lone high surrogate at the end", {u'a', char16_t{0xD83D}}, U"a\uFFFD"},
      {"a lone low surrogate", {char16_t{0xDE00}, u'b'}, U"\uFFFDb"},
      {"a high surrogate before a letter", {char16_t{0xD83D}, u'c'}, U"\uFFFDc"},
      {"a pair the wrong way round", {char16_t{0xDE00}, char16_t{0xD83D}}, U"\uFFFD\uFFFD"},
  };
  for (const auto& c : broken) EXPECT_EQ(platform::CodePointsFromUtf16(c.utf16), c.code_points) << c.name;
}

TEST(TextCodec, Utf8Decoding) {
  struct {
    const char* name;
    // Overlong forms, encoded surrogates and values past U+10FFFF are refused even though their
    // bytes have the right shape: F4 90 80 80 would be U+110000 and becomes one replacement for
    // all four bytes.
    std::string utf8;
    std::u32string code_points;
  } cases[] = {
      {"one to four bytes", "a\u00E9\u3042\U0001F600", U"a\u00E9\u3042\U0001F600"},
      {"continuation bytes alone: one replacement for at most four", "\x80\x80\x80\x80\x80", U"\uFFFD\uFFFD"},
      {"an overlong form", "\xc0\xaf" "a", U"\uFFFDa"},
      {"an encoded surrogate", "\xed\xa0\x80", U"\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD"},
      {"truncated at the end", "a\xe3\x81", U"a\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CodePointsFromUtf8(c.utf8), c.code_points) << c.name;
    // Only rows that decoded cleanly are encoded back. C0 AF 61 becomes U+FFFD and a, which would
    // encode as EF BF BD 61 and not as the bytes it came from.
    if (c.code_points.find(platform::kReplacementCharacter) == std::u32string::npos) {
      EXPECT_EQ(platform::Utf8FromCodePoints(c.code_points), c.utf8) << c.name;
    }
  }
}

}  // namespace
