// sorbek on the virtual clock, reading sorbekdata.txt from a private working folder: the scaled
// layout on two screen widths, the items and the question mark, a sequence character that is not a
// number, and data-file errors at start-up.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/keys.h"
#include "shell/line_reader.h"
#include "sorbek/sorbeka.h"
#include "tests/support/harness.h"
#include "tests/support/working_folder.h"

namespace {

using namespace testing_support;
using platform::DrawOp;
using platform::kKeyEscape;
using platform::kKeyEnter;

// The data file in a private working folder. Declare it before the harness, which reads the data
// file at once.
struct WorkingFolder : testing_support::WorkingFolder {
  // The bytes go to disk unchanged, so a case can supply a malformed or cut-off file; any Japanese
  // text in them must already be cp932.
  void WriteData(const std::string& bytes) const { Write("sorbekdata.txt", bytes); }
  // A well-formed file: items in UTF-8, written as cp932.
  void WriteData(const std::vector<std::string>& items, int interval, const std::string& sequence) const {
    // The count line comes from items.size(), so it always agrees with the item lines that follow.
    // Items 電車 and 時計 with interval 700 and sequence "21" give nine lines: heading, 2, label, the
    // two items, label, 700, label, 21.
    std::string text = "見出し\n" + std::to_string(items.size()) + "\n単語\n";
    for (const std::string& item : items) text += item + "\n";
    text += "間隔\n" + std::to_string(interval) + "\n順番\n" + sequence + "\n";
    // The text is converted once, as a whole, so headings, labels and items all reach the file in
    // the same encoding.
    WriteData(sj(text));
  }
  void RemoveData() const { Remove("sorbekdata.txt"); }
};

struct Sorbek : Harness<sorbek::TForm1> {
  explicit Sorbek(platform::TScreen screen = {1024, 768, 96}) : Harness(screen, "sorbek") {}
};

// Converted to cp932 here because drawn texts are compared in that encoding. The blank and the
// fixation texts are all five full-width characters, with the mark in the third place.
const std::string kStart = sj("Enterキーを押すと実験が始まります");
const std::string kBlank = sj("　　　　　");
const std::string kCross = sj("　　＋　　");
const std::string kQuestion = sj("　　？　　");

// Pass the size of Ops() taken before an action to get only the rectangles that action caused, in
// drawing order. The results are copies, so they do not depend on the operation list afterwards.
std::vector<DrawOp> RectanglesSince(Sorbek& t, std::size_t from) {
  std::vector<DrawOp> out;
  for (std::size_t i = from; i < t.backend.Ops().size(); ++i) {
    if (t.backend.Ops()[i].op.kind == DrawOp::Kind::Rectangle) out.push_back(t.backend.Ops()[i].op);
  }
  return out;
}

// One array lets a single comparison check all four corners and print them together on failure.
std::array<int, 4> Corners(const DrawOp& op) { return {op.X1, op.Y1, op.X2, op.Y2}; }

// Everything sorbek places, in client pixels and points, as written for one screen width.
struct Layout {
  const char* name;
  platform::TScreen screen;
  int start_x, start_y, start_size;
  int text_x, text_y, text_size;
  int end_size, end_x, end1_y, end2_y;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of a dump of the struct's bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// The second row is the first times 1280 / 1024 = 1.25. Exact halves go to the even neighbour: 350
// gives 437.5 and so 438, 230 gives 287.5 and so 288, but 450 gives 562.5 and so 562. Rounding
// halves upwards would fail on that last value.
const Layout kLayouts[] = {
    {"Width1024", {1024, 768, 96}, 100, 350, 36, 230, 300, 96, 28, 300, 350, 450},
    {"Width1280", {1280, 1024, 96}, 125, 438, 45, 288, 375, 120, 35, 375, 438, 562},
};

class LayoutTest : public testing::TestWithParam<Layout> {};

TEST_P(LayoutTest, StartScreenRunAndEndScreen) {
  const Layout& l = GetParam();
  WorkingFolder folder;
  folder.WriteData({"電車", "時計"}, 700, "21");
  Sorbek t(l.screen);
  // The window starts at -5 and is 10 pixels larger than the screen each way, so it reaches five
  // pixels past every screen edge.
  const int W = l.screen.Width + 10, H = l.screen.Height + 10;
  EXPECT_EQ(t.form.Left(), -5);
  EXPECT_EQ(t.form.Top(), -5);
  EXPECT_EQ(t.form.Width(), W);
  EXPECT_EQ(t.form.Height(), H);

  auto texts = t.TextsSince(0);
  ASSERT_FALSE(texts.empty());
  // This refers into texts, so its checks must stay ahead of the later assignment to texts.
  const DrawOp& start = texts.back().op;
  EXPECT_EQ(start.Text, kStart);
  EXPECT_EQ((std::array{start.X1, start.Y1, start.FontSize}), (std::array{l.start_x, l.start_y, l.start_size}));
  EXPECT_EQ(start.FontColor, platform::clWhite);
  EXPECT_EQ(start.Brush, platform::clBlack);
  EXPECT_EQ(Corners(RectanglesSince(t, 0).back()), (std::array{-5, -5, W, H}));
  EXPECT_FALSE(t.form.Timer1.Enabled());
  EXPECT_EQ(t.form.Timer1.Interval(), 700u);
  EXPECT_EQ(t.form.vars.cycle.trial_count, 2u);

  const std::size_t from = t.backend.Ops().size();
  // Taken before the key press, because Key also runs the clock on by the time it is given.
  const Ms enter = t.Now();
  t.Key(kKeyEnter, 20000ms);
  // Sequence "21" shows item 2 first, then item 1. Two trials of three steps and the closing blank
  // make seven texts; the end screen adds two more.
  const std::vector<std::string> expected = {kBlank, kCross, sj("時計"), kBlank, kCross, sj("電車"), kBlank};
  texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(texts[i].op.Text, expected[i]);
    // Enter itself draws no text: the first one comes a full interval later, at 700 ms, and the
    // seventh at 4900 ms.
    EXPECT_EQ(texts[i].at - enter, Ms(700 * (i + 1)));
    EXPECT_EQ((std::array{texts[i].op.X1, texts[i].op.Y1, texts[i].op.FontSize}),
              (std::array{l.text_x, l.text_y, l.text_size}));
  }
  const DrawOp& end1 = texts[expected.size()].op;
  const DrawOp& end2 = texts[expected.size() + 1].op;
  // Two trials take six steps and the closing blank is the seventh, so the end screen is step 8,
  // at 5600 ms.
  EXPECT_EQ(texts[expected.size()].at - enter, 8 * 700ms);
  EXPECT_EQ(end1.Text, sj("　　実験が終了しました"));
  EXPECT_EQ(end2.Text, sj("実験者の指示をお待ち下さい"));
  EXPECT_EQ((std::array{end1.X1, end1.Y1, end1.FontSize}), (std::array{l.end_x, l.end1_y, l.end_size}));
  EXPECT_EQ((std::array{end2.X1, end2.Y1, end2.FontSize}), (std::array{l.end_x, l.end2_y, l.end_size}));
  EXPECT_FALSE(t.form.Timer1.Enabled());

