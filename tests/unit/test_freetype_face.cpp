// The text face on Linux: fontconfig resolves "ＭＳ ゴシック" to IPAGothic, whose cell and advances
// FreeType gives exactly; a system without a Japanese font gets a message naming the package to
// install.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/text_renderer.h"
#include "tests/support/system.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace platform {
namespace {

using testing_support::sj;

TextRenderer& Shared() {
  static TextRenderer renderer;
  return renderer;
}

TEST(TextRendererFont, ResolvesTheFaceToIpaGothic) {
  std::filesystem::path file = std::filesystem::canonical(Shared().FaceDescription());
  EXPECT_EQ(file.filename(), "ipag.ttf") << Shared().FaceDescription();
}

// How many times the font file is mapped into this process.
int MappingsOf(const std::filesystem::path& file) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= file.string().size() && line.compare(line.size() - file.string().size(), std::string::npos, file.string()) == 0) ++count;
  }
  return count;
}

TEST(TextRendererFont, FacesOpenTogetherShareOneMappingOfTheFontFile) {
  // The programs' text and the error box's each have a face: the several MB of the font file,
  // locked in memory, are mapped once, and the mapping goes with the last face.
  const std::filesystem::path file = std::filesystem::canonical(Shared().FaceDescription());
  Shared().TextWidth(sj("あ"), 16, false);
  const int before = MappingsOf(file);
  ASSERT_GE(before, 1);
  {
    TextRenderer box_face;
    EXPECT_EQ(box_face.TextWidth(sj("あ"), 16, false), Shared().TextWidth(sj("あ"), 16, false));
    EXPECT_EQ(MappingsOf(file), before);
  }
  EXPECT_EQ(MappingsOf(file), before);
}

TEST(TextRendererFont, WithoutAJapaneseFontTheErrorNamesThePackage) {
  // A font configuration that knows no fonts at all.
  const testing_support::PrivateFolder folder("text_renderer_nofonts_");
  const std::filesystem::path& dir = folder.Path();
  std::filesystem::create_directories(dir / "fonts");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir / "fonts").string()
                                    << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>";
  const char* saved = std::getenv("FONTCONFIG_FILE");
  const std::string saved_value = saved ? saved : "";
  testing_support::SetEnvironment("FONTCONFIG_FILE", (dir / "fonts.conf").string().c_str());
  std::string message;
  try {
    TextRenderer renderer;
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  testing_support::SetEnvironment("FONTCONFIG_FILE", saved ? saved_value.c_str() : nullptr);
  EXPECT_NE(message.find("fonts-ipafont-gothic"), std::string::npos) << message;
}

// IPAGothic: the cell is one em tall, full-width characters advance one em and half-width ones
// half an em (rounded up by the hinting).
struct MetricsCase {
  int px;
  int cell;
  int full_width;
  int half_width;
};
void PrintTo(const MetricsCase& c, std::ostream* os) { *os << c.px << " px"; }

class IpaGothicMetrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(IpaGothicMetrics, CellAndAdvances) {
  const MetricsCase& c = GetParam();
  EXPECT_EQ(Shared().CellHeight(c.px, false), c.cell);
  EXPECT_EQ(Shared().TextWidth(sj("実"), c.px, false), c.full_width);
  EXPECT_EQ(Shared().TextWidth(sj("E"), c.px, false), c.half_width);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IpaGothicMetrics,
                         ::testing::Values(MetricsCase{12, 12, 12, 6}, MetricsCase{43, 43, 43, 22},
                                           MetricsCase{96, 96, 96, 48}, MetricsCase{128, 128, 128, 64}));

}  // namespace
}  // namespace platform
