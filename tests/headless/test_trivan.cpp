// trivan on the virtual clock: start screen, the 29 steps of a run, the end screen, keys, repaints.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "platform/text_renderer.h"
#include "tests/support/harness.h"
#include "trivan/trivana.h"

namespace {

using namespace testing_support;
using platform::DrawOp;
using platform::kKeyEscape;
using platform::kKeyEnter;

using Trivan = Harness<trivan::TForm1>;

const std::string kBlank = sj("　　　");
const std::string kCross = sj("　＋　");

// Pixels where two pictures of the screen differ.
int Differences(const platform::Surface& a, const platform::Surface& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// What the participant sees before the run: the prompt as it reads, in white 36-point bold type
// (48 pixels at 96 ppi) on its black band, the top-left of its cell at screen (95, 345), on an
// otherwise black screen; and it stays so, with no tick, until a key is pressed.
TEST(Trivan, StartScreen) {
  Trivan t;
  platform::TextRenderer text;
  platform::Surface expected(1024, 768, platform::clBlack);
  text.Draw(expected, 95, 345, sj("Enterキーを押すと実験が始まります"), 48, true, platform::clWhite,
            platform::clBlack, expected.Bounds());
  ASSERT_EQ(t.backend.Screenshot().width, 1024);
  EXPECT_EQ(Differences(t.backend.Screenshot(), expected), 0);
  const platform::Surface shown = t.backend.Screenshot();
  t.Run(10000ms);
  EXPECT_EQ(Differences(t.backend.Screenshot(), shown), 0);
  EXPECT_TRUE(t.backend.Boxes().empty());
}

TEST(Trivan, FullRunStepByStep) {
  Trivan t;
  std::size_t from = t.backend.Ops().size();
  Ms enter = t.Now();
  t.Key(kKeyEnter, 40000ms);

  const std::string words[] = {sj("リンゴ"), sj("ミカン"), sj("ブドウ")};
  const std::string order = "121323123";
  std::vector<std::string> expected;
  for (char c : order) {
    expected.push_back(kBlank);
    expected.push_back(kCross);
    expected.push_back(words[c - '1']);
  }
  expected.push_back(kBlank);

  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 28u + 2u);
  for (std::size_t i = 0; i < 28; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(texts[i].op.Text, expected[i]);
    EXPECT_EQ(texts[i].at - enter, Ms(1200 * (i + 1)));
    EXPECT_EQ(texts[i].op.X1, 350);
    EXPECT_EQ(texts[i].op.Y1, 300);
    EXPECT_EQ(texts[i].op.FontSize, 96);
  }
  // Step 29: the end screen at 28 points.
  for (std::size_t i = 28; i < 30; ++i) {
    EXPECT_EQ(texts[i].at - enter, 29 * 1200ms);
    EXPECT_EQ(texts[i].op.FontSize, 28);
  }
  EXPECT_EQ(texts[28].op.Text, sj("　　実験が終了しました"));
  EXPECT_EQ(texts[28].op.X1, 300);
  EXPECT_EQ(texts[28].op.Y1, 350);
  EXPECT_EQ(texts[29].op.Text, sj("実験者の指示をお待ち下さい"));
  EXPECT_EQ(texts[29].op.Y1, 450);
  EXPECT_FALSE(t.form.Timer1.Enabled());

  // Every trial step clears first with (0, 0, Width, Height); the closing blank does not.
  int clears = 0;
  for (std::size_t i = from; i < t.backend.Ops().size(); ++i) {
    const DrawOp& op = t.backend.Ops()[i].op;
    if (op.kind != DrawOp::Kind::Rectangle) continue;
    ++clears;
    if (i == from) {
      EXPECT_EQ((std::array{op.X1, op.Y1, op.X2, op.Y2}), (std::array{-5, -5, 1036, 778}));  // Enter's clear
    } else {
      EXPECT_EQ((std::array{op.X1, op.Y1, op.X2, op.Y2}), (std::array{0, 0, 1036, 778}));
    }
  }
  EXPECT_EQ(clears, 1 + 27 + 1);
}

TEST(Trivan, CrossAndWordPixelsWhereTheyBelong) {
  Trivan t;
  t.Key(kKeyEnter, 2400ms);  // blank, then the cross
  const auto& s = t.backend.Screenshot();
  // 96 pt = 128 px; the text's cell starts at screen (345, 295): the cross is the middle em.
  platform::Rect middle{345 + 128, 295, 345 + 256, 295 + 128};
  EXPECT_TRUE(HasColour(s, middle, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {345, 295, 345 + 128, 295 + 128}, platform::clWhite));
  EXPECT_FALSE(HasColour(s, {0, 0, 1024, 290}, platform::clWhite));
  t.Run(1200ms);  // the word リンゴ spans all three ems
  EXPECT_TRUE(HasColour(s, {345, 295, 345 + 128, 295 + 128}, platform::clWhite));
  EXPECT_TRUE(HasColour(s, {345 + 256, 295, 345 + 384, 295 + 128}, platform::clWhite));
  t.Run(1200ms);  // the next blank wipes it
  EXPECT_FALSE(HasColour(s, {0, 0, 1024, 768}, platform::clWhite));
}

TEST(Trivan, EnterOnlyStartsTheRun) {
  Trivan t;
  std::size_t from = t.backend.Ops().size();
  Ms first_enter = t.Now();
  t.Key(kKeyEnter, 600ms);
  t.Key(kKeyEnter, 600ms);  // again before the first tick: clears, does not postpone
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].at - first_enter, 1200ms);
  EXPECT_EQ(t.backend.Ops().size() - from, 3u + 1u);  // two clears, the tick's clear and blank
  t.Key(kKeyEnter, 1200ms);  // during the run: nothing
  EXPECT_EQ(t.TextsSince(from).size(), 2u);
  t.Run(40000ms);
  std::size_t end = t.backend.Ops().size();
  t.Key(kKeyEnter, 5000ms);  // on the end screen: nothing
  EXPECT_EQ(t.backend.Ops().size(), end);
}

