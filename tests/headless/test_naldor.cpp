// naldor on the virtual clock: the timeline of a whole run, which Enters count, the composed
// sentences in pieces, the conversion error of a bad key, start-up errors, repaints and Escape.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "naldor/naldora.h"
#include "platform/keys.h"
#include "tests/support/harness.h"
#include "tests/support/working_folder.h"

namespace {

using namespace testing_support;
using platform::DrawOp;
using platform::kKeyEscape;
using platform::kKeyEnter;

// A private folder holding inst.txt and stim.txt, made the current directory (the program reads
// its files from there at every start-up) until the test ends.
struct ExperimentFolder : testing_support::WorkingFolder {
  ExperimentFolder(const std::string& inst, const std::optional<std::string>& stim) {
    Write("inst.txt", inst);
    if (stim) Write("stim.txt", *stim);
  }
};

const std::string kInst = "page 1 line 1\npage 1 line 2\npage 1 line 3\npage 2 line 1\npage 2 line 2\npage 2 line 3\n";

// stim.txt with choice words 兄が / 姉が, common word 買った本 (prefix of every sentence: 14 bytes
// with の) and the given display time and stimulus lines.
std::string Stim(int display_time, const std::vector<std::string>& lines) {
  std::string s = sj("共通語\n買った本\n選択語\n兄が\n姉が\n表示時間\n") + std::to_string(display_time) +
                  sj("\n刺激の数\n") + std::to_string(lines.size()) + sj("\n刺激\n");
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

// Composed: 40 bytes; 41 bytes ending in a half-width full stop; 95 bytes whose double-byte
// characters start on odd bytes, so they straddle the 40-byte marks.
const std::vector<std::string> kThreeLines = {
    "1 " + sj("表紙は青くてとても重かった"),
    "2 " + sj("題名は長くてとても難しそう｡"),
    "1 " + sj("2冊目の最後のページには古い地図と手紙と写真が挟まっていて誰のものかわからなかった"),
};
const std::vector<std::vector<std::string>> kThreeSentences = {
    {sj("兄が買った本の表紙は青くてとても重かった")},
    {sj("姉が買った本の題名は長くてとても難しそう"), sj("｡")},
    {sj("兄が買った本の2冊目の最後のページには古"), sj("い地図と手紙と写真が挟まっていて誰のもの"),
     sj("かわからなかった")},
};
constexpr int kDisplayTime = 700;

const std::string kPagePrompt = sj("読み終わったら Enterキーを押してください");
const std::string kStimulusPrompt = sj("Enterキーを押してください");

// The program started in a folder with its two files (no stim.txt for nullopt).
struct Naldor {
  explicit Naldor(const std::optional<std::string>& stim, const std::string& inst = kInst) : folder(inst, stim) {}
  ExperimentFolder folder;
  Harness<naldor::TForm1> t;

  // Enter, then `then` of virtual time.
  void Enter(Ms then) { t.Key(kKeyEnter, then); }
  // Enter on the start screen and after page 1: both instruction pages are read, page 2's prompt is up.
  void ThroughInstructions() {
    Enter(9000ms);
    Enter(9000ms);
  }
  std::size_t OpCount() { return t.backend.Ops().size(); }
};

// One drawing operation in words, its time counted from `origin`.
std::string Describe(const platform::HeadlessBackend::TimedOp& o, Ms origin) {
  const DrawOp& op = o.op;
  std::string at = std::to_string((o.at - origin).count()) + " ";
  if (op.kind == DrawOp::Kind::Rectangle) {
    return at + "clear " + std::to_string(op.X1) + " " + std::to_string(op.Y1) + " " + std::to_string(op.X2) + " " +
           std::to_string(op.Y2);
  }
  const char* colour = op.FontColor == platform::clWhite    ? "white"
                       : op.FontColor == platform::clYellow ? "yellow"
                                                            : "?";
  return at + colour + " (" + std::to_string(op.X1) + ", " + std::to_string(op.Y1) + ") " +
         platform::Cp932ToUtf8(op.Text);
}

std::vector<std::string> DescribeSince(Naldor& n, std::size_t from, Ms origin) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < n.t.backend.Ops().size(); ++i) out.push_back(Describe(n.t.backend.Ops()[i], origin));
  return out;
}

