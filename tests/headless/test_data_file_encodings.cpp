// sorbek and naldor on data files saved as UTF-8 (with and without the byte-order mark), UTF-16
// (little and big endian) and EUC-JP: the same run as on the cp932 file, drawing for drawing; sentences cut
// at the same byte; a full-width digit in the order stops the same trial; a file that cannot be
// converted is reported with its name and line and no run starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "naldor/naldora.h"
#include "platform/keys.h"
#include "sorbek/sorbeka.h"
#include "tests/support/harness.h"
#include "tests/support/saved_as.h"
#include "tests/support/source_tree.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using namespace testing_support;
using platform::kKeyEscape;
using platform::kKeyEnter;

const std::vector<Saved> kAllForms = {Saved::kCp932, Saved::kUtf8, Saved::kUtf8Bom, Saved::kUtf16LE, Saved::kUtf16BE};

// The example data files shipped with the programs (cp932).
std::string Example(const std::string& program, const std::string& name) {
  return ReadBytes(ExamplesFolder() / program / name);
}

// Every drawing operation and error box of a run, in words, with its time.
template <class Form>
std::vector<std::string> Record(Harness<Form>& t) {
  std::vector<std::string> out;
  for (const auto& o : t.backend.Ops()) {
    const platform::DrawOp& op = o.op;
    out.push_back(std::to_string(o.at.count()) + (op.kind == platform::DrawOp::Kind::Text ? " text " : " rect ") +
                  std::to_string(op.X1) + "," + std::to_string(op.Y1) + "," + std::to_string(op.X2) + "," +
                  std::to_string(op.Y2) + " brush " + std::to_string(op.Brush) + " pen " + std::to_string(op.Pen) +
                  " font " + std::to_string(op.FontColor) + "/" + std::to_string(op.FontSize) + "/" +
                  std::to_string(op.FontStyle) + " " + platform::Cp932ToUtf8(op.Text));
  }
  for (const auto& box : t.backend.Boxes()) {
    out.push_back(std::to_string(box.at.count()) + " box " + box.caption + ": " + platform::Cp932ToUtf8(box.message));
  }
  return out;
}

// sorbek from the start screen to the end screen on the given sorbekdata.txt.
std::vector<std::string> SorbekRun(const std::string& data) {
  WorkingFolder folder;
  folder.Write("sorbekdata.txt", data);
  Harness<sorbek::TForm1> t({1280, 1024, 96}, "sorbek");
  t.Key(kKeyEnter, 60000ms);
  return Record(t);
}

// naldor through both instruction pages and every stimulus, in file order.
std::vector<std::string> NaldorRun(const std::string& inst, const std::string& stim) {
  WorkingFolder folder;
  folder.Write("inst.txt", inst);
  folder.Write("stim.txt", stim);
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor");
  for (int i = 0; i <= naldor::kMaxStimuli; ++i) t.form.vars.presentation_order[static_cast<std::size_t>(i)] = i;
  for (int page = 0; page < 2; ++page) t.Key(kKeyEnter, 9000ms);
  for (int i = 0; i < t.form.vars.stimulus_count; ++i) t.Key(kKeyEnter, 5000ms);
  t.Key(kKeyEnter, 3000ms);
  return Record(t);
}

class SavedForm : public testing::TestWithParam<Saved> {};

TEST_P(SavedForm, SorbekExampleRunsAsTheCp932File) {
  const std::string cp932 = Example("sorbek", "sorbekdata.txt");
  const std::vector<std::string> expected = SorbekRun(cp932);
  ASSERT_GT(expected.size(), 36u);  // 12 trials of three steps
  bool word_shown = false;
  for (const std::string& line : expected) word_shown |= line.ends_with(" 電車");
  EXPECT_TRUE(word_shown);
  EXPECT_EQ(SorbekRun(SaveCp932Text(GetParam(), cp932)), expected);
}

