// Data files saved as cp932, UTF-8, UTF-16 or EUC-JP: which encoding a file is taken to have, the cp932 text
// a UTF or EUC-JP file becomes, the problems that stop it (with their lines and columns) and their messages,
// and the strict cp932 encoding underneath.
#include "shell/data_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tests/support/saved_as.h"
#include "tests/support/text_and_pixels.h"

namespace {

using namespace std::string_literals;
using shell::EncodingProblem;
using shell::TextEncoding;
using testing_support::Saved;
using testing_support::SaveUtf8Text;
using testing_support::sj;
using Kind = EncodingProblem::Kind;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct DetectCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  std::size_t bom_size;
};

TEST(DataEncoding, DetectsTheEncodingOnce) {
  const DetectCase cases[] = {
      {"cp932 Japanese", sj("電車\n時計\n"), TextEncoding::kCp932, 0},
      {"ASCII only", "5\n1000\n12345\n", TextEncoding::kCp932, 0},
      {"empty", "", TextEncoding::kCp932, 0},
      {"UTF-8 Japanese", "電車\n時計\n", TextEncoding::kUtf8, 0},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "5\n", TextEncoding::kUtf8, 3},
      {"UTF-8 mark before broken bytes", "\xEF\xBB\xBF\xFF", TextEncoding::kUtf8, 3},
      {"UTF-16 LE mark", "\xFF\xFE" "5\0"s, TextEncoding::kUtf16LE, 2},
      {"UTF-16 BE mark", "\xFE\xFF\0" "5"s, TextEncoding::kUtf16BE, 2},
      {"UTF-8 but for one byte", "電車\n\xFF", TextEncoding::kCp932, 0},
      {"UTF-8 cut in a character", "電車\n\xE6\x99", TextEncoding::kCp932, 0},
      {"overlong UTF-8 form", "\xC0\xAF", TextEncoding::kCp932, 0},
      {"UTF-8 form of a surrogate", "\xED\xA0\x80", TextEncoding::kCp932, 0},
      // ﾂｱ in cp932 is C2 B1, the UTF-8 of ±: a cp932 file that is valid UTF-8 without a C1 code
      // point is taken as UTF-8 (practically never met in Japanese text).
      {"cp932 that is valid UTF-8", "\xC2\xB1", TextEncoding::kUtf8, 0},
      // ﾂｱ ﾂ　: C2 B1 20 C2 81 40 is valid UTF-8 too, but C2 81 is the C1 control U+0081.
      {"cp932 valid as UTF-8 with a C1 code point", sj("ﾂｱ ﾂ　"), TextEncoding::kCp932, 0},
      {"UTF-8 of a C1 control", "電\xC2\x85", TextEncoding::kCp932, 0},
      // EUC-JP: valid throughout, a fifth or more of its two-byte characters kana.
      {"EUC-JP Japanese", "\xC5\xC5\xBC\xD6\xA4\xAC\xCD\xE8\xA4\xBF\r\n", TextEncoding::kEucJp, 0},  // 電車が来た
      {"EUC-JP, one kana in five", "\xA4\xA2" + Repeat("\xB0\xA1", 4), TextEncoding::kEucJp, 0},
      {"EUC-JP, one kana in six", "\xA4\xA2" + Repeat("\xB0\xA1", 5), TextEncoding::kCp932, 0},
      {"EUC-JP kanji without kana", "\xC5\xC5\xBC\xD6\n\xBB\xFE\xB7\xD7\n", TextEncoding::kCp932, 0},  // 電車 時計
      {"EUC-JP half-width kana only", "\x8E\xB1\x8E\xB2\n", TextEncoding::kCp932, 0},
      {"EUC-JP but for a lone byte", "\xA4\xA2\xA4\xA4\xA4", TextEncoding::kCp932, 0},
      {"EUC-JP with a C1 byte", "\xA4\xA2\x85\xA4\xA4", TextEncoding::kCp932, 0},
      // Half-width katakana in cp932 is valid EUC-JP when every run has an even length; a 、 at an
      // even place reads as a kana pair (0xA4), but two in fourteen pairs are too few.
      {"cp932 half-width kana valid as EUC-JP", sj("ﾆﾖﾙﾄ､ﾊｦﾆｲﾃﾞｶﾞﾘ､ﾆﾊｦｯﾃｼｸﾙﾐﾃﾞｽ｡\n"), TextEncoding::kCp932, 0},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const shell::EncodingDecision d = shell::DetectEncoding(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(d.bom_size, c.bom_size);
  }
}

