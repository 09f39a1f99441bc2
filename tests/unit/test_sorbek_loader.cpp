// sorbek's data-file loader on fixture files in a private working folder, and the width scaling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text_codec.h"
#include "shell/line_reader.h"
#include "sorbek/sorbeka.h"
#include "tests/support/system.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using testing_support::sj;

// The data file in a private working folder.
struct WorkingFolder : testing_support::WorkingFolder {
  // Takes the finished bytes of the file, so the cases pass text that has already been through sj
  // or DataFile.
  void WriteData(const std::string& bytes) const { Write("sorbekdata.txt", bytes); }
  // The data file's path as the loader builds it.
  std::string DataPath() const { return FilePath("sorbekdata.txt"); }
};

// A data file from its seven parts (UTF-8, LF line ends): the free-text lines are fixed.
std::string DataFile(const std::string& count_line, const std::vector<std::string>& items,
                     const std::string& interval_line, const std::string& sequence_line) {
  std::string text = "見出し\n" + count_line + "\n単語\n";
  for (const std::string& item : items) text += item + "\n";
  text += "間隔\n" + interval_line + "\n順番\n" + sequence_line + "\n";
  // The whole text is converted in one go, so every part has to come in as UTF-8; bytes already in
  // cp932 must be joined on after this call.
  return sj(text);
}

// The expected item count has no field of its own: it is the size of items, so a case cannot
// contradict itself.
struct LoadCase {
  const char* name;
  std::string content;  // bytes of the file
  // Index 0 here is compared with items[1] of the loaded data, because the program's items count
  // from 1.
  std::vector<std::string> items;  // expected items[1..], UTF-8
  std::int32_t step_interval;
  // Compared without conversion, unlike the items, so a case with other than ASCII characters here
  // would need cp932 bytes.
  std::string sequence;
};