TEST_P(SavedForm, NaldorExampleRunsAsTheCp932Files) {
  const std::string inst = Example("naldor", "inst.txt");
  const std::string stim = Example("naldor", "stim.txt");
  const std::vector<std::string> expected = NaldorRun(inst, stim);
  bool sentence_shown = false;
  for (const std::string& line : expected) sentence_shown |= line.ends_with(" 兄が買ってきた本の表紙は青かった。");
  EXPECT_TRUE(sentence_shown);
  EXPECT_EQ(NaldorRun(SaveCp932Text(GetParam(), inst), SaveCp932Text(GetParam(), stim)), expected);
}

// A composed sentence of 41 bytes in cp932 (its last character a half-width ｡, three bytes in
// UTF-8) is cut after byte 40, between the same characters as the cp932 file's.
TEST_P(SavedForm, NaldorCutsASentenceAtTheSameByte) {
  const std::string inst = "1\n2\n3\n4\n5\n6\n";
  const std::string stim = "共通語\n買った本\n選択語\n兄が\n姉が\n時間\n700\n数\n1\n刺激\n2 題名は長くてとても難しそう｡\n";
  WorkingFolder folder;
  folder.Write("inst.txt", inst);
  folder.Write("stim.txt", SaveUtf8Text(GetParam(), stim));
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor");
  t.Key(kKeyEnter, 9000ms);
  t.Key(kKeyEnter, 9000ms);
  const std::size_t from = t.backend.Ops().size();
  t.Key(kKeyEnter, 2500ms);
  std::vector<std::string> pieces;
  for (const auto& o : t.TextsSince(from)) pieces.push_back(platform::Cp932ToUtf8(o.op.Text));
  EXPECT_EQ(pieces, (std::vector<std::string>{"姉が買った本の題名は長くてとても難しそう", "｡"}));
}

// A full-width １ in the order is not a number: the run stops at that trial with the conversion
// message for its first byte, as for the cp932 file.
TEST_P(SavedForm, SorbekFullWidthDigitStopsTheSameTrial) {
  const std::string data = "見出し\n2\n単語\nあ\nい\n間隔\n1000\n順番\n1１2\n";
  const std::vector<std::string> run = SorbekRun(SaveUtf8Text(GetParam(), data));
  EXPECT_EQ(run, SorbekRun(testing_support::Utf8ToCp932(data)));
  ASSERT_FALSE(run.empty());
  // The box shows the lone lead byte 0x82 (undecodable, hence U+FFFD here).
  EXPECT_TRUE(run.back().ends_with(" box sorbek: '\xEF\xBF\xBD' は整数ではありません.")) << run.back();
}

INSTANTIATE_TEST_SUITE_P(Encodings, SavedForm, testing::ValuesIn(kAllForms),
                         [](const testing::TestParamInfo<Saved>& info) { return SavedName(info.param); });