TEST(Trivan, EscapeQuitsInEveryState) {
  for (Ms before_escape : {0ms, 1ms, 1200ms, 5000ms, 40000ms}) {
    Trivan t;
    if (before_escape > 0ms) t.Key(kKeyEnter, before_escape);
    EXPECT_EQ(t.Key(kKeyEscape, 10000ms), 0) << before_escape.count();
    EXPECT_TRUE(t.app.Terminated());
  }
}

TEST(Trivan, RepaintMidRunRestarts) {
  Trivan t;
  t.Key(kKeyEnter, 6000ms);  // five steps in
  std::size_t from = t.backend.Ops().size();
  t.backend.RepaintAll();
  t.Run(10000ms);
  auto texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 1u);  // only the start message, no more steps
  EXPECT_EQ(texts[0].op.Text, sj("Enterキーを押すと実験が始まります"));
  EXPECT_EQ(texts[0].op.FontSize, 36);
  EXPECT_EQ(t.form.cycle.tick_count, 0u);
  // The run starts over with the next Enter, at 96 points.
  t.Key(kKeyEnter, 3600ms);
  texts = t.TextsSince(from);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3].op.Text, sj("リンゴ"));
  EXPECT_EQ(texts[3].op.FontSize, 96);
}

TEST(Trivan, FixedWindowOnALargerScreenShowsItsOutline) {
  Trivan t({1280, 1024, 96});
  t.Key(kKeyEnter, 1200ms);  // a tick's clear (0, 0, 1036, 778): outline at screen column 1030, row 772
  EXPECT_EQ(t.Pixel(1030, 100), platform::clWhite);
  EXPECT_EQ(t.Pixel(100, 772), platform::clWhite);
  EXPECT_EQ(t.Pixel(1029, 100), platform::clBlack);
  EXPECT_EQ(t.Pixel(1100, 100), platform::clBlack);  // beyond the window: not drawn on
  EXPECT_EQ(t.Pixel(100, 800), platform::clBlack);
}

}  // namespace
