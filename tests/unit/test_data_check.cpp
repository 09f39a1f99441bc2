// What --check of both programs shares: bold text widths against the screen edge, cp932 characters,
// and the command line (no argument, --check, anything else).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/frame_plan.h"
#include "platform/surface.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "shell/data_check.h"
#include "tests/support/check_report.h"
#include "tests/support/text_and_pixels.h"

namespace {

using testing_support::CheckText;
using testing_support::sj;

TEST(DataCheckText, CharactersAndColumnsFollowCp932) {
  // ASCII, double-byte, blank, half-width kana, double-byte, a lone lead byte.
  const std::string text = sj("a漢 ｶ字") + "\x82";
  const std::vector<std::string_view> characters = shell::Characters(text);
  ASSERT_EQ(characters.size(), 6u);
  EXPECT_EQ(characters[1], sj("漢"));
  EXPECT_EQ(characters[3], sj("ｶ"));
  EXPECT_EQ(characters[5], "\x82");
  // byte index → 1-based character
  const std::vector<std::pair<std::size_t, int>> columns = {{0, 1}, {1, 2}, {2, 2}, {3, 3},
                                                            {4, 4}, {5, 5}, {6, 5}, {7, 6}};
  for (const auto& [byte, column] : columns) EXPECT_EQ(shell::CharacterColumn(text, byte), column) << byte;
}

struct WidthCase {
  const char* name;
  std::string text;  // cp932
  int screen_x, px, screen_width;
  int width;      // BoldTextWidth
  int first_cut;  // FirstCutCharacter
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class BoldWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(BoldWidth, AdvancesAgainstTheScreenEdge) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(shell::BoldTextWidth(CheckText(), c.text, c.px), c.width);
  EXPECT_EQ(shell::FirstCutCharacter(CheckText(), c.text, c.screen_x, c.px, c.screen_width), c.first_cut);
}

// The face's advances in bold: full-width one em + 1, half-width half an em + 1 (an even em here,
// where every face agrees). A text whose advances end at the edge fits: the canvas draws no ink
// past the band (an earlier model added em / 24 for the last character's ink and called it cut).
// A byte that is no character shows as the full-width box (that model took it as half-width).
INSTANTIATE_TEST_SUITE_P(
    Texts, BoldWidth,
    testing::Values(WidthCase{"Empty", "", 225, 128, 1024, 0, 0},
                    WidthCase{"SixFullWidthFitAt1024", sj("電車電車電車"), 225, 128, 1024, 6 * 129, 0},
                    WidthCase{"SeventhFullWidthIsCut", sj("電車電車電車電"), 225, 128, 1024, 7 * 129, 7},
                    WidthCase{"TwelveHalfWidthFit", "abcdefghijkl", 225, 128, 1024, 12 * 65, 0},
                    WidthCase{"ThirteenthHalfWidthIsCut", "abcdefghijklm", 225, 128, 1024, 13 * 65, 13},
                    WidthCase{"AdvancesEndingAtTheEdgeFit", sj("電車電車電車"), 1024 - 6 * 129, 128, 1024, 774, 0},
                    WidthCase{"OnePixelFurtherIsCut", sj("電車電車電車"), 1024 - 6 * 129 + 1, 128, 1024, 774, 6},
                    WidthCase{"AByteThatIsNoCharacterIsAFullWidthBox", "ab\xFD", 1024 - 2 * 65 - 128, 128, 1024,
                              2 * 65 + 129, 3},
                    WidthCase{"HalfWidthKana", sj("ｱｲｳ"), 0, 128, 1024, 3 * 65, 0},
                    WidthCase{"StartingPastTheEdge", "a", 1030, 128, 1024, 65, 1}));

TEST(DataCheckWidths, FullWidthCharactersThatFitAgreeWithTheCut) {
  struct Layout {
    int screen_x, px, screen_width;
  };
  // sorbek's trial text at 1024, 1280 and 1920; naldor's lines; a start beyond the edge.
  for (const Layout l : {Layout{225, 128, 1024}, Layout{283, 160, 1280}, Layout{426, 240, 1920}, Layout{45, 43, 1024},
                         Layout{45, 43, 1920}, Layout{2000, 43, 1920}}) {
    const int fit = shell::FullWidthCharactersThatFit(CheckText(), l.screen_x, l.px, l.screen_width);
    std::string text;
    for (int i = 0; i < fit; ++i) text += sj("字");
    EXPECT_EQ(shell::FirstCutCharacter(CheckText(), text, l.screen_x, l.px, l.screen_width), 0)
        << l.screen_x << " " << l.px;
    EXPECT_EQ(shell::FirstCutCharacter(CheckText(), text + sj("字"), l.screen_x, l.px, l.screen_width), fit + 1);
  }
  EXPECT_EQ(shell::FontPixels(96), 128);
  EXPECT_EQ(shell::FontPixels(32), 43);
  EXPECT_EQ(shell::FontPixels(180), 240);
}

// What the check measures is what the canvas draws: for texts of every kind (full-width,
// half-width, half-width kana, a byte that is no character, a mixed line) at the sizes the
// programs use, the check's right edge is the right edge of the band the canvas draws, nothing of
// the text lies beyond it, and on a screen that ends there (where the check says the text fits)
// the text shows exactly as on a wide one; one pixel narrower, the check calls it cut.
TEST(DataCheckWidths, TheCheckMeasuresWhatTheCanvasDraws) {
  const std::string texts[] = {sj("電車電車電車"), "abcdefghijklm", sj("ｱｲｳｴｵ"), "ab\xFD" "c", sj("a漢 ｶ字。"),
                               sj("国際宇宙ステー")};
  const int sizes[] = {20, 32, 96, 120, 180};  // points at 96 ppi: 27, 43, 128, 160 and 240 pixels
  constexpr int kX = 7;
  constexpr platform::TColor kScreen = platform::clMaroon;
  for (const std::string& text : texts) {
    for (const int points : sizes) {
      SCOPED_TRACE(platform::Cp932ToUtf8(text) + " at " + std::to_string(points) + " pt");
      const int px = shell::FontPixels(points);
      const int right = kX + shell::BoldTextWidth(CheckText(), text, px);
      const int height = CheckText().CellHeight(px, true) + 2;
      auto draw = [&](int width) {
        platform::Surface surface(width, height, kScreen);
        platform::TCanvas canvas(surface, CheckText(), shell::kCheckedPixelsPerInch);
        canvas.Font.Size = points;
        canvas.Font.Style = platform::fsBold;
        canvas.Brush.Color = platform::clBlack;
        canvas.TextOut(kX, 1, text);
        EXPECT_EQ(canvas.TakeDirty().Right, std::min(right, width));
        return surface;
      };
      const platform::Surface wide = draw(right + 64);
      for (int y = 0; y < height; ++y) {
        for (int x = right; x < wide.width; ++x) ASSERT_EQ(wide.At(x, y), kScreen) << "drawn past the band at " << x;
      }
      ASSERT_EQ(shell::FirstCutCharacter(CheckText(), text, kX, px, right), 0);
      const platform::Surface edge = draw(right);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < right; ++x) ASSERT_EQ(edge.At(x, y), wide.At(x, y)) << x << "," << y;
      }
      EXPECT_NE(shell::FirstCutCharacter(CheckText(), text, kX, px, right - 1), 0);
    }
  }
}

