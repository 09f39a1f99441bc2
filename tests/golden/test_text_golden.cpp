// Whole texts as FreeType draws them on Linux, compared with stored pictures (tests/golden/*.png:
// the grey coverage of white text on black) pixel by pixel, with an allowable error for the
// antialiased edges. When the rendering is meant to change, rewrite the pictures with
//   STIMULUS_REGEN_GOLDENS=1 ctest --test-dir BUILD_DIR -R TextGolden
// and look at them before committing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text_renderer.h"
#include "tests/support/text_and_pixels.h"

namespace platform {
namespace {

using testing_support::sj;

const std::filesystem::path kGoldenDir = std::filesystem::path(STIMULUS_SOURCE_DIR) / "tests" / "golden";

struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // row after row
};

// --- 8-bit greyscale PNG, one IDAT, filter 0 on every row: what WritePng writes, ReadPng reads.
const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
std::uint32_t GetU32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void WritePng(const std::filesystem::path& path, const Grey& g) {
  std::string raw;
  for (int y = 0; y < g.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(g.pixels.data()) + static_cast<std::size_t>(y) * g.width, g.width);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);
  std::string header;
  PutU32(header, static_cast<std::uint32_t>(g.width));
  PutU32(header, static_cast<std::uint32_t>(g.height));
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, greyscale, deflate, filter 0, no interlace
  std::string png = kPngSignature;
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

bool ReadPng(const std::filesystem::path& path, Grey& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (png.size() < 8 + 25 || png.compare(0, 8, kPngSignature) != 0) return false;
  std::string packed;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = GetU32(png, at);
    if (at + 12 + length > png.size()) return false;
    const std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
    if (type == "IHDR") {
      if (length != 13 || data.substr(8) != std::string("\x08\x00\x00\x00\x00", 5)) return false;
      out.width = static_cast<int>(GetU32(data, 0));
      out.height = static_cast<int>(GetU32(data, 4));
    } else if (type == "IDAT") {
      packed += data;
    }
    at += 12 + length;
  }
  if (out.width <= 0 || out.height <= 0) return false;
  const std::size_t stride = static_cast<std::size_t>(out.width) + 1;
  std::string raw(stride * static_cast<std::size_t>(out.height), '\0');
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return false;
  }
  out.pixels.clear();
  for (int y = 0; y < out.height; ++y) {
    if (raw[y * stride] != '\0') return false;
    out.pixels.insert(out.pixels.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1),
                      raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  return true;
}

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
  Grey actual{s.width, s.height, {}};
  for (std::uint32_t p : s.pixels) actual.pixels.push_back(static_cast<unsigned char>(RedOf(p)));
  const std::filesystem::path golden = kGoldenDir / (std::string(c.name) + ".png");

  if (const char* regen = std::getenv("STIMULUS_REGEN_GOLDENS"); regen && *regen) {
    WritePng(golden, actual);
    GTEST_SKIP() << "rewrote " << golden;
  }
  Grey expected;
  ASSERT_TRUE(ReadPng(golden, expected)) << "cannot read " << golden;
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  int off = 0, worst = 0;
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    const int d = std::abs(static_cast<int>(actual.pixels[i]) - static_cast<int>(expected.pixels[i]));
    worst = std::max(worst, d);
    if (d > kAllowableError && off++ < 5) {
      ADD_FAILURE() << "pixel " << i % actual.width << "," << i / actual.width << " is "
                    << static_cast<int>(actual.pixels[i]) << ", the picture has " << static_cast<int>(expected.pixels[i]);
    }
  }
  if (off > 0) {
    const std::filesystem::path saved = std::filesystem::temp_directory_path() / (std::string(c.name) + "-actual.png");
    WritePng(saved, actual);
    ADD_FAILURE() << off << " pixels differ by more than " << kAllowableError << " (worst " << worst
                  << "); this rendering is saved as " << saved;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextGolden,
                         ::testing::Values(GoldenCase{"start_message_36pt", "Enterキーを押すと実験が始まります", 36},
                                           GoldenCase{"grapes_96pt", "ブドウ", 96},
                                           GoldenCase{"fixation_96pt", "　＋　", 96}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