// cp932 text as an EUC-JP editor saves it: each two-byte code as its JIS code with the high bits
// set, each half-width kana after 0x8E.
std::string EucJpFromCp932(const std::string& cp932) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const int b = static_cast<unsigned char>(cp932[i]);
    if (b >= 0xA1 && b <= 0xDF) {
      out += '\x8E';
      out += static_cast<char>(b);
    } else if (b >= 0x81 && i + 1 < cp932.size()) {
      const int t = static_cast<unsigned char>(cp932[++i]);
      int row = (b - (b < 0xA0 ? 0x70 : 0xB0)) * 2 - 1, cell = t - (t >= 0x80 ? 0x20 : 0x1F);
      if (t >= 0x9F) ++row, cell = t - 0x7E;
      out += static_cast<char>(row + 0x80);
      out += static_cast<char>(cell + 0x80);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The examples saved as EUC-JP run as the cp932 files do, drawing for drawing.
TEST(EucJpFiles, ExamplesRunAsTheCp932Files) {
  const std::string sorbek = Example("sorbek", "sorbekdata.txt");
  EXPECT_EQ(SorbekRun(EucJpFromCp932(sorbek)), SorbekRun(sorbek));
  const std::string inst = Example("naldor", "inst.txt"), stim = Example("naldor", "stim.txt");
  const std::vector<std::string> expected = NaldorRun(inst, stim);
  ASSERT_GT(expected.size(), 10u);
  EXPECT_EQ(NaldorRun(EucJpFromCp932(inst), EucJpFromCp932(stim)), expected);
}

struct UnconvertibleCase {
  const char* name;
  const char* program;
  std::string file;   // the file saved in a UTF form; the others are the examples
  std::string bytes;
  const char* message;  // UTF-8, as in the box
};

void PrintTo(const UnconvertibleCase& c, std::ostream* os) { *os << c.name; }

class Unconvertible : public testing::TestWithParam<UnconvertibleCase> {};

// Reported once at start-up with the file, line and column; the start screen stays and Enter starts
// nothing; Escape quits. Nothing is drawn in place of the character.
TEST_P(Unconvertible, IsReportedAndNoRunStarts) {
  const UnconvertibleCase& c = GetParam();
  WorkingFolder folder;
  const bool naldor = std::string(c.program) == "naldor";
  if (naldor) {
    for (const char* name : {"inst.txt", "stim.txt"}) folder.Write(name, Example("naldor", name));
  }
  folder.Write(c.file, c.bytes);
  auto check = [&](auto& t) {
    ASSERT_EQ(t.backend.Boxes().size(), 1u);
    EXPECT_EQ(t.backend.Boxes()[0].caption, c.program);
    EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[0].message), c.message);
    t.backend.DismissBox();
    t.Run(100ms);
    const std::size_t from = t.backend.Ops().size();
    t.Key(kKeyEnter, 10000ms);
    EXPECT_EQ(t.backend.Ops().size(), from);
    for (const auto& o : t.backend.Ops()) {
      EXPECT_EQ(platform::Cp932ToUtf8(o.op.Text).find("\xEF\xBF\xBD"), std::string::npos);
    }
    EXPECT_EQ(t.Key(kKeyEscape, 1000ms), 0);
  };
  if (naldor) {
    Harness<naldor::TForm1> t({1024, 768, 96}, "naldor");
    check(t);
  } else {
    Harness<sorbek::TForm1> t({1024, 768, 96}, "sorbek");
    check(t);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Unconvertible,
    testing::Values(
        UnconvertibleCase{"SorbekEmoji", "sorbek", "sorbekdata.txt",
                          SaveUtf8Text(Saved::kUtf8, "見出し\n2\n単語\n電車\n時計😀\n間隔\n1000\n順番\n12\n"),
                          "sorbekdata.txt の 5 行目 3 文字目: 文字 U+1F600 は Shift-JIS で表せません."},
        UnconvertibleCase{"SorbekBrokenUtf8", "sorbek", "sorbekdata.txt",
                          "\xEF\xBB\xBF見出し\n1\n単語\n電\xE8\xBB\n間隔\n1000\n順番\n1\n",
                          "sorbekdata.txt の 4 行目 2 文字目: UTF-8 として正しくないバイト 0xE8 があります."},
        UnconvertibleCase{"NaldorInstUtf16Emoji", "naldor", "inst.txt",
                          SaveUtf8Text(Saved::kUtf16LE, "一\r\n二\r\n三🙂\r\n四\r\n五\r\n六\r\n"),
                          "inst.txt の 3 行目 2 文字目: 文字 U+1F642 は Shift-JIS で表せません."},
        UnconvertibleCase{"NaldorStimEucJpJisX0212", "naldor", "stim.txt",
                          "\xB6\xA6\xC4\xCC\xB8\xEC\n\xA4\xDB\xA4\xF3\n\xC1\xAA\xC2\xF2\xB8\xEC\n\xB7\xBB\xA4\xAC\x8F\xB0\xA1\n",
                          "stim.txt の 4 行目 3 文字目: EUC-JP の文字 0x8FB0A1 は Shift-JIS で表せません."},
        UnconvertibleCase{"NaldorStimUnpairedSurrogate", "naldor", "stim.txt",
                          SaveUtf8Text(Saved::kUtf16BE, "共通語\n本\n") + std::string("\xD8\x3D\x00\x0A", 4),
                          "stim.txt の 3 行目 1 文字目: UTF-16 として正しくないデータ 0xD83D があります."}),
    [](const testing::TestParamInfo<UnconvertibleCase>& info) { return info.param.name; });

}  // namespace
