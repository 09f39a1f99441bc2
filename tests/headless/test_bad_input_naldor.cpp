// naldor on bad inst.txt and stim.txt: for each, the message the user sees, no run on bad data,
// one box however many repaints follow, Escape quits, and the working folder left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "naldor/naldora.h"
#include "platform/keys.h"
#include "tests/support/bad_input.h"

namespace {

using namespace bad_input;
using platform::kKeyEscape;
using platform::kKeyEnter;

const std::string kInst = "p1 l1\np1 l2\np1 l3\np2 l1\np2 l2\np2 l3\n";

// stim.txt with the display-time and count lines as written, and the stimulus lines.
std::string Stim(const std::string& display_time, const std::string& count, const std::vector<std::string>& lines) {
  std::string s = sj("共通語\n買った本\n選択語\n兄が\n姉が\n表示時間\n") + display_time + sj("\n刺激の数\n") + count +
                  sj("\n刺激\n");
  for (const std::string& line : lines) s += line + "\n";
  return s;
}
std::string Stim(const std::vector<std::string>& lines) { return Stim("700", std::to_string(lines.size()), lines); }
const std::string kGoodStim = Stim({"1 " + sj("表紙は青かった"), "2 " + sj("題名は長かった")});

struct Naldor : Harness<naldor::TForm1> {
  Naldor() : Harness({320, 240, 96}, "naldor") {}
  // Enter through both instruction pages; the first stimulus comes up 2 s later.
  void ThroughInstructions() {
    Key(kKeyEnter, 9000ms);
    Key(kKeyEnter, 9000ms);
    Key(kKeyEnter);
  }
};

// Writes inst.txt and stim.txt (nothing for a name given no bytes).
auto Files(std::optional<std::string> inst, std::optional<std::string> stim) {
  return [inst = std::move(inst), stim = std::move(stim)](const DataFolder& f) {
    if (inst) f.Write("inst.txt", *inst);
    if (stim) f.Write("stim.txt", *stim);
  };
}
auto WithStim(std::string stim) { return Files(kInst, std::move(stim)); }

std::string DisplayTimeRejected(int line, const std::string& n) {
  return "stim.txt の " + std::to_string(line) + " 行目: 表示時間が " + n + " ミリ秒です。1 以上にしてください.";
}
std::string CountRejected(int line, const std::string& n) {
  return "stim.txt の " + std::to_string(line) + " 行目: 刺激の数が " + n + " です。1 から 100 までにしてください.";
}
std::string KeyRejected(int line, const std::string& key) {
  return "stim.txt の " + std::to_string(line) + " 行目: 選択語の番号が " + key + " です。1 か 2 にしてください.";
}

const BadFile kBadFiles[] = {
    {"MissingInstructions", Files(std::nullopt, kGoodStim), kNotFound},
    {"MissingStimuli", Files(kInst, std::nullopt), kNotFound},
    {"UnreadableStimuli",
     [](const DataFolder& f) {
       Files(kInst, kGoodStim)(f);
       f.MakeUnreadable("stim.txt");
     },
     kDenied, true},
    {"UnreadableInstructions",
     [](const DataFolder& f) {
       Files(kInst, kGoodStim)(f);
       f.MakeUnreadable("inst.txt");
     },
     kDenied, true},
    {"FolderInPlaceOfInstructions",
     [](const DataFolder& f) {
       f.MakeFolder("inst.txt");
       f.Write("stim.txt", kGoodStim);
     },
     kDenied},
    {"FolderInPlaceOfStimuli",
     [](const DataFolder& f) {
       f.Write("inst.txt", kInst);
       f.MakeFolder("stim.txt");
     },
     kDenied},
    {"EmptyStimuli", WithStim(""), DisplayTimeRejected(1, "0")},
    {"LineOf1MBWhereTheDisplayTimeIs", WithStim(Stim(std::string(1 << 20, '9'), "1", {"1 a"})), kNotANumber},
    {"BinaryStimuli", WithStim(kBinary), DisplayTimeRejected(3, "0")},
    {"InvalidCp932WhereTheCountIs", WithStim(Stim("700", "\x82\x51\xff", {"1 a"})), kNotANumber},
    {"CountZero", WithStim(Stim("700", "0", {})), CountRejected(9, "0")},
    {"CountAbove100", WithStim(Stim("700", "101", std::vector<std::string>(101, "1 a"))), CountRejected(9, "101")},
    {"CountWhoseLow8BitsAreZero", WithStim(Stim("700", "256", {"1 a"})), CountRejected(9, "256")},
    {"CountNegative", WithStim(Stim("700", "-3", {"1 a"})), CountRejected(9, "-3")},
    {"DisplayTimeZero", WithStim(Stim("0", "1", {"1 a"})), DisplayTimeRejected(7, "0")},
    {"DisplayTimeNegative", WithStim(Stim("-1", "1", {"1 a"})), DisplayTimeRejected(7, "-1")},
    {"DisplayTimeNotANumber", WithStim(Stim(sj("七百"), "1", {"1 a"})), kNotANumber},
    {"KeyThree", WithStim(Stim({"1 a", "3 b"})), KeyRejected(12, "3")},
    {"KeyZero", WithStim(Stim({"0 a"})), KeyRejected(11, "0")},
    {"KeyNine", WithStim(Stim({"1 a", "2 b", "9"})), KeyRejected(13, "9")},
};

class NaldorBadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(NaldorBadFiles, ReportedOnceNoRunNothingWritten) {
  ExpectBadFileHandled<Naldor>(GetParam(),
                               [](Naldor& t) { EXPECT_EQ(t.form.vars.state, naldor::State::WaitingToStart); });
}

INSTANTIATE_TEST_SUITE_P(Files, NaldorBadFiles, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// A key that is not a number passes the load and fails when its stimulus comes up: one box, the
// timer off, Enter ignored, nothing more drawn; a repaint starts over.
TEST(NaldorKeyNotANumber, FailsWhenItsStimulusComesUp) {
  const std::string keys[] = {"\x82", " ", "+", "x"};  // a lone lead byte, a blank, a sign, a hex prefix
  for (const std::string& key : keys) {
    SCOPED_TRACE(testing::PrintToString(key));
    DataFolder folder;
    folder.Write("inst.txt", kInst);
    folder.Write("stim.txt", Stim({key.empty() ? "" : key + " " + sj("本文")}));
    const auto before = folder.Snapshot();
    Naldor t;
    ASSERT_TRUE(t.backend.Boxes().empty());
    t.ThroughInstructions();
    t.Run(3000ms);
    ASSERT_EQ(t.backend.Boxes().size(), 1u);
    EXPECT_EQ(t.backend.Boxes()[0].message, "'" + key + "' " + sj("は整数ではありません."));
    EXPECT_FALSE(t.form.Timer1.Enabled());
    t.backend.DismissBox();
    const std::size_t halted = t.backend.Ops().size();
    t.Key(kKeyEnter, 10000ms);
    EXPECT_EQ(t.backend.Ops().size(), halted);

    t.backend.RepaintAll();
    t.Run(0ms);
    EXPECT_EQ(t.form.vars.state, naldor::State::WaitingToStart);
    EXPECT_EQ(t.backend.Boxes().size(), 1u);
    EXPECT_EQ(t.Key(kKeyEscape), 0);
    EXPECT_EQ(folder.Snapshot(), before);
  }
}

// Both files are read again at every repaint: a run, then a broken stim.txt (reported, run
// stopped), a missing inst.txt (a new message), then mended files (a run starts).
TEST(NaldorChangingFiles, EachStartUpReadsTheFilesAnew) {
  DataFolder folder;
  folder.Write("inst.txt", kInst);
  folder.Write("stim.txt", kGoodStim);
  Naldor t;
  EXPECT_TRUE(t.backend.Boxes().empty());
  t.ThroughInstructions();
  t.Run(1000ms);

  folder.Write("stim.txt", Stim("700", "101", {}));
  t.backend.RepaintAll();
  t.Run(10000ms);
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[0].message), CountRejected(9, "101"));
  EXPECT_FALSE(t.form.Timer1.Enabled());
  t.backend.DismissBox();
  t.backend.RepaintAll(10ms);
  t.Run(100ms);
  EXPECT_EQ(t.backend.Boxes().size(), 1u);

  folder.Remove("inst.txt");
  t.backend.RepaintAll();
  t.Run(100ms);
  ASSERT_EQ(t.backend.Boxes().size(), 2u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[1].message), kNotFound);
  t.backend.DismissBox();
  const std::size_t drawn = t.backend.Ops().size();
  t.Key(kKeyEnter, 5000ms);
  EXPECT_EQ(t.backend.Ops().size(), drawn);

  folder.Write("inst.txt", kInst);
  folder.Write("stim.txt", kGoodStim);
  t.backend.RepaintAll();
  t.Run(0ms);
  const std::size_t from = t.backend.Ops().size();
  t.Key(kKeyEnter, 2500ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].op.Text, "p1 l1");
  EXPECT_EQ(t.backend.Boxes().size(), 2u);
  EXPECT_EQ(t.Key(kKeyEscape), 0);
}

}  // namespace
