// Whole texts as FreeType draws them on Linux, compared with stored pictures (tests/golden/*.png:
// the grey coverage of white text on black) with an allowable error for the antialiased edges;
// tests/support/golden_image.h says how to rewrite the pictures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text_renderer.h"
#include "tests/support/golden_image.h"
#include "tests/support/text_and_pixels.h"

namespace platform {
namespace {

using testing_support::sj;

struct GoldenCase {
  const char* name;  // the picture tests/golden/NAME.png
  const char* utf8;
  int points;  // at 96 pixels per inch; bold, as the programs draw every text
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class TextGolden : public ::testing::TestWithParam<GoldenCase> {};

// Each pixel may differ from the stored one by this much (of 255): rasteriser versions round
// antialiased edges a little differently. The picture's size must match exactly.
constexpr int kAllowableError = 24;

TEST_P(TextGolden, MatchesTheStoredPicture) {
  static TextRenderer renderer;
  const GoldenCase& c = GetParam();
  const int px = (c.points * 96 + 36) / 72;
  const std::string text = sj(c.utf8);
  Surface s(renderer.TextWidth(text, px, true), renderer.CellHeight(px, true));
  renderer.Draw(s, 0, 0, text, px, true, clWhite, clBlack, s.Bounds());
  testing_support::ExpectMatchesGolden(c.name, testing_support::GreyOf(s), kAllowableError);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextGolden,
                         ::testing::Values(GoldenCase{"start_message_36pt", "Enterキーを押すと実験が始まります", 36},
                                           GoldenCase{"grapes_96pt", "ブドウ", 96},
                                           GoldenCase{"fixation_96pt", "　＋　", 96}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