// Besides plain files, these cases fix what the loader tolerates: CR LF line ends, blanks before a
// number, notes after a blank behind it, a missing final line break, and a file that ends after
// the interval, which leaves the sequence empty. Items and sequence keep their blanks.
std::vector<LoadCase> LoadCases() {
  return {
      {"WellFormed", DataFile("3", {"電車", "時計", "手紙"}, "1000", "3121"), {"電車", "時計", "手紙"}, 1000, "3121"},
      {"CrLfLineEnds", sj("見出し\r\n2\r\n単語\r\nあ\r\nい\r\n間隔\r\n750\r\n順番\r\n21\r\n"), {"あ", "い"}, 750, "21"},
      {"BlanksBeforeAndNotesAfterTheNumbers",
       DataFile(" \t 2    ← 単語の数", {"あ", "い"}, "   40 ミリ秒", "12"),
       {"あ", "い"},
       40,
       "12"},
      {"NoItems", DataFile("0", {}, "500", "1230"), {}, 500, "1230"},
      {"TenItems",
       DataFile("10", {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"}, "1", "9"),
       {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"},
       1,
       "9"},
      {"EmptySequence", DataFile("1", {"あ"}, "1000", ""), {"あ"}, 1000, ""},
      {"ShortFileEndsWithTheInterval", sj("見出し\n1\n単語\nあ\n間隔\n300"), {"あ"}, 300, ""},
      {"LastLineWithoutBreak", sj("見出し\n1\n単語\nあ\n間隔\n300\n順番\n111"), {"あ"}, 300, "111"},
      {"ItemsAreTakenUnchanged",
       DataFile("3", {"  前に空白", "後ろに空白  ", "\tタブ と 空白"}, "1000", "123"),
       {"  前に空白", "後ろに空白  ", "\tタブ と 空白"},
       1000,
       "123"},
      {"LoneCrIsDroppedFromAnItem", sj("見出し\n1\n単語\nあ\rい\n間隔\n300\n順番\n1\n"), {"あい"}, 300, "1"},
      {"SequenceLineIsTakenWhole", DataFile("1", {"あ"}, "100", " 1 a?"), {"あ"}, 100, " 1 a?"},
      {"NothingAfterTheSequenceIsRead", DataFile("1", {"あ"}, "100", "11") + "x\n$$$\n", {"あ"}, 100, "11"},
      // The integer read passes over line ends: a blank line before the count shifts every later
      // line by one, so the first item line is taken as the free text before the items.
      {"BlankLineBeforeTheCount",
       sj("見出し\n\n2\n単語\nあ\nい\nう\n300\n順番\n12\n"),
       {"あ", "い"},
       300,
       "12"},
  };
}

// googletest prints a failing parameter through this overload, so the report shows the case's name
// instead of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, FillsTheVariables) {
  const LoadCase& c = GetParam();
  WorkingFolder folder;
  folder.WriteData(c.content);
  sorbek::ProgramData data;
  sorbek::load_sequence_data(data);
  // Stops the test on a wrong count, since comparing items that were never filled would only bury
  // the real failure.
  ASSERT_EQ(data.item_count, static_cast<int>(c.items.size()));
  for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(data.items[i + 1], sj(c.items[i])) << "item " << i + 1;
  EXPECT_EQ(data.step_interval, c.step_interval);
  EXPECT_EQ(data.sequence, c.sequence);
}

// The case names become part of the test names, so each must be unique within its list and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, LoadTest, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// A file the loader must refuse: either an input/output error of the reader (its code and the
// message of its table), or our own message naming the file, the line and the allowed range.
struct RejectCase {
  const char* name;
  // Empty content stands for a missing file, so a file that exists but has no bytes cannot be
  // expressed as a case here.
  std::string content;  // empty: no file at all
  int io_error;         // 0 for our own message
  // Left empty in the cases with an io_error, where the expected text comes from the reader's
  // message table instead.
  std::string message;  // our own message, UTF-8
};

// The value is the number as it was read, not as it was written: $10A in the file is reported as
// 266. The line is the one holding the number, so a blank line before the count makes it 3 instead
// of 2.
std::string CountMessage(const char* line, const char* value) {
  return std::string("sorbekdata.txt の ") + line + " 行目: 項目の数 " + value +
         " は使えません。0 から 10 までの数にしてください";
}
std::string IntervalMessage(const char* line, const char* value) {
  return std::string("sorbekdata.txt の ") + line + " 行目: ステップの長さ " + value +
         " ミリ秒は使えません。1 以上の数にしてください";
}

// The count must be checked against 0 to 10 at full width, before any narrowing: 266 is 256 + 10
// and 256 has a low byte of 0, so a check on the low byte alone would accept both. A number beyond
// 32 bits fails in the reader with 106 and never reaches the loader's own range check.
std::vector<RejectCase> RejectCases() {
  return {
      {"ItemCountAboveTen", DataFile("11", {}, "1000", "1"), 0, CountMessage("2", "11")},
      {"ItemCountWhoseLowByteWouldPass", DataFile("266", {}, "1000", "1"), 0, CountMessage("2", "266")},
      {"ItemCountWhoseLowByteIsZero", DataFile("256", {}, "1000", "1"), 0, CountMessage("2", "256")},
      {"HexItemCountWhoseLowByteWouldPass", DataFile("$10A", {}, "1000", "1"), 0, CountMessage("2", "266")},
      {"NegativeItemCount", DataFile("-1", {}, "1000", "1"), 0, CountMessage("2", "-1")},
      {"ItemCountAfterABlankLine", sj("見出し\n\n  12\n"), 0, CountMessage("3", "12")},
      {"StepIntervalZero", DataFile("2", {"あ", "い"}, "0", "12"), 0, IntervalMessage("7", "0")},
      {"NegativeStepInterval", DataFile("1", {"あ"}, "-5", "1"), 0, IntervalMessage("6", "-5")},
      // The end of the file reads as 0, on the line where the file ended.
      {"FileEndsBeforeTheStepInterval", sj("見出し\n1\n単語\nあ\n"), 0, IntervalMessage("5", "0")},
      {"ItemCountNotANumber", DataFile("三", {}, "1000", "1"), 106, ""},
      {"LettersRightAfterTheItemCount", DataFile("2items", {"あ", "い"}, "1000", "1"), 106, ""},
      {"StepIntervalWithAUnitAttached", DataFile("1", {"あ"}, "1000ms", "1"), 106, ""},
      {"StepIntervalBeyond32Bits", DataFile("1", {"あ"}, "2147483648", "1"), 106, ""},
      {"NoFile", "", 2, ""},
  };
}

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class RejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, RaisesAClearErrorAndReleasesTheFile) {
  const RejectCase& c = GetParam();
  WorkingFolder folder;
  if (!c.content.empty()) folder.WriteData(c.content);
  // Counted after the data file is written and before the load, so a difference at the end can
  // only come from the loading.
  const std::size_t handles = testing_support::OpenHandleCount();
  sorbek::ProgramData data;
  try {
    sorbek::load_sequence_data(data);
    ADD_FAILURE() << "the file was accepted";
  } catch (const platform::EInOutError& e) {
    // Also catches the wrong kind of failure: where our own message is expected, io_error is 0 and
    // a reader's error code does not match it.
    EXPECT_EQ(e.ErrorCode, c.io_error);
    EXPECT_EQ(e.Message(), shell::InOutErrorMessage(c.io_error));
    EXPECT_EQ(e.Detail, folder.DataPath());
  } catch (const platform::Exception& e) {
    // The counterpart of the code check above: a case that expects a reader's error fails here if
    // the loader raised its own message instead.
    EXPECT_EQ(c.io_error, 0) << "our own message where the reader's error " << c.io_error << " was expected";
    EXPECT_EQ(e.Message(), sj(c.message));
    EXPECT_EQ(e.Detail, folder.DataPath());
  }
  // Runs after the handler is left, so the file must be closed on the error path too, not just
  // after a successful load.
  EXPECT_EQ(testing_support::OpenHandleCount(), handles);
}

INSTANTIATE_TEST_SUITE_P(Files, RejectTest, testing::ValuesIn(RejectCases()),
                         [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

// The loader stores values as it goes and does not roll back. The interval 0 is refused after the
// count and both items are stored, so those are new, while items[3], beyond the count, the
// interval and the sequence keep what they held.
TEST(LoadSequenceData, ValuesReadBeforeAFailureKeepTheirNewValues) {
  WorkingFolder folder;
  folder.WriteData(DataFile("2", {"あ", "い"}, "0", "12"));
  sorbek::ProgramData data;
  data.item_count = 5;
  data.items[3] = "old";
  data.step_interval = 1200;
  data.sequence = "333";
  EXPECT_THROW(sorbek::load_sequence_data(data), platform::Exception);
  EXPECT_EQ(data.item_count, 2);
  EXPECT_EQ(data.items[1], sj("あ"));
  EXPECT_EQ(data.items[2], sj("い"));
  EXPECT_EQ(data.items[3], "old");
  EXPECT_EQ(data.step_interval, 1200);
  EXPECT_EQ(data.sequence, "333");
}

// The range check comes before the assignment: the old count 4 survives the refused 266.
TEST(LoadSequenceData, RejectedItemCountIsNotStored) {
  WorkingFolder folder;
  folder.WriteData(DataFile("266", {}, "1000", "1"));
  sorbek::ProgramData data;
  data.item_count = 4;
  EXPECT_THROW(sorbek::load_sequence_data(data), platform::Exception);
  EXPECT_EQ(data.item_count, 4);
}

// The result is a * width / 1024, so 1024 leaves values unchanged. Exact halves go to the even
// neighbour: 450 at 1280 gives 562.5 and then 562, while 350 gives 437.5 and then 438. Rounding
// halves up would turn the first into 563, and cutting off the fraction would turn the second into
// 437.
TEST(Sadjust, ScalesWithTheScreenWidthRoundingHalvesToEven) {
  struct {
    int width, a, expected;
  } const cases[] = {
      {1024, 28, 28},  {1024, 36, 36},   {1024, 96, 96},   {1024, 230, 230}, {1024, 450, 450},
      {1280, 36, 45},  {1280, 96, 120},  {1280, 300, 375}, {1280, 450, 562},  // 562.5 → 562
      {1280, 350, 438},                                                      // 437.5 → 438
      {1280, 230, 288},                                                      // 287.5 → 288
      {1920, 28, 52},                                                        // 52.5 → 52
      {1920, 300, 562},                                                      // 562.5 → 562
      {800, 28, 22},                                                         // 21.875
      {800, 96, 75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorbek::Sadjust(c.width, c.a), c.expected) << "width " << c.width << ", a " << c.a;
  }
}

}  // namespace
