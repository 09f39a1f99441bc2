// naldor's loader on fixture files: the two file layouts, the stimulus line split, blank lines
// before the numbers, the rejected values and missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "naldor/naldora.h"
#include "platform/errors.h"
#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using testing_support::sj;

using naldor::load_experiment_files;
using naldor::Variables;

using testing_support::WorkingFolder;

const std::string kInst = sj("一ページ目の一行目\n一ページ目の二行目\n一ページ目の三行目\n") +
                          sj("二ページ目の一行目\n二ページ目の二行目\n二ページ目の三行目\n");

// stim.txt with the given display time line, count line and stimulus lines (LF line ends).
std::string Stim(const std::string& display_time, const std::string& count, const std::vector<std::string>& lines) {
  std::string s = sj("共通語\n本\n選択語\n兄が\n姉が\n表示時間\n") + display_time + "\n" + sj("刺激の数\n") + count +
                  "\n" + sj("刺激\n");
  // Each entry gets its own line end, so an empty string becomes an empty stimulus line, not a
  // missing one.
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

TEST(NaldorLoader, ReadsWellFormedFiles) {
  // load_experiment_files takes no path, so the folder has to be set up before the load, and stay
  // alive during it, for the fixture files to be the ones found.
  WorkingFolder folder;
  // CR LF line ends, lines after the sixth of inst.txt and after the last stimulus are not read,
  // text after the numbers is ignored.
  folder.Write("inst.txt", "p1 l1\r\np1 l2\r\np1 l3\r\np2 l1\r\np2 l2\r\np2 l3\r\nnot read\r\n");
  // The display time has a leading blank and a unit after it: " 1500 ms" must give 1500. The three
  // stimuli use a space, a comma and a tab as separator. The line after them has key 7, which
  // would be refused if the loader looked past the count of 3.
  folder.Write("stim.txt",
               "about the common word\r\n" + sj("本") + "\r\nabout the choice words\r\n" + sj("兄が") + "\r\n" +
                   sj("姉が") + "\r\nabout the display time\r\n 1500 ms\r\nabout the count\r\n3 stimuli\r\n" +
                   "about the stimuli\r\n1 " + sj("表紙は青い") + "\r\n2,abc\r\n1\tx y\r\n7 not read\r\n");
  Variables v;
  load_experiment_files(v);
  EXPECT_EQ(v.inst_lines, (std::array<std::string, 6>{"p1 l1", "p1 l2", "p1 l3", "p2 l1", "p2 l2", "p2 l3"}));
  EXPECT_EQ(v.common_word, sj("本"));
  // Choice words and stimuli are indexed from 1, so that a stimulus key of 1 or 2 is also the
  // index of its word; inst_lines is indexed from 0.
  EXPECT_EQ(v.choice_words[1], sj("兄が"));
  EXPECT_EQ(v.choice_words[2], sj("姉が"));
  EXPECT_EQ(v.display_time, 1500);
  EXPECT_EQ(v.stimulus_count, 3);
  EXPECT_EQ(v.stimuli[1].key, "1");
  EXPECT_EQ(v.stimuli[1].text, sj("表紙は青い"));
  EXPECT_EQ(v.stimuli[2].key, "2");
  EXPECT_EQ(v.stimuli[2].text, "abc");
  EXPECT_EQ(v.stimuli[3].key, "1");
  EXPECT_EQ(v.stimuli[3].text, "x y");
  // Still empty as in a fresh Variables: the line beyond the count was not stored.
  EXPECT_EQ(v.stimuli[4].key, "");
}

TEST(NaldorLoader, ReadingAgainReplacesEverything) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  folder.Write("stim.txt", Stim("10", "2", {"1 a", "2 b"}));
  Variables v;
  load_experiment_files(v);
  // Stands for a change made to the text after loading; the second load has to overwrite it with
  // the file's own text.
  v.stimuli[1].text = "composed";
  folder.Write("inst.txt", "changed\n");  // a short file gives empty lines
  // Both key and text differ from the first file's "1 a", so a field that kept its old value would
  // show. The count falls from 2 to 1, which leaves entry 2 stale: code that walks the stimuli
  // must stop at stimulus_count.
  folder.Write("stim.txt", Stim("20", "1", {"2 c"}));
  load_experiment_files(v);
  EXPECT_EQ(v.inst_lines[0], "changed");
  EXPECT_EQ(v.inst_lines[5], "");
  EXPECT_EQ(v.display_time, 20);
  EXPECT_EQ(v.stimulus_count, 1);
  EXPECT_EQ(v.stimuli[1].key, "2");
  EXPECT_EQ(v.stimuli[1].text, "c");
  EXPECT_EQ(v.stimuli[2].text, "b");  // beyond the count: left as it was
}

