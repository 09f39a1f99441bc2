// Synthetic bold as the programs show it: outlines widened by a 24th of the em, advances one pixel
// wider; a blank of as many characters wipes every bold text of the three programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "tests/support/source_tree.h"
#include "tests/support/text_and_pixels.h"

namespace platform {
namespace {

using testing_support::sj;

TextRenderer& Renderer() {
  static TextRenderer renderer;
  return renderer;
}

// Font size in points at 96 pixels per inch, as the canvas turns it into an em.
int Em(int points) { return (points * 96 + 36) / 72; }

// Leftmost and one past the rightmost column holding any ink (white drawn on black).
struct InkColumns {
  int left = 0, right = 0;
  int Width() const { return right - left; }
};
InkColumns Ink(const Surface& s) {
  InkColumns ink{s.width, 0};
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (s.At(x, y) != clBlack) ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
    }
  }
  return ink;
}

// The fixation cross "＋" at the sizes the programs draw it (trivan's 96 points; sorbek's 96
// points scaled to screens 1280 and 1920 pixels wide), and the start message's 36 points.
class BoldFixationCross : public ::testing::TestWithParam<int> {};

TEST_P(BoldFixationCross, InkGrowsByA24thOfTheEmAndTheAdvanceByOnePixel) {
  const int px = Em(GetParam());
  const std::string plus = sj("＋");
  TextRenderer& r = Renderer();
  Surface regular(2 * px, px), bold(2 * px, px);
  r.Draw(regular, 0, 0, plus, px, false, clWhite, clBlack, regular.Bounds());
  r.Draw(bold, 0, 0, plus, px, true, clWhite, clBlack, bold.Bounds());

  const InkColumns thin = Ink(regular), thick = Ink(bold);
  ASSERT_GT(thin.Width(), px / 2);
  const double growth = thick.Width() - thin.Width();
  EXPECT_NEAR(growth, px / 24.0, 1.0) << px << "-pixel em: " << thin.Width() << " -> " << thick.Width();
  EXPECT_EQ(thick.left, thin.left) << "the widened outline keeps its left edge";
  EXPECT_EQ(r.TextWidth(plus, px, true), r.TextWidth(plus, px, false) + 1);
  EXPECT_EQ(r.CellHeight(px, true), r.CellHeight(px, false));
}

INSTANTIATE_TEST_SUITE_P(Points, BoldFixationCross, ::testing::Values(36, 96, 120, 180),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

// The texts the three programs draw, in bold, at the sizes they draw them.
struct ProgramText {
  std::string where;
  std::string text;  // cp932
  int px;
};
void PrintTo(const ProgramText& t, std::ostream* os) { *os << t.where << " at " << t.px << " px"; }

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<ProgramText> ProgramTexts() {
  std::vector<ProgramText> texts;
  // trivan's words, fixation cross and blank at 96 points; sorbek's at 96 points scaled to
  // screens 1024, 1280 and 1920 pixels wide.
  const char* trial_texts[] = {"リンゴ", "ミカン", "ブドウ", "　＋　", "　　＋　　", "　　？　　"};
  for (int points : {96, 120, 180}) {
    for (const char* t : trial_texts) texts.push_back({std::string("trial text ") + t, sj(t), Em(points)});
  }
  // The shared start and end texts and naldor's prompts, at the sizes the programs use.
  const char* shared[] = {"Enterキーを押すと実験が始まります", "　　実験が終了しました", "実験者の指示をお待ち下さい",
                          "読み終わったら Enterキーを押してください", "Enterキーを押してください"};
  for (int points : {28, 32, 36, 42, 54}) {
    for (const char* t : shared) texts.push_back({std::string("shared text ") + t, sj(t), Em(points)});
  }
  // Every line of the example data files: sorbek's words at its trial sizes, naldor's
  // instructions and sentences at 32 points.
  const std::filesystem::path examples = testing_support::ExamplesFolder();
  int n = 0;
  for (const std::string& line : Lines(testing_support::ReadBytes(examples / "sorbek" / "sorbekdata.txt"))) {
    for (int points : {96, 180}) texts.push_back({"sorbekdata.txt line " + std::to_string(++n), line, Em(points)});
  }
  for (const char* file : {"inst.txt", "stim.txt"}) {
    n = 0;
    for (const std::string& line : Lines(testing_support::ReadBytes(examples / "naldor" / file))) {
      texts.push_back({std::string(file) + " line " + std::to_string(++n), line, Em(32)});
    }
  }
  return texts;
}

// A blank of as many characters: an ideographic space for each full-width character, a space for
// each half-width one.
std::string BlankFor(const std::string& cp932) {
  std::string blank;
  for (char32_t cp : DecodeCp932(cp932)) {
    bool half = (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xFF61 && cp <= 0xFF9F);
    blank += half ? " " : "\x81\x40";
  }
  return blank;
}

TEST(BoldProgramTexts, ABlankOfAsManyCharactersWipesEachWithNoInkLeft) {
  const std::vector<ProgramText> texts = ProgramTexts();
  ASSERT_GT(texts.size(), 60u) << "the example files were not found under " << testing_support::ExamplesFolder();
  TextRenderer& r = Renderer();
  for (const ProgramText& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t));
    const std::string blank = BlankFor(t.text);
    ASSERT_EQ(r.TextWidth(blank, t.px, true), r.TextWidth(t.text, t.px, true));
    const int margin = t.px / 2;
    Surface s(r.TextWidth(t.text, t.px, true) + 2 * margin, r.CellHeight(t.px, true) + 2 * margin, clMaroon);
    Rect word = r.Draw(s, margin, margin, t.text, t.px, true, clYellow, clMaroon, s.Bounds());
    ASSERT_TRUE(testing_support::HasColour(s, word, clYellow));
    r.Draw(s, margin, margin, blank, t.px, true, clWhite, clMaroon, s.Bounds());
    const auto left = std::count_if(s.pixels.begin(), s.pixels.end(), [](std::uint32_t p) { return p != clMaroon; });
    EXPECT_EQ(left, 0) << "pixels of the text left after the blank";
  }
}

// Later characters move by the extra pixel of each bold advance before them.
TEST(BoldProgramTexts, EachCharacterStartsOnePixelFurtherThanInRegular) {
  TextRenderer& r = Renderer();
  const int px = Em(96);
  const std::string word = sj("ブドウ");
  for (std::size_t chars = 1; chars <= 3; ++chars) {
    const std::string head = word.substr(0, 2 * chars);
    EXPECT_EQ(r.TextWidth(head, px, true), r.TextWidth(head, px, false) + static_cast<int>(chars));
  }
}

}  // namespace
}  // namespace platform