  // Enter clears from the window's place; each trial step and the end screen clear the client.
  auto clears = RectanglesSince(t, from);
  // Enter, the six trial steps and the end screen clear once each. The closing blank draws its
  // text without a clear, which is why the middle number is 6 and not 7.
  ASSERT_EQ(clears.size(), 1u + 6u + 1u);
  EXPECT_EQ(Corners(clears[0]), (std::array{-5, -5, W, H}));
  for (std::size_t i = 1; i < clears.size(); ++i) EXPECT_EQ(Corners(clears[i]), (std::array{0, 0, W, H}));
  for (const DrawOp& op : clears) EXPECT_EQ(op.Pen, platform::clWhite);
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST(Sorbek, FixationCrossInTheScaledPlaceOn1280) {
  WorkingFolder folder;
  folder.WriteData({"電車"}, 1000, "1");
  Sorbek t({1280, 1024, 96});
  t.Key(kKeyEnter, 2000ms);  // blank, then the cross
  const auto& s = t.backend.Screenshot();
  // Client (288, 375) is screen (283, 370); 120 points is a 160-pixel em; the cross is the third em.
  const int left = 283, top = 370, em = 160;
  // The third em covers x 603 to 763 and y 370 to 530. The four checks after this one overlap at
  // the corners and together cover the whole screen outside that cell, so a stray white pixel
  // anywhere else fails.
  EXPECT_TRUE(HasColour(s, {left + 2 * em, top, left + 3 * em, top + em}, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {0, 0, 1280, top}, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {0, 0, left + 2 * em, 1024}, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {left + 3 * em, 0, 1280, 1024}, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {0, top + em, 1280, 1024}, platform::clWhite));
}

struct ItemCase {
  const char* name;
  std::vector<std::string> items;  // UTF-8
  std::string sequence;
  std::vector<std::string> shown;  // the item phase of each trial, cp932
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

class ItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemTest, ItemPhaseShowsTheItemOrTheQuestionMark) {
  const ItemCase& c = GetParam();
  WorkingFolder folder;
  folder.WriteData(c.items, 100, c.sequence);
  Sorbek t;
  const std::size_t from = t.backend.Ops().size();
  t.Key(kKeyEnter, 10000ms);
  auto texts = t.TextsSince(from);
  // Each trial draws three texts, then come the closing blank and two end lines: "3121" gives 12 +
  // 3 = 15. The item of trial k, counted from 0, is at 3k + 2, after its blank and cross.
  ASSERT_EQ(texts.size(), 3 * c.shown.size() + 1 + 2);
  for (std::size_t k = 0; k < c.shown.size(); ++k) EXPECT_EQ(texts[3 * k + 2].op.Text, c.shown[k]) << "trial " << k + 1;
}

// With three items, "03419" gives the question mark for 0, 4 and 9, since none of them numbers an
// item, while 3 and 1 show theirs. The spaces around and inside an item must survive reading. With
// ten items in the file, code 9 still picks the ninth.
INSTANTIATE_TEST_SUITE_P(
    Codes, ItemTest,
    testing::Values(
        ItemCase{"ItemsByNumber", {"あ", "いい", "  う う  "}, "3121", {sj("  う う  "), sj("あ"), sj("いい"), sj("あ")}},
        ItemCase{"ZeroAndDigitsAboveTheCount", {"あ", "い", "う"}, "03419", {kQuestion, sj("う"), kQuestion, sj("あ"), kQuestion}},
        ItemCase{"NoItems", {}, "190", {kQuestion, kQuestion, kQuestion}},
        ItemCase{"NineOfTenItems",
                 {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"},
                 "9",
                 {sj("九")}}),
    [](const testing::TestParamInfo<ItemCase>& info) { return info.param.name; });

// With no trials the run is two steps: the closing blank after one interval and the end screen
// after two. The end screen's two lines bring the texts to three.
TEST(Sorbek, EmptySequenceShowsOnlyTheClosingBlankAndTheEndScreen) {
  WorkingFolder folder;
  folder.WriteData({"あ"}, 500, "");
  Sorbek t;
  const std::size_t from = t.backend.Ops().size();
  const Ms enter = t.Now();
  t.Key(kKeyEnter, 5000ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].op.Text, kBlank);
  EXPECT_EQ(texts[0].at - enter, 500ms);
  EXPECT_EQ(texts[1].at - enter, 1000ms);
  EXPECT_EQ(texts[1].op.Text, sj("　　実験が終了しました"));
  EXPECT_EQ(RectanglesSince(t, from).size(), 2u);  // Enter's clear and the end screen's, none before the blank
}

TEST(Sorbek, SequenceCharacterThatIsNotANumberHaltsTheRun) {
  WorkingFolder folder;
  folder.WriteData({"あ", "い"}, 1000, "1a2");
  Sorbek t;
  t.Key(kKeyEnter, 3000ms);  // trial 1: blank, cross, item
  // A copy, so that the picture can be compared with the screen after the run has halted.
  const platform::Surface item_shown = t.backend.Screenshot();
  const std::size_t from = t.backend.Ops().size();
  // Trial 1 used the ticks at 1000, 2000 and 3000 ms, so this second brings the fourth tick, the
  // first to need the second character.
  t.Run(1000ms);  // trial 2 opens on 'a'
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(t.backend.Boxes()[0].caption, "sorbek");
  EXPECT_EQ(t.backend.Boxes()[0].message, sj("'a' は整数ではありません."));
  t.backend.DismissBox();
  t.Run(10000ms);
  EXPECT_EQ(t.backend.Ops().size(), from);  // nothing cleared or drawn: the display stays
  EXPECT_FALSE(t.form.Timer1.Enabled());
  EXPECT_TRUE(t.backend.Screenshot().pixels == item_shown.pixels);
  // Five intervals long, so a run that did start again would have drawn something by the end.
  t.Key(kKeyEnter, 5000ms);  // not accepted again
  EXPECT_EQ(t.backend.Ops().size(), from);
  EXPECT_EQ(t.Key(kKeyEscape, 1000ms), 0);
  EXPECT_TRUE(t.app.Terminated());
}

struct StartupErrorCase {
  const char* name;
  std::string content;  // empty: no file
  std::string message;  // the box's text, cp932
};

void PrintTo(const StartupErrorCase& c, std::ostream* os) { *os << c.name; }

class StartupErrorTest : public testing::TestWithParam<StartupErrorCase> {};

TEST_P(StartupErrorTest, ReportedOnceThenOnlyEscapeActs) {
  const StartupErrorCase& c = GetParam();
  WorkingFolder folder;
  // Skipping the write leaves the folder without a data file, which is the NoFile case.
  if (!c.content.empty()) folder.WriteData(c.content);
  Sorbek t;  // creation and the first repaint both fail
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(t.backend.Boxes()[0].message, c.message);
  EXPECT_EQ(t.TextsSince(0).back().op.Text, kStart);  // the start screen was drawn before the load
  t.backend.DismissBox();
  t.backend.RepaintAll(100ms);  // closing the box uncovers the window: the same error again
  t.Run(5000ms);
  // A dismissed box still counts in Boxes(), so 1 means that the repeated failure opened no second
  // one.
  EXPECT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_FALSE(t.form.Timer1.Enabled());

  const std::size_t from = t.backend.Ops().size();
  t.Key(kKeyEnter, 5000ms);
  EXPECT_EQ(t.backend.Ops().size(), from);  // no run starts
  EXPECT_EQ(t.Key(kKeyEscape, 1000ms), 0);
  EXPECT_TRUE(t.app.Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupErrorTest,
    testing::Values(
        StartupErrorCase{"NoFile", "", sj("ファイルが見つかりません.")},
        StartupErrorCase{"ItemCountWhoseLowByteWouldPass",
                         sj("見出し\n266\n"),
                         sj("sorbekdata.txt の 2 行目: 項目の数 266 は使えません。0 から 10 までの数にしてください.")},
        StartupErrorCase{"StepIntervalZero",
                         sj("見出し\n0\n単語\n間隔\n0\n順番\n1\n"),
                         sj("sorbekdata.txt の 5 行目: ステップの長さ 0 ミリ秒は使えません。1 以上の数にしてください.")},
        StartupErrorCase{"MalformedNumber", sj("見出し\n2x\n"), sj("入力値が数値ではありません.")}),
    [](const testing::TestParamInfo<StartupErrorCase>& info) { return info.param.name; });

TEST(Sorbek, RepaintAfterTheFileIsFixedStartsNormally) {
  WorkingFolder folder;
  Sorbek t;
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  t.backend.DismissBox();
  t.Run(0ms);
  // The file appears only after the first failure has been reported, so the repaint below is what
  // has to pick it up.
  folder.WriteData({"海"}, 400, "1");
  t.backend.RepaintAll();
  t.Run(0ms);
  EXPECT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(t.form.Timer1.Interval(), 400u);

  const std::size_t from = t.backend.Ops().size();
  // Three steps of 400 ms, ending exactly on the item of the only trial.
  t.Key(kKeyEnter, 1200ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].op.Text, sj("海"));
}

TEST(Sorbek, EveryRepaintReadsTheFileAgain) {
  WorkingFolder folder;
  folder.WriteData({"山"}, 300, "11");
  Sorbek t;
  t.Key(kKeyEnter, 900ms);  // trial 1 ends on its item
  // Items, interval and sequence all differ from the first file, so any value kept from the old
  // one shows in the checks below.
  folder.WriteData({"川", "空"}, 200, "2");
  t.backend.RepaintAll();
  // This is 25 of the new intervals, so a timer left running would have moved tick_count away from
  // 0.
  t.Run(5000ms);  // the run has returned to its start
  EXPECT_EQ(t.form.vars.cycle.tick_count, 0u);
  EXPECT_EQ(t.form.vars.cycle.trial_count, 1u);

  const std::size_t from = t.backend.Ops().size();
  const Ms enter = t.Now();
  t.Key(kKeyEnter, 600ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].op.Text, sj("空"));
  // Three steps at the new 200 ms; the old interval would have put the item at 900 ms.
  EXPECT_EQ(texts[2].at - enter, 600ms);
}

TEST(Sorbek, EscapeQuitsOnTheStartScreenDuringTheRunAndOnTheEndScreen) {
  // One trial makes five steps of 1000 ms. So 0 ms stays on the start screen with no Enter
  // pressed, 1500 ms falls between the first and second steps, and 10000 ms is well past the end
  // screen at 5000 ms.
  for (Ms before_escape : {0ms, 1500ms, 10000ms}) {
    WorkingFolder folder;
    folder.WriteData({"あ"}, 1000, "1");
    Sorbek t;
    if (before_escape > 0ms) t.Key(kKeyEnter, before_escape);
    EXPECT_EQ(t.Key(kKeyEscape, 5000ms), 0) << before_escape.count();
    EXPECT_TRUE(t.app.Terminated());
  }
}

}  // namespace