// One stimulus line as raw bytes and the two parts expected from it. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct SplitCase {
  const char* name;
  std::string line;
  std::string key, text;
};

class NaldorStimulusLine : public testing::TestWithParam<SplitCase> {};

// Byte 1 is the key, byte 2 is passed over whatever it is, the rest is the text. Keys that are not
// numbers are kept: they fail only when their stimulus comes up.
TEST_P(NaldorStimulusLine, SplitsIntoKeyAndText) {
  const SplitCase& c = GetParam();
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  // The second stimulus shows that the line under test used up exactly one line. With an empty
  // line first, "1 after" must still land in entry 2: blank lines are passed over before numbers,
  // not among stimuli.
  folder.Write("stim.txt", Stim("100", "2", {c.line, "1 after"}));
  Variables v;
  load_experiment_files(v);
  EXPECT_EQ(v.stimuli[1].key, c.key);
  EXPECT_EQ(v.stimuli[1].text, c.text);
  EXPECT_EQ(v.stimuli[2].text, "after");
}

// The split counts bytes, not characters. In "1、x" the separator is only the first byte of 、 (81
// 41), so the text starts with the leftover 41 and reads "Ax". In あいう the key is 82, the A0 is
// passed over and the text starts at い.
INSTANTIATE_TEST_SUITE_P(
    Lines, NaldorStimulusLine,
    testing::Values(SplitCase{"DigitSpaceWord", "1 " + sj("りんご"), "1", sj("りんご")},
                    SplitCase{"CommaSeparator", "2,word", "2", "word"},
                    SplitCase{"DoubleByteSeparator", "1" + sj("、") + "x", "1", sj("、").substr(1) + "x"},
                    SplitCase{"SeparatorKeptOutOfTextOnly", "1  two spaces", "1", " two spaces"},
                    SplitCase{"OneByte", "2", "2", ""},
                    SplitCase{"TwoBytes", "1 ", "1", ""},
                    SplitCase{"EmptyLine", "", "", ""},
                    SplitCase{"LetterKey", "a word", "a", "word"},
                    SplitCase{"DoubleByteFirst", sj("あいう"), sj("あ").substr(0, 1), sj("いう")}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(NaldorLoader, MissingStimulusLinesAreEmpty) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  // The count promises three stimuli but the file ends after two. That is no error: the third gets
  // an empty key and text, and an empty key is not refused as an out-of-range number would be.
  folder.Write("stim.txt", Stim("100", "3", {"1 a", "2 b"}));
  Variables v;
  load_experiment_files(v);
  EXPECT_EQ(v.stimuli[3].key, "");
  EXPECT_EQ(v.stimuli[3].text, "");
}

TEST(NaldorLoader, BlankLinesBeforeANumberArePassedOver) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  // Two blank lines before the display time and one of blanks before the count shift every later
  // line down: the free-text lines and the stimuli are still found.
  std::string stim =
      sj("共通語\n本\n選択語\n兄が\n姉が\n表示時間\n") + "\n  \t\r\n750\nfree text\n \n2\nfree text\n1 a\n2 b\n";
  folder.Write("stim.txt", stim);
  Variables v;
  load_experiment_files(v);
  EXPECT_EQ(v.display_time, 750);
  EXPECT_EQ(v.stimulus_count, 2);
  EXPECT_EQ(v.stimuli[1].text, "a");
  EXPECT_EQ(v.stimuli[2].text, "b");
}

TEST(NaldorLoader, AFreeTextLineWhereANumberBelongsIsAnInputError) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  folder.Write("stim.txt", sj("共通語\n本\n選択語\n兄が\n姉が\n表示時間\n\nfree text\n3\n"));
  Variables v;
  try {
    load_experiment_files(v);
    // Reached only when the load returns normally; without it a loader that accepted the file
    // would pass the test.
    ADD_FAILURE() << "no exception";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 106);
    EXPECT_EQ(e.Message(), sj("入力値が数値ではありません"));
  }
}

// The numbers are kept as text so that a case can hold a sign or leading blank lines.
struct RejectCase {
  const char* name;
  std::string display_time, count;
  std::vector<std::string> lines;
  std::string message;  // UTF-8
};

class NaldorRejectedFile : public testing::TestWithParam<RejectCase> {};

TEST_P(NaldorRejectedFile, NamesFileLineAndWhatIsAllowed) {
  const RejectCase& c = GetParam();
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  folder.Write("stim.txt", Stim(c.display_time, c.count, c.lines));
  Variables v;
  try {
    load_experiment_files(v);
    ADD_FAILURE() << "no exception";
  } catch (const platform::EInOutError& e) {
    // This kind of error is for text where a number belongs. A number that was read but is out of
    // range must come as the other exception.
    ADD_FAILURE() << "an input/output error: " << platform::Cp932ToUtf8(e.Message());
  } catch (const platform::Exception& e) {
    EXPECT_EQ(platform::Cp932ToUtf8(e.Message()), c.message);
    // The message names just the file; the full path travels in Detail.
    EXPECT_EQ(e.Detail, folder.FilePath("stim.txt"));
  }
}