// Expected drawing of a run through kThreeLines, with Enter at 0, 9000, 18000 (instruction pages)
// and 2000 + 700 + 300 later after every stimulus prompt.
std::vector<std::string> ExpectedRun(const naldor::PresentationOrder& order) {
  const std::string clear = "clear -5 -5 1034 778";
  auto at = [](int ms, const std::string& what) { return std::to_string(ms) + " " + what; };
  auto text = [](int x, int y, const std::string& colour, const std::string& cp932) {
    return colour + " (" + std::to_string(x) + ", " + std::to_string(y) + ") " + platform::Cp932ToUtf8(cp932);
  };
  std::vector<std::string> e;
  for (int page = 0; page < 2; ++page) {
    const int enter = page * 9000;
    e.push_back(at(enter, clear));
    for (int line = 0; line < 3; ++line) {
      const std::string words = "page " + std::to_string(page + 1) + " line " + std::to_string(line + 1);
      e.push_back(at(enter + 2000 * (line + 1), text(50, 200 + 70 * line, "white", words)));
    }
    e.push_back(at(enter + 8000, text(10, 700, "yellow", kPagePrompt)));
  }
  int enter = 18000, wait = 2000;
  for (int i = 1; i <= 3; ++i) {
    e.push_back(at(enter, clear));
    const int shown = enter + wait;
    int y = 220;
    for (const std::string& piece : kThreeSentences[order[static_cast<std::size_t>(i)] - 1]) {
      e.push_back(at(shown, text(50, y, "white", piece)));
      y += 70;
    }
    e.push_back(at(shown + kDisplayTime, clear));
    e.push_back(at(shown + kDisplayTime, text(10, 700, "yellow", kStimulusPrompt)));
    enter = shown + kDisplayTime + 300;
    wait = 500;
  }
  e.push_back(at(enter, clear));
  e.push_back(at(enter + 500, clear));
  e.push_back(at(enter + 500, text(250, 350, "white", sj("　　実験が終了しました"))));
  e.push_back(at(enter + 500, text(250, 450, "white", sj("実験者の指示をお待ち下さい"))));
  return e;
}

// Enter for each instruction page and each stimulus, as ExpectedRun has it; `extra` presses Enter
// once more at every moment where it must be ignored.
void RunThrough(Naldor& n, bool extra) {
  for (int page = 0; page < 2; ++page) {
    n.Enter(1000ms);
    if (extra) {
      n.Enter(2500ms);  // before line 1
      n.Enter(5500ms);  // while line 1 is up
    } else {
      n.t.Run(8000ms);
    }
  }
  n.Enter(2000ms);  // the wait before the first stimulus
  for (int i = 0; i < 3; ++i) {
    if (extra) {
      n.Enter(300ms);  // the moment the stimulus comes up
      n.Enter(700ms);  // while it is up
    } else {
      n.t.Run(1000ms);
    }
    n.Enter(500ms);
  }
  if (extra) n.Enter(3000ms);  // on the end screen
  n.t.Run(3000ms);
}

TEST(Naldor, FullRunOfThreeStimuli) {
  Naldor n(Stim(kDisplayTime, kThreeLines));
  for (std::size_t i = 0; i < kThreeSentences.size(); ++i) {
    std::size_t bytes = 0;
    for (const std::string& piece : kThreeSentences[i]) bytes += piece.size();
    ASSERT_EQ(bytes, (std::array<std::size_t, 3>{40, 41, 95}[i]));
  }
  const naldor::PresentationOrder order = n.t.form.vars.presentation_order;
  const std::size_t from = n.OpCount();
  const Ms origin = n.t.Now();
  RunThrough(n, false);
  EXPECT_EQ(DescribeSince(n, from, origin), ExpectedRun(order));
  for (std::size_t i = from; i < n.OpCount(); ++i) {
    const DrawOp& op = n.t.backend.Ops()[i].op;
    EXPECT_EQ(op.Brush, platform::clMaroon);
    EXPECT_EQ(op.Pen, platform::clWhite);
    EXPECT_EQ(op.FontSize, 32);
    EXPECT_EQ(op.FontStyle, platform::fsBold);
  }
  EXPECT_EQ(n.t.form.vars.state, naldor::State::Ended);
  EXPECT_FALSE(n.t.form.Timer1.Enabled());
  EXPECT_EQ(n.t.form.Canvas.Font.Color, platform::clWhite);
}