TEST(DataEncoding, Cp932FileIsTakenByteForByte) {
  const std::string bytes = sj("ﾂｱ ﾂ　") + "\r\n\x1a\x80\xA0\xFD\xFF\x82";
  const shell::Cp932Text text = shell::ToCp932(bytes);
  EXPECT_FALSE(text.problem);
  EXPECT_EQ(text.bytes, bytes);
}

// Every UTF form of a text full of what Japanese data files hold gives the cp932 bytes of that
// text: punctuation, full-width and half-width forms, line ends, Ctrl-Z and other control bytes.
TEST(DataEncoding, UtfFilesBecomeTheirCp932Text) {
  const std::string utf8 =
      "見出し、「引用」・注釈（括弧）。…‥ー―‐／＼～∥｜“”‘’［］｛｝〈〉《》【】＋－±×÷＝≠"
      "＜＞≦≧∞∴♂♀°′″℃￥＄￠￡％＃＆＊＠§☆★○●◎◇◆□■△▲▽▼※〒→←↑↓〓∈∋⊆⊇∪∩∧∨￢⇒⇔"
      "ｱｲｳｴｵﾞﾟ①②Ⅰⅱ㈱№℡髙﨑\r\n"
      "1 \t2\x01\x1a 3\r4\n\n";
  const std::string expected = sj(utf8);
  ASSERT_EQ(platform::Cp932ToUtf8(expected), utf8);  // the text has a cp932 form throughout
  for (const Saved form : testing_support::kUtfForms) {
    SCOPED_TRACE(testing_support::SavedName(form));
    const shell::Cp932Text text = shell::ToCp932(SaveUtf8Text(form, utf8));
    EXPECT_FALSE(text.problem);
    EXPECT_EQ(text.bytes, expected);
  }
}

// Where Unicode has two characters for one cp932 code, the file may hold either (editors on
// different systems write different ones); both give that code.
TEST(DataEncoding, BothUnicodeFormsOfOneCp932Code) {
  struct {
    const char* utf8;
    const char* cp932;
  } const pairs[] = {
      {"〜", "\x81\x60"}, {"～", "\x81\x60"}, {"‖", "\x81\x61"}, {"∥", "\x81\x61"}, {"−", "\x81\x7C"},
      {"－", "\x81\x7C"}, {"—", "\x81\x5C"}, {"―", "\x81\x5C"}, {"¢", "\x81\x91"}, {"￠", "\x81\x91"},
      {"£", "\x81\x92"},  {"￡", "\x81\x92"}, {"¬", "\x81\xCA"}, {"￢", "\x81\xCA"}, {"¥", "\x5C"},
      {"\\", "\x5C"},     {"‾", "\x7E"},      {"~", "\x7E"},      {"￥", "\x81\x8F"},
  };
  for (const auto& p : pairs) {
    const shell::Cp932Text text = shell::ToCp932(std::string("\xEF\xBB\xBF") + p.utf8);
    EXPECT_FALSE(text.problem) << p.utf8;
    EXPECT_EQ(text.bytes, p.cp932) << p.utf8;
  }
}

// An EUC-JP file (bytes as iconv's EUC-JP-MS writes them): kana, kanji, marks, full-width letters
// and digits, a NEC special character, half-width kana, both line ends.
TEST(DataEncoding, EucJpFileBecomesItsCp932Text) {
  const std::string euc =
      "\xa4\xa2\xa4\xa4\xa4\xa6\xa1\xa2\xb4\xc1\xbb\xfa\xa4\xc8\xa5\xab\xa5\xca\xa1\xa3\x0d\x0a\xa3\xc1\xa3\xc2\xa1\xdd"
      "\xa3\xb0\xa3\xb1\xa3\xb2\xa1\xa1\xad\xa1\xa1\xc1\x0a\xc1\xb4\xb3\xd1\x8e\xb1\x8e\xb2\x8e\xb3\x0a";
  ASSERT_EQ(shell::DetectEncoding(euc).encoding, TextEncoding::kEucJp);
  const shell::Cp932Text text = shell::ToCp932(euc);
  EXPECT_FALSE(text.problem);
  EXPECT_EQ(text.bytes, sj("あいう、漢字とカナ。\r\nＡＢ－０１２　①～\n全角ｱｲｳ\n"));
}

