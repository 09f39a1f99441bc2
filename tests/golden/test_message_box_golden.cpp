// The error box as it is drawn on Linux (FreeType text), compared with stored pictures
// (tests/golden/message_box_*.png, in colour): caption bar and caption, stop sign, message lines,
// OK button, each where and as large as it is drawn. tests/support/golden_image.h says how to
// rewrite the pictures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/message_box.h"
#include "platform/text_renderer.h"
#include "tests/support/golden_image.h"
#include "tests/support/text_and_pixels.h"

namespace platform {
namespace {

using testing_support::sj;

struct BoxCase {
  const char* name;  // the picture tests/golden/NAME.png
  int pixels_per_inch;
  const char* caption;
  const char* message_utf8;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxGolden : public ::testing::TestWithParam<BoxCase> {};

// As for the texts: antialiased edges may round differently (of 255, each colour channel); the
// flat parts are drawn exactly.
constexpr int kAllowableError = 24;

TEST_P(MessageBoxGolden, MatchesTheStoredPicture) {
  static TextRenderer renderer;
  const BoxCase& c = GetParam();
  const MessageBoxImage box = DrawMessageBox(renderer, c.pixels_per_inch, c.caption, sj(c.message_utf8));
  testing_support::ExpectMatchesGolden(c.name, testing_support::ColourOf(box.pixels), kAllowableError);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxGolden,
    ::testing::Values(BoxCase{"message_box_96dpi", 96, "sorbek", "ファイルが見つかりません."},
                      BoxCase{"message_box_two_lines_144dpi", 144, "naldor",
                              "stim.txt の 9 行目: 刺激の数が 0 です。\n1 から 100 までにしてください."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