TEST(Naldor, EnterIsIgnoredWhileALineOrAStimulusIsUpAndOnTheEndScreen) {
  Naldor n(Stim(kDisplayTime, kThreeLines));
  const naldor::PresentationOrder order = n.t.form.vars.presentation_order;
  const std::size_t from = n.OpCount();
  const Ms origin = n.t.Now();
  RunThrough(n, true);
  EXPECT_EQ(DescribeSince(n, from, origin), ExpectedRun(order));
}

TEST(Naldor, StartScreen) {
  Naldor n(Stim(kDisplayTime, kThreeLines));
  auto texts = n.t.TextsSince(0);
  ASSERT_FALSE(texts.empty());
  const DrawOp& start = texts.back().op;
  EXPECT_EQ(start.Text, sj("Enterキーを押すと実験が始まります"));
  EXPECT_EQ((std::array{start.X1, start.Y1}), (std::array{100, 350}));
  EXPECT_EQ(start.FontSize, 32);
  EXPECT_EQ(start.FontColor, platform::clWhite);
  EXPECT_EQ(n.t.form.Left(), -5);
  EXPECT_EQ(n.t.form.Width(), 1034);
  EXPECT_EQ(n.t.form.Height(), 778);
  EXPECT_FALSE(n.t.form.Timer1.Enabled());
  EXPECT_EQ(n.t.form.Timer1.Interval(), 2000u);
  EXPECT_EQ(n.t.form.vars.state, naldor::State::WaitingToStart);
}

// Does the screen hold a pixel of `colour` inside the screen rectangle?
// Only maroon, white and yellow on the screen, white only inside `white` and yellow only inside
// `yellow` (screen pixels; 32 points are 43 pixels at 96 pixels per inch).
void ExpectScreen(const Naldor& n, platform::Rect white, platform::Rect yellow) {
  const platform::Surface& s = n.t.backend.Screenshot();
  int stray = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const platform::TColor c = s.At(x, y);
      const bool in_white = x >= white.Left && x < white.Right && y >= white.Top && y < white.Bottom;
      const bool in_yellow = x >= yellow.Left && x < yellow.Right && y >= yellow.Top && y < yellow.Bottom;
      if (c == platform::clWhite && !in_white) ++stray;
      if (c == platform::clYellow && !in_yellow) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(s.At(0, 0), platform::clMaroon);
  EXPECT_EQ(s.At(1023, 767), platform::clMaroon);
  EXPECT_EQ(HasColour(s, white, platform::clWhite), !white.Empty());
  EXPECT_EQ(HasColour(s, yellow, platform::clYellow), !yellow.Empty());
}

TEST(Naldor, WhatTheParticipantSees) {
  Naldor n(Stim(kDisplayTime, kThreeLines));
  {
    SCOPED_TRACE("start screen");
    ExpectScreen(n, {95, 345, 1024, 345 + 43}, {});
  }
  n.Enter(2000ms);
  {
    SCOPED_TRACE("first instruction line");
    ExpectScreen(n, {45, 195, 1024, 195 + 43}, {});
  }
  n.t.Run(6000ms);
  {
    SCOPED_TRACE("page 1 with its prompt");
    ExpectScreen(n, {45, 195, 1024, 335 + 43}, {5, 695, 1024, 695 + 43});
  }
  n.Enter(9000ms);
  n.Enter(1000ms);
  {
    SCOPED_TRACE("cleared by Enter, waiting for the first stimulus");
    ExpectScreen(n, {}, {});
  }
  n.t.Run(1000ms);
  const int pieces = static_cast<int>(kThreeSentences[n.t.form.vars.presentation_order[1] - 1].size());
  {
    SCOPED_TRACE("the first stimulus");
    ExpectScreen(n, {45, 215, 1024, 215 + 70 * (pieces - 1) + 43}, {});
  }
  n.t.Run(kDisplayTime * 1ms);
  {
    SCOPED_TRACE("the stimulus prompt");
    ExpectScreen(n, {}, {5, 695, 1024, 695 + 43});
  }
}