// Every two-byte cp932 code of the JIS rows (and the NEC rows 13 and 89-92, as Windows' EUC-JP
// holds them) comes back from its EUC-JP form: the JIS code by the inverse mapping, written here
// on its own, with the high bits set.
TEST(DataEncoding, EveryJisCodeComesBackFromEucJp) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u32string decoded = platform::DecodeCp932(code);
      if (decoded.size() != 1 || decoded[0] == U'\xFFFD') continue;
      int row = (lead - (lead < 0xA0 ? 0x70 : 0xB0)) * 2 - 1;  // 0x21, 0x23, ...: an odd row
      int cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
      if (trail >= 0x9F) ++row, cell = trail - 0x7E;
      const std::string euc = "\xA4\xA2" + std::string{static_cast<char>(row + 0x80), static_cast<char>(cell + 0x80)};
      const shell::Cp932Text text = shell::ToCp932(euc);
      ASSERT_FALSE(text.problem) << std::hex << lead << " " << trail;
      EXPECT_EQ(text.bytes, "\x82\xA0" + code) << std::hex << lead << " " << trail;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6879 + 83 + 374);  // JIS X 0208, the NEC special characters, NEC-selected IBM
}

struct ProblemCase {
  const char* name;
  std::string bytes;
  EncodingProblem problem;
  const char* message;  // UTF-8
};

std::vector<ProblemCase> ProblemCases() {
  const std::string emoji_lines = "見出し\n5\n\n単語\r\n電車😀\n";  // the emoji on line 5
  return {
      {"emoji in UTF-8", emoji_lines, {Kind::kNoCp932Form, 0x1F600, 5, 3}, "文字 U+1F600 は Shift-JIS で表せません"},
      {"emoji in UTF-8 with its mark", SaveUtf8Text(Saved::kUtf8Bom, emoji_lines), {Kind::kNoCp932Form, 0x1F600, 5, 3},
       "文字 U+1F600 は Shift-JIS で表せません"},
      {"emoji in UTF-16 LE", SaveUtf8Text(Saved::kUtf16LE, emoji_lines), {Kind::kNoCp932Form, 0x1F600, 5, 3},
       "文字 U+1F600 は Shift-JIS で表せません"},
      {"emoji in UTF-16 BE", SaveUtf8Text(Saved::kUtf16BE, emoji_lines), {Kind::kNoCp932Form, 0x1F600, 5, 3},
       "文字 U+1F600 は Shift-JIS で表せません"},
      {"accented letter", "Café", {Kind::kNoCp932Form, 0xE9, 1, 4}, "文字 U+00E9 は Shift-JIS で表せません"},
      {"hangul", "a\nb\n한", {Kind::kNoCp932Form, 0xD55C, 3, 1}, "文字 U+D55C は Shift-JIS で表せません"},
      {"a byte-order mark inside the text", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b", {Kind::kNoCp932Form, 0xFEFF, 2, 1},
       "文字 U+FEFF は Shift-JIS で表せません"},
      {"C1 control after the mark", "\xEF\xBB\xBF\xC2\x85", {Kind::kNoCp932Form, 0x85, 1, 1},
       "文字 U+0085 は Shift-JIS で表せません"},
      {"lone CR and CR LF each end a line", "a\rb\r\nc\n\n電😀", {Kind::kNoCp932Form, 0x1F600, 5, 2},
       "文字 U+1F600 は Shift-JIS で表せません"},
      {"first of two problems", "é\n😀", {Kind::kNoCp932Form, 0xE9, 1, 1}, "文字 U+00E9 は Shift-JIS で表せません"},
      {"broken UTF-8 after the mark", "\xEF\xBB\xBF" "一\n二\nあ\tい\xFF三", {Kind::kBrokenUtf8, 0xFF, 3, 4},
       "UTF-8 として正しくないバイト 0xFF があります"},
      {"UTF-8 cut at the end", "\xEF\xBB\xBF" "一\r\n\xE4\xBA", {Kind::kBrokenUtf8, 0xE4, 2, 1},
       "UTF-8 として正しくないバイト 0xE4 があります"},
      {"overlong UTF-8 after the mark", "\xEF\xBB\xBF\xC0\xAF", {Kind::kBrokenUtf8, 0xC0, 1, 1},
       "UTF-8 として正しくないバイト 0xC0 があります"},
      {"emoji before a broken byte", "\xEF\xBB\xBF😀\n\xFF", {Kind::kNoCp932Form, 0x1F600, 1, 1},
       "文字 U+1F600 は Shift-JIS で表せません"},
      {"unpaired high surrogate", "\xFF\xFE" "a\0\n\0\x3D\xD8" "b\0"s, {Kind::kBrokenUtf16, 0xD83D, 2, 1},
       "UTF-16 として正しくないデータ 0xD83D があります"},
      {"unpaired low surrogate", "\xFE\xFF\xDE\x00"s, {Kind::kBrokenUtf16, 0xDE00, 1, 1},
       "UTF-16 として正しくないデータ 0xDE00 があります"},
      {"high surrogate at the end", "\xFF\xFE" "a\0\x3D\xD8"s, {Kind::kBrokenUtf16, 0xD83D, 1, 2},
       "UTF-16 として正しくないデータ 0xD83D があります"},
      {"odd number of bytes", "\xFF\xFE" "a\0\n\0\x41"s, {Kind::kOddUtf16Length, 0x41, 2, 1},
       "UTF-16 として正しくない末尾のバイト 0x41 があります"},
      // EUC-JP (あい、う on each line): a JIS X 0212 code, and codes of rows cp932 leaves empty.
      {"EUC-JP JIS X 0212 code", "\xA4\xA2\xA4\xA4\r\n\xA4\xA6\x8F\xB0\xA1", {Kind::kNoCp932FormEucJp, 0x8FB0A1, 2, 2},
       "EUC-JP の文字 0x8FB0A1 は Shift-JIS で表せません"},
      {"EUC-JP code of row 9", "\xA4\xA2 \xA4\xA4\xA9\xA1", {Kind::kNoCp932FormEucJp, 0xA9A1, 1, 4},
       "EUC-JP の文字 0xA9A1 は Shift-JIS で表せません"},
      {"EUC-JP code of row 85", "\xA4\xA2\n\n\xF5\xFE\xA4\xA4", {Kind::kNoCp932FormEucJp, 0xF5FE, 3, 1},
       "EUC-JP の文字 0xF5FE は Shift-JIS で表せません"},
  };
}