// The quoted line is where the value really stood: two blank lines move the display time from 7 to
// 9, and a bad key in the third stimulus is on 10 + 3 = 13. The count cases have no stimulus
// lines, so only the count can be refused.
INSTANTIATE_TEST_SUITE_P(
    Values, NaldorRejectedFile,
    testing::Values(
        RejectCase{"DisplayTimeZero", "0", "1", {"1 a"},
                   "stim.txt の 7 行目: 表示時間が 0 ミリ秒です。1 以上にしてください"},
        RejectCase{"DisplayTimeNegative", "-5", "1", {"1 a"},
                   "stim.txt の 7 行目: 表示時間が -5 ミリ秒です。1 以上にしてください"},
        RejectCase{"DisplayTimeAfterBlankLines", "\n\n0", "1", {"1 a"},
                   "stim.txt の 9 行目: 表示時間が 0 ミリ秒です。1 以上にしてください"},
        RejectCase{"CountZero", "100", "0", {},
                   "stim.txt の 9 行目: 刺激の数が 0 です。1 から 100 までにしてください"},
        RejectCase{"CountAboveTheTable", "100", "101", {},
                   "stim.txt の 9 行目: 刺激の数が 101 です。1 から 100 までにしてください"},
        // Checked before the low 8 bits are kept: 256 would become 0, 300 would become 44.
        RejectCase{"Count256", "100", "256", {},
                   "stim.txt の 9 行目: 刺激の数が 256 です。1 から 100 までにしてください"},
        RejectCase{"Count300", "100", "300", {},
                   "stim.txt の 9 行目: 刺激の数が 300 です。1 から 100 までにしてください"},
        RejectCase{"CountNegative", "100", "-1", {},
                   "stim.txt の 9 行目: 刺激の数が -1 です。1 から 100 までにしてください"},
        RejectCase{"KeyZero", "100", "2", {"1 a", "0 b"},
                   "stim.txt の 12 行目: 選択語の番号が 0 です。1 か 2 にしてください"},
        RejectCase{"KeyThree", "100", "1", {"3 a"},
                   "stim.txt の 11 行目: 選択語の番号が 3 です。1 か 2 にしてください"},
        RejectCase{"KeyNine", "100", "3", {"1 a", "2 b", "9"},
                   "stim.txt の 13 行目: 選択語の番号が 9 です。1 か 2 にしてください"}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST(NaldorLoader, BoundaryValuesAreAccepted) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  // Fills the table to its last entry, index 100, with the higher of the two allowed keys; the
  // display time of 1 is the lowest allowed.
  std::vector<std::string> hundred(100, "2 x");
  folder.Write("stim.txt", Stim("1", "100", hundred));
  Variables v;
  load_experiment_files(v);
  EXPECT_EQ(v.display_time, 1);
  EXPECT_EQ(v.stimulus_count, 100);
  EXPECT_EQ(v.stimuli[100].key, "2");
}

// Reports the input/output error code and path that load_experiment_files raised (0, "" if none).
std::pair<int, std::string> LoadError(Variables& v) {
  try {
    load_experiment_files(v);
  } catch (const platform::EInOutError& e) {
    // Checked here so that callers compare only code and path. Other exception types are not
    // caught and fail the test that called.
    EXPECT_EQ(e.Message(), sj("ファイルが見つかりません"));
    return {e.ErrorCode, e.Detail};
  }
  return {0, ""};
}

TEST(NaldorLoader, MissingInstructionFile) {
  WorkingFolder folder;
  // A valid stim.txt, so the missing inst.txt is the only thing that can fail.
  folder.Write("stim.txt", Stim("100", "1", {"1 a"}));
  Variables v;
  v.common_word = "before";
  EXPECT_EQ(LoadError(v), std::make_pair(2, folder.FilePath("inst.txt")));
  EXPECT_EQ(v.common_word, "before");  // stim.txt was not read
}

TEST(NaldorLoader, MissingStimulusFile) {
  WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  Variables v;
  // A failed load is not undone: inst.txt is read first, so its lines are already in v when
  // stim.txt turns out to be missing.
  EXPECT_EQ(LoadError(v), std::make_pair(2, folder.FilePath("stim.txt")));
  EXPECT_EQ(v.inst_lines[5], sj("二ページ目の三行目"));  // already read: keeps its new value
}

}  // namespace