TEST(Naldor, SecondEnterWithinTheHalfSecondDoesNotPutTheStimulusOff) {
  Naldor n(Stim(kDisplayTime, kThreeLines));
  n.ThroughInstructions();
  n.Enter(3000ms);  // stimulus 1 and its prompt
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("after stimulus " + std::to_string(i + 1));
    const std::size_t from = n.OpCount();
    const Ms origin = n.t.Now();
    n.Enter(300ms);
    n.Enter(1500ms);  // 300 ms later: clears again, but the stimulus still comes at 500
    std::vector<std::string> ops = DescribeSince(n, from, origin);
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0], "0 clear -5 -5 1034 778");
    if (i < 2) {
      EXPECT_EQ(ops[1], "300 clear -5 -5 1034 778");
      EXPECT_EQ(ops[2].substr(0, 14), "500 white (50,");
    } else {  // Enter after the last prompt: the second one finds the run ended
      EXPECT_EQ(ops[1], "500 clear -5 -5 1034 778");
      EXPECT_EQ(ops[2], "500 white (250, 350) " + platform::Cp932ToUtf8(sj("　　実験が終了しました")));
    }
  }
}

TEST(Naldor, SentenceOf300BytesIsDrawnWhole) {
  // 14 bytes of prefix + 286: 7 pieces of 40 bytes at y = 220 … 640, then 20 at y = 710.
  Naldor n(Stim(100, {"2 " + std::string(286, 'x')}));
  n.ThroughInstructions();
  const std::size_t from = n.OpCount();
  n.Enter(2000ms);
  auto texts = n.t.TextsSince(from);
  ASSERT_EQ(texts.size(), 8u);
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].op.Y1, 220 + 70 * static_cast<int>(i));
    EXPECT_EQ(texts[i].op.Text.size(), i < 7 ? 40u : 20u);
    joined += texts[i].op.Text;
  }
  EXPECT_EQ(joined, sj("姉が買った本の") + std::string(286, 'x'));
}

struct BadKey {
  const char* name;
  std::string line;
  std::string message;  // UTF-8, as in the error box
};

class NaldorBadKey : public testing::TestWithParam<BadKey> {};

// The stimulus is not drawn; the error box reports the conversion; the run stays halted on the
// cleared screen, where only Escape does anything.
TEST_P(NaldorBadKey, HaltsTheRunWithTheConversionMessage) {
  Naldor n(Stim(kDisplayTime, {GetParam().line}));
  n.ThroughInstructions();
  const std::size_t from = n.OpCount();
  const Ms enter = n.t.Now();
  n.Enter(2500ms);
  ASSERT_EQ(n.t.backend.Boxes().size(), 1u);
  EXPECT_EQ(n.t.backend.Boxes()[0].at - enter, 2000ms);
  EXPECT_EQ(platform::Cp932ToUtf8(n.t.backend.Boxes()[0].message), GetParam().message);
  EXPECT_EQ(n.t.backend.Boxes()[0].caption, "program");
  EXPECT_EQ(n.OpCount(), from + 1);  // Enter's clear only
  EXPECT_FALSE(n.t.form.Timer1.Enabled());
  n.t.backend.DismissBox();
  n.Enter(10000ms);
  EXPECT_EQ(n.OpCount(), from + 1);
  EXPECT_EQ(n.t.backend.Boxes().size(), 1u);
  EXPECT_EQ(n.t.Key(kKeyEscape, 100ms), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, NaldorBadKey,
                         testing::Values(BadKey{"Letter", "x word", "'x' は整数ではありません."},
                                         BadKey{"EmptyLine", "", "'' は整数ではありません."},
                                         BadKey{"Sign", "+ word", "'+' は整数ではありません."}),
                         [](const testing::TestParamInfo<BadKey>& info) { return info.param.name; });

TEST(Naldor, RepaintMidRunRestartsWithTheFilesReadAgain) {
  Naldor n(Stim(kDisplayTime, {"1 " + sj("表紙は青い")}));
  n.ThroughInstructions();
  n.Enter(2100ms);  // the stimulus is up: its text is now the composed sentence
  EXPECT_EQ(n.t.form.vars.stimuli[1].text, sj("兄が買った本の表紙は青い"));
  n.folder.Write("stim.txt", Stim(kDisplayTime, {"2 " + sj("題名は長い")}));  // edited meanwhile
  const std::size_t from = n.OpCount();
  n.t.backend.RepaintAll();
  n.t.Run(5000ms);
  auto texts = n.t.TextsSince(from);
  ASSERT_EQ(texts.size(), 1u);  // the start message; the stimulus's timer was switched off
  EXPECT_EQ(texts[0].op.Text, sj("Enterキーを押すと実験が始まります"));
  EXPECT_EQ(n.t.form.vars.state, naldor::State::WaitingToStart);
  EXPECT_EQ(n.t.form.vars.stimuli[1].text, sj("題名は長い"));
  // The new run shows the edited stimulus, composed once.
  n.ThroughInstructions();
  const std::size_t before = n.OpCount();
  n.Enter(2100ms);
  texts = n.t.TextsSince(before);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].op.Text, sj("姉が買った本の題名は長い"));
}