TEST(DataEncoding, WhatStopsAUtfFileAndWhere) {
  for (const ProblemCase& c : ProblemCases()) {
    SCOPED_TRACE(c.name);
    const shell::Cp932Text text = shell::ToCp932(c.bytes);
    ASSERT_TRUE(text.problem);
    EXPECT_EQ(*text.problem, c.problem);
    EXPECT_EQ(text.bytes, "");
    EXPECT_EQ(platform::Cp932ToUtf8(shell::EncodingProblemText(*text.problem)), c.message);
  }
}

// The strict codec: every character of the JIS rows cp932 shares with Shift-JIS (punctuation,
// kana, kanji) encodes to the code it decodes from; nothing without a cp932 form is replaced.
TEST(Cp932Strict, EncodesEveryJisCharacterToItsOwnCode) {
  std::vector<int> leads;  // JIS X 0208's rows; the NEC rows 0x85-0x87 hold duplicates
  for (int lead = 0x81; lead <= 0x84; ++lead) leads.push_back(lead);
  for (int lead = 0x88; lead <= 0x9F; ++lead) leads.push_back(lead);
  for (int lead = 0xE0; lead <= 0xEA; ++lead) leads.push_back(lead);
  int checked = 0;
  for (const int l : leads) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(l), static_cast<char>(trail)};
      const std::u32string decoded = platform::DecodeCp932(code);
      if (decoded.size() != 1 || decoded[0] == U'\xFFFD') continue;  // an unassigned code
      std::string out;
      ASSERT_EQ(platform::EncodeCp932Strict(decoded, out), 1u) << std::hex << l << " " << trail;
      EXPECT_EQ(out, code);
      ++checked;
    }
  }
  EXPECT_GT(checked, 6800);  // JIS X 0208 has 6879
}

TEST(Cp932Strict, StopsAtTheFirstCharacterWithoutACp932Form) {
  struct {
    std::u32string text;
    std::size_t stop;
    std::string out;
  } const cases[] = {
      {U"", 0, ""},
      {U"a\u96FB\n", 3, "a\x93\x64\n"},
      {U"ab\U0001F600c", 2, "ab"},
      {U"\u00E9", 0, ""},
      {U"\u96FB\uFFFD", 1, "\x93\x64"},  // the replacement character is not text
      {std::u32string(U"x\0y", 3), 3, std::string("x\0y", 3)},
  };
  for (const auto& c : cases) {
    std::string out = "kept:";
    EXPECT_EQ(platform::EncodeCp932Strict(c.text, out), c.stop);
    EXPECT_EQ(out, "kept:" + c.out);
  }
}

}  // namespace
