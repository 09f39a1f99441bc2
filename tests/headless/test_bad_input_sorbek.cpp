// sorbek on bad data files: for each, the message the user sees, no run on bad data, one box
// however many repaints follow, Escape quits, and the working folder left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "sorbek/sorbeka.h"
#include "tests/support/bad_input.h"

namespace {

using namespace bad_input;
using platform::kKeyEscape;
using platform::kKeyEnter;

const std::string kFile = "sorbekdata.txt";

// A data file with the given count and interval lines (as written), items and sequence.
std::string Data(const std::string& count, const std::vector<std::string>& items, const std::string& interval,
                 const std::string& sequence = "12") {
  std::string text = sj("見出し\n") + count + sj("\n単語\n");
  for (const std::string& item : items) text += sj(item) + "\n";
  return text + sj("間隔\n") + interval + sj("\n順番\n") + sequence + "\n";
}
const std::string kGood = Data("2", {"電車", "時計"}, "500");

struct Sorbek : Harness<sorbek::TForm1> {
  Sorbek() : Harness({320, 240, 96}, "sorbek") {}
};

auto Writes(std::string bytes) {
  return [bytes = std::move(bytes)](const DataFolder& f) { f.Write(kFile, bytes); };
}

std::string CountRejected(int line, const std::string& n) {
  return "sorbekdata.txt の " + std::to_string(line) + " 行目: 項目の数 " + n +
         " は使えません。0 から 10 までの数にしてください.";
}
std::string IntervalRejected(int line, const std::string& n) {
  return "sorbekdata.txt の " + std::to_string(line) + " 行目: ステップの長さ " + n +
         " ミリ秒は使えません。1 以上の数にしてください.";
}

const BadFile kBadFile[] = {
    {"MissingFile", [](const DataFolder&) {}, kNotFound},
    {"UnreadableFile",
     [](const DataFolder& f) {
       f.Write(kFile, kGood);
       f.MakeUnreadable(kFile);
     },
     kDenied, true},
    {"FolderInItsPlace", [](const DataFolder& f) { f.MakeFolder(kFile); }, kDenied},
    {"EmptyFile", Writes(""), IntervalRejected(1, "0")},
    {"LineOf1MBWhereTheCountIs", Writes(Data(std::string(1 << 20, '7'), {}, "500")), kNotANumber},
    {"BinaryBytes", Writes(kBinary), IntervalRejected(2, "0")},
    {"InvalidCp932WhereTheCountIs", Writes(Data("\x82\x51\xff", {}, "500")), kNotANumber},
    {"FullWidthDigitCount", Writes(Data(sj("２"), {"a", "b"}, "500")), kNotANumber},
    {"CountAboveTen", Writes(Data("11", std::vector<std::string>(11, "a"), "500")), CountRejected(2, "11")},
    {"CountWhoseLow8BitsAreOne", Writes(Data("257", {"a"}, "500")), CountRejected(2, "257")},
    {"CountNegative", Writes(Data("-1", {}, "500")), CountRejected(2, "-1")},
    {"CountNotANumber", Writes(Data("two", {"a", "b"}, "500")), kNotANumber},
    {"IntervalZero", Writes(Data("1", {"a"}, "0")), IntervalRejected(6, "0")},
    {"IntervalNegative", Writes(Data("2", {"a", "b"}, "-100")), IntervalRejected(7, "-100")},
    {"IntervalHexNegative", Writes(Data("0", {}, "$FFFFFFFF")), IntervalRejected(5, "-1")},
    {"IntervalBeyond32Bits", Writes(Data("0", {}, "2147483648")), kNotANumber},
    {"IntervalMissing", Writes(sj("見出し\n1\n単語\n電車\n")), IntervalRejected(5, "0")},
};

class SorbekBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(SorbekBadFile, ReportedOnceNoRunNothingWritten) { ExpectBadFileHandled<Sorbek>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, SorbekBadFile, testing::ValuesIn(kBadFile),
                         [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// Odd but valid data: the bytes go to the screen unchanged and the run completes.
TEST(SorbekOddData, InvalidCp932ItemsAndAHugeHeadingRunThrough) {
  DataFolder folder;
  const std::string odd_item("\x81\x20\xff\x00\x82", 5);
  std::string data = std::string(1 << 20, 'h') + "\n" + Data("1", {}, "300", "1").substr(sj("見出し\n").size());
  data.insert(data.find(sj("間隔")), odd_item + "\n");
  folder.Write(kFile, data);
  const auto before = folder.Snapshot();
  {
    Sorbek t;
    EXPECT_TRUE(t.backend.Boxes().empty());
    const std::size_t from = t.backend.Ops().size();
    t.Key(kKeyEnter, 5000ms);
    auto texts = t.TextsSince(from);
    ASSERT_EQ(texts.size(), 6u);  // blank, cross, item, blank, two end lines
    EXPECT_EQ(texts[2].op.Text, odd_item);
    EXPECT_TRUE(t.backend.Boxes().empty());
    EXPECT_EQ(t.Key(kKeyEscape), 0);
  }
  EXPECT_EQ(folder.Snapshot(), before);
}

// A sequence character that is not a number halts the run where it comes up: one box, the timer
// off, nothing more drawn; a repaint goes back to the start screen, from where a run starts again.
TEST(SorbekBadSequence, HaltsAtTheBadCharacter) {
  const std::string bad_characters[] = {"a", " ", "-", sj("１").substr(0, 1), std::string(1, '\0')};
  for (const std::string& bad : bad_characters) {
    SCOPED_TRACE(testing::PrintToString(bad));
    DataFolder folder;
    folder.Write(kFile, Data("2", {"電車", "時計"}, "100", "1" + bad + "2"));
    const auto before = folder.Snapshot();
    Sorbek t;
    t.Key(kKeyEnter, 10000ms);
    ASSERT_EQ(t.backend.Boxes().size(), 1u);
    EXPECT_EQ(t.backend.Boxes()[0].message, "'" + bad + "' " + sj("は整数ではありません."));
    EXPECT_FALSE(t.form.Timer1.Enabled());
    t.ExpectFailingStepDrewNothing(sj("電車"));  // trial 1's word, then nothing
    t.backend.DismissBox();
    const std::size_t halted = t.backend.Ops().size();
    t.Run(10000ms);
    EXPECT_EQ(t.backend.Ops().size(), halted);

    t.backend.RepaintAll();
    t.Run(0ms);
    const std::size_t restarted = t.backend.Ops().size();
    ASSERT_GT(restarted, halted);
    EXPECT_EQ(t.backend.Ops().back().op.Text, sj("Enterキーを押すと実験が始まります"));
    t.Key(kKeyEnter, 350ms);
    EXPECT_EQ(t.TextsSince(restarted).size(), 3u);  // blank, cross, item 1: running again
    EXPECT_EQ(t.Key(kKeyEscape), 0);
    EXPECT_EQ(folder.Snapshot(), before);
  }
}

// The file is read again at every repaint: good, then bad (reported, run stopped), then bad in
// another way (reported: a different message), then good again (a run starts).
TEST(SorbekChangingFile, EachStartUpReadsTheFileAnew) {
  DataFolder folder;
  folder.Write(kFile, kGood);
  Sorbek t;
  EXPECT_TRUE(t.backend.Boxes().empty());
  t.Key(kKeyEnter, 250ms);  // mid-run

  folder.Write(kFile, Data("11", {}, "500"));
  t.backend.RepaintAll();
  t.Run(5000ms);
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[0].message), CountRejected(2, "11"));
  EXPECT_FALSE(t.form.Timer1.Enabled());
  t.backend.DismissBox();
  t.backend.RepaintAll(10ms);
  t.Run(100ms);
  EXPECT_EQ(t.backend.Boxes().size(), 1u);

  folder.Remove(kFile);
  t.backend.RepaintAll();
  t.Run(100ms);
  ASSERT_EQ(t.backend.Boxes().size(), 2u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[1].message), kNotFound);
  t.backend.DismissBox();
  const std::size_t drawn = t.backend.Ops().size();
  t.Key(kKeyEnter, 5000ms);
  EXPECT_EQ(t.backend.Ops().size(), drawn);

  folder.Write(kFile, Data("1", {"手紙"}, "100", "1"));
  t.backend.RepaintAll();
  t.Run(0ms);
  const std::size_t from = t.backend.Ops().size();
  t.Key(kKeyEnter, 350ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].op.Text, sj("手紙"));
  EXPECT_EQ(t.backend.Boxes().size(), 2u);
  EXPECT_EQ(t.Key(kKeyEscape), 0);
}

}  // namespace