TEST(DataCheckText, NamesTheCharactersEasilyMissed) {
  EXPECT_EQ(shell::NamedCharacter(sj("　")), "「　」（全角の空白）");
  EXPECT_EQ(shell::NamedCharacter(sj("７")), "「７」（全角の数字）");
  EXPECT_EQ(shell::NamedCharacter(" "), "「 」（半角の空白）");
  EXPECT_EQ(shell::NamedCharacter("\t"), "タブ");
  EXPECT_EQ(shell::NamedCharacter("\x01"), "制御文字（0x01）");
  EXPECT_EQ(shell::NamedCharacter(sj("字")), "「字」");
}

// A character a UTF file holds that cp932 lacks is shown in the report with its code, unless it
// would not show as itself; the other problems are worded as in the error box.
TEST(DataCheckText, NamesACharacterWithoutACp932Form) {
  using Kind = shell::EncodingProblem::Kind;
  struct {
    Kind kind;
    std::uint32_t value;
    const char* text;
  } const cases[] = {
      {Kind::kNoCp932Form, 0x1F600, "文字「😀」(U+1F600) は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xE9, "文字「é」(U+00E9) は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xD55C, "文字「한」(U+D55C) は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0x85, "文字 U+0085（制御文字）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xFEFF, "文字 U+FEFF（書式文字）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0x200B, "文字 U+200B（書式文字）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0x0301, "文字 U+0301（結合文字）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0x3099, "文字 U+3099（結合文字）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xFE0F, "文字 U+FE0F（異体字セレクタ）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xE0101, "文字 U+E0101（異体字セレクタ）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0xA0, "文字 U+00A0（空白）は Shift-JIS で表せません。"},
      {Kind::kNoCp932Form, 0x2028, "文字 U+2028（改行文字）は Shift-JIS で表せません。"},
      {Kind::kBrokenUtf8, 0xFF, "UTF-8 として正しくないバイト 0xFF があります。"},
      {Kind::kBrokenUtf16, 0xD83D, "UTF-16 として正しくないデータ 0xD83D があります。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::EncodingProblemReportText({c.kind, c.value, 1, 1}), c.text);
  }
}

// The refreshes a run of steps `ms` apart gets from the programs' own plan on a 60 Hz screen whose
// refreshes are reported from `origin_ns`, the timer started `phase_ns` after a refresh, each
// step's handler given `budget` (the fewest and most between one step's refresh and the next).
std::pair<std::uint64_t, std::uint64_t> RunOfSteps(long long ms, long long origin_ns, long long phase_ns,
                                                   std::chrono::milliseconds budget) {
  using std::chrono::nanoseconds;
  auto at = [](long long ns) { return platform::TimePoint(std::chrono::duration_cast<platform::SteadyClock::duration>(nanoseconds(ns))); };
  auto refresh_ns = [&](long long count) { return origin_ns + count * 1'000'000'000 / 60; };
  platform::FramePlan plan(budget);
  for (std::uint64_t count = 0; count < 20; ++count) plan.Refresh({count, at(refresh_ns(static_cast<long long>(count)))});
  std::uint64_t fewest = ~std::uint64_t{0}, most = 0;
  const long long start = refresh_ns(20) + phase_ns;
  for (long long step = 0; step <= 300; ++step) {
    const platform::StepPlan p = plan.PlanStep(at(start + step * ms * 1'000'000));
    EXPECT_TRUE(p.frame.has_value());
    if (!p.frame) break;
    if (p.frames_planned) {
      fewest = std::min(fewest, *p.frames_planned);
      most = std::max(most, *p.frames_planned);
    }
    plan.StepPresented(p, p.deadline);
    plan.StepShown(p.frame->count, p.frame->count);
  }
  return {fewest, most};
}

// What --check says about a step's length is what the plan does with a run of such steps: the
// counts of refreshes from any start between two refreshes and with any draw budget, and the
// report's notice naming them (none for a whole number of refreshes).
TEST(CheckPace, SaysWhatThePlanDoesWithARunOfSteps) {
  struct Case {
    long long ms;
    std::uint64_t fewest, most;
  };
  const Case cases[] = {
      {1, 0, 1},  {8, 0, 1},  {10, 0, 1},   {16, 0, 1},   {17, 1, 2},     {25, 1, 2},     {33, 1, 2},
      {34, 2, 3}, {50, 3, 3}, {100, 6, 6},  {999, 59, 60}, {1000, 60, 60}, {1010, 60, 61}, {1200, 72, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " ms");
    const shell::StepRefreshes planned = shell::PlannedStepRefreshes(c.ms);
    EXPECT_EQ(planned.fewest, c.fewest);
    EXPECT_EQ(planned.most, c.most);
    for (const long long phase_ns : {0LL, 4'166'667LL, 8'333'333LL, 12'500'000LL, 16'000'000LL}) {
      for (const auto budget : {std::chrono::milliseconds(0), std::chrono::milliseconds(4), std::chrono::milliseconds(22)}) {
        SCOPED_TRACE(testing::Message() << "start " << phase_ns << " ns after a refresh, budget " << budget.count() << " ms");
        const auto run = RunOfSteps(c.ms, 3'000'000'123, phase_ns, budget);
        EXPECT_EQ(run.first, c.fewest);
        EXPECT_EQ(run.second, c.most);
      }
    }
    shell::CheckReport report("sorbek");
    shell::CheckPace(report, "sorbekdata.txt", 7, "ステップの長さ", c.ms);
    const std::string text = report.Finish().text;
    const std::string place = "  sorbekdata.txt の 7 行目: ステップの長さ " + std::to_string(c.ms) + " ミリ秒は";
    if (c.fewest == c.most) {
      EXPECT_EQ(text.find(place), std::string::npos) << text;
    } else if (c.fewest == 0) {
      EXPECT_NE(text.find(place + "画面のリフレッシュ（60 Hz で 16.7 ミリ秒）より短いので、60 Hz の画面ではステップが 0 か 1 "
                                  "リフレッシュになり、画面に出ないステップがあります。"),
                std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find(place + "画面のリフレッシュ（60 Hz で 16.7 ミリ秒）の整数倍ではないので、60 Hz の画面ではステップが " +
                          std::to_string(c.fewest) + " か " + std::to_string(c.most) + " リフレッシュ（"),
                std::string::npos)
          << text;
    }
  }
  // The notice's lengths in ms, and the advice's neighbours of the step's length.
  shell::CheckReport report("sorbek");
  shell::CheckPace(report, "sorbekdata.txt", 7, "ステップの長さ", 25);
  EXPECT_NE(report.Finish().text.find(
                "  sorbekdata.txt の 7 行目: ステップの長さ 25 ミリ秒は画面のリフレッシュ（60 Hz で 16.7 ミリ秒）の整数倍では"
                "ないので、60 Hz の画面ではステップが 1 か 2 リフレッシュ（16.7 か 33.3 ミリ秒）になり、ステップごとに長さが"
                "変わります。リフレッシュの整数倍にしてください（60 Hz では 50 ミリ秒の倍数が整数倍です。例: 50 ミリ秒）。\n"),
            std::string::npos);
}

// --check prints the report on stdout and ends with its code; a check that cannot load gives 2
// and the message.
TEST(RunCheck, PrintsTheReportAndGivesItsCode) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = shell::RunCheck("sorbek", [](platform::TextRenderer&) -> shell::CheckResult { return {"報告\n", 1}; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "報告\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(code, 1);
}

TEST(RunCheck, ACheckThatFailsGivesTwoAndItsMessage) {
  testing::internal::CaptureStdout();
  const int code = shell::RunCheck("naldor", [](platform::TextRenderer&) -> shell::CheckResult { throw std::runtime_error("broken"); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "naldor: broken.\n");
  EXPECT_EQ(code, 2);
}

}  // namespace