TEST(Naldor, SingleStimulusLeadsToTheEndScreen) {
  Naldor n(Stim(kDisplayTime, {"2 " + sj("題名は長い")}));
  n.ThroughInstructions();
  n.Enter(3000ms);
  const std::size_t from = n.OpCount();
  n.Enter(1000ms);
  auto texts = n.t.TextsSince(from);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].op.Text, sj("　　実験が終了しました"));
  EXPECT_EQ(n.t.form.vars.state, naldor::State::Ended);
}

struct StartupError {
  const char* name;
  std::optional<std::string> stim;  // nullopt: no stim.txt
  std::string message;
};

class NaldorStartupError : public testing::TestWithParam<StartupError> {};

// Reported once although every repaint runs the start-up again; no run starts; a repaint after
// the file is mended starts one; Escape quits throughout.
TEST_P(NaldorStartupError, IsReportedOnceAndNoRunStarts) {
  const StartupError& c = GetParam();
  Naldor n(c.stim);
  ASSERT_EQ(n.t.backend.Boxes().size(), 1u);
  EXPECT_EQ(platform::Cp932ToUtf8(n.t.backend.Boxes()[0].message), c.message);
  n.t.backend.DismissBox();
  n.t.backend.RepaintAll(100ms);
  n.Enter(10000ms);
  EXPECT_EQ(n.t.backend.Boxes().size(), 1u);
  EXPECT_EQ(n.t.form.vars.state, naldor::State::WaitingToStart);
  EXPECT_FALSE(n.t.form.Timer1.Enabled());
  const std::size_t from = n.OpCount();
  n.Enter(10000ms);
  EXPECT_EQ(n.OpCount(), from);

  n.folder.Write("stim.txt", Stim(kDisplayTime, kThreeLines));
  n.t.backend.RepaintAll();
  n.Enter(2000ms);
  auto texts = n.t.TextsSince(from);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().op.Text, "page 1 line 1");
  EXPECT_EQ(n.t.Key(kKeyEscape), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NaldorStartupError,
    testing::Values(StartupError{"MissingStimulusFile", std::nullopt, "ファイルが見つかりません."},
                    StartupError{"DisplayTimeZero", Stim(0, {"1 a"}),
                                 "stim.txt の 7 行目: 表示時間が 0 ミリ秒です。1 以上にしてください."},
                    StartupError{"KeyThree", Stim(100, {"1 a", "3 b"}),
                                 "stim.txt の 12 行目: 選択語の番号が 3 です。1 か 2 にしてください."}),
    [](const testing::TestParamInfo<StartupError>& info) { return info.param.name; });

TEST(Naldor, EscapeQuitsInEveryState) {
  struct Case {
    const char* state;
    std::vector<Ms> enters;  // Enter, then that much time, for each entry
  };
  const Case cases[] = {
      {"start screen", {}},
      {"before the first line", {1000ms}},
      {"a line is up", {3000ms}},
      {"page prompt", {9000ms}},
      {"second page", {9000ms, 5000ms}},
      {"before the first stimulus", {9000ms, 9000ms, 1000ms}},
      {"stimulus up", {9000ms, 9000ms, 2300ms}},
      {"stimulus prompt", {9000ms, 9000ms, 3000ms}},
      {"half second before the next stimulus", {9000ms, 9000ms, 3000ms, 200ms}},
      {"before the end screen", {9000ms, 9000ms, 3000ms, 1500ms, 1500ms, 200ms}},
      {"end screen", {9000ms, 9000ms, 3000ms, 1500ms, 1500ms, 5000ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Naldor n(Stim(kDisplayTime, kThreeLines));
    for (Ms then : c.enters) n.Enter(then);
    EXPECT_EQ(n.t.Key(kKeyEscape, 10000ms), 0);
    EXPECT_TRUE(n.t.app.Terminated());
  }
}

}  // namespace
