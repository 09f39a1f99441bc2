// tests/support/golden_image.h: the PNG codec (zlib) and the comparison.
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/source_tree.h"

namespace testing_support {

namespace {

// Reduces drawings to 8-bit samples, stores them as PNG files and holds later drawings against the
// stored ones. A surface becomes a Picture through GreyOf or ColourOf, and ExpectMatchesGolden
// then either writes it over the stored file or reads that file back and compares the two.
// WritePng and ReadPng have to agree on one layout: big-endian numbers, greyscale or RGB, and a
// zero filter byte ahead of each row.
const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr unsigned char kGreyscale = 0, kRgb = 2;  // PNG colour types

// PNG numbers have their high byte first: a width of 1024 (0x400) goes out as 00 00 04 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
// The caller makes sure that four bytes follow `at`. The cast to unsigned char matters: a byte of
// 0x80 or more in a signed char would otherwise set all the higher bits of the result.
std::uint32_t GetU32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

// The length counts the data alone, while the CRC covers the type and the data, so the two are
// joined first. An empty chunk such as IEND still takes 12 bytes: length, type and CRC.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

Picture Sampled(const platform::Surface& s, int channels) {
  Picture p{s.width, s.height, channels, {}};
  for (std::uint32_t c : s.pixels) {
    p.samples.push_back(static_cast<unsigned char>(platform::RedOf(c)));
    if (channels == 3) {
      p.samples.push_back(static_cast<unsigned char>(platform::GreenOf(c)));
      p.samples.push_back(static_cast<unsigned char>(platform::BlueOf(c)));
    }
  }
  return p;
}

}  // namespace

Picture GreyOf(const platform::Surface& s) { return Sampled(s, 1); }
Picture ColourOf(const platform::Surface& s) { return Sampled(s, 3); }

void WritePng(const std::filesystem::path& path, const Picture& p) {
  const std::size_t row = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.channels);
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    // The row's filter byte: 0 means the samples follow as they are.
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(p.samples.data()) + static_cast<std::size_t>(y) * row, row);
  }
  // The buffer starts at zlib's upper bound for this input; compress2 then puts the real length
  // into packed_size, and the string is cut to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);
  std::string header;
  PutU32(header, static_cast<std::uint32_t>(p.width));
  PutU32(header, static_cast<std::uint32_t>(p.height));
  header += '\x08';  // 8 bits a sample
  header += static_cast<char>(p.channels == 3 ? kRgb : kGreyscale);
  header += std::string("\x00\x00\x00", 3);  // deflate, filter 0, no interlace
  std::string png = kPngSignature;
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

bool ReadPng(const std::filesystem::path& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 33 bytes are the signature (8) and a whole IHDR chunk (12 + 13). A file that could not be
  // opened gives an empty string and is refused here too.
  if (png.size() < 8 + 25 || png.compare(0, 8, kPngSignature) != 0) return false;
  std::string packed;
  out = Picture{};
  // Each turn steps over one chunk, 12 bytes plus its data; the length is checked against the
  // file's size before the data is taken.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = GetU32(png, at);
    if (at + 12 + length > png.size()) return false;
    const std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
    if (type == "IHDR") {
      // The length is tested first because the tests after it index into the 13 bytes.
      if (length != 13 || data[8] != '\x08' || data.substr(10) != std::string("\x00\x00\x00", 3)) return false;
      const auto colour_type = static_cast<unsigned char>(data[9]);
      if (colour_type != kGreyscale && colour_type != kRgb) return false;
      out.width = static_cast<int>(GetU32(data, 0));
      out.height = static_cast<int>(GetU32(data, 4));
      out.channels = colour_type == kRgb ? 3 : 1;
    } else if (type == "IDAT") {
      // The data of successive IDAT chunks forms one zlib stream, so it is joined before it is
      // unpacked.
      packed += data;
    }
    at += 12 + length;
  }
  // The size is still 0 when no IHDR was met, and a size too large for int has turned negative;
  // both end here, before the buffer is sized.
  if (out.width <= 0 || out.height <= 0) return false;
  const std::size_t row = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.channels);
  const std::size_t stride = row + 1;
  std::string raw(stride * static_cast<std::size_t>(out.height), '\0');
  uLongf raw_size = static_cast<uLongf>(raw.size());
  // The unpacked size is known in advance: 4 x 2 RGB pixels give rows of 12 + 1 bytes, 26 in all.
  // Longer data makes uncompress fail, shorter data fails the size comparison.
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return false;
  }
  for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y) {
    if (raw[y * stride] != '\0') return false;
    out.samples.insert(out.samples.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1),
                       raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  return true;
}

std::filesystem::path GoldenFolder() { return SourceTree() / "tests" / "golden"; }

// The ASSERT and skip macros return from this function, not from the test that called it.
void ExpectMatchesGolden(const std::string& name, const Picture& actual, int allowable_error) {
  const std::filesystem::path golden = GoldenFolder() / (name + ".png");
  // A variable that is set but empty counts as not set.
  if (const char* regen = std::getenv("STIMULUS_REGEN_GOLDENS"); regen && *regen) {
    WritePng(golden, actual);
    GTEST_SKIP() << "rewrote " << golden;
  }
  Picture expected;
  ASSERT_TRUE(ReadPng(golden, expected)) << "cannot read " << golden;
  // Channels and size must agree before the loop, which uses one index for both sample arrays.
  ASSERT_EQ(actual.channels, expected.channels) << golden;
  ASSERT_EQ(actual.width, expected.width) << golden;
  ASSERT_EQ(actual.height, expected.height) << golden;
  const int channels = actual.channels;
  int off = 0, worst = 0;
  for (std::size_t i = 0; i < actual.samples.size(); ++i) {
    const int d = std::abs(static_cast<int>(actual.samples[i]) - static_cast<int>(expected.samples[i]));
    worst = std::max(worst, d);
    // off++ runs just for samples beyond the limit, so it counts them all while the first five are
    // reported one by one.
    if (d > allowable_error && off++ < 5) {
      // In an RGB picture 10 pixels wide, sample 37 belongs to pixel 12, which is at 2,1, and 37 %
      // 3 = 1 makes it the G channel.
      const std::size_t pixel = i / static_cast<std::size_t>(channels);
      ADD_FAILURE() << "pixel " << pixel % static_cast<std::size_t>(actual.width) << ","
                    << pixel / static_cast<std::size_t>(actual.width)
                    << (channels == 3 ? std::string(" channel ") + "RGB"[i % 3] : std::string()) << " is "
                    << static_cast<int>(actual.samples[i]) << ", the picture has " << static_cast<int>(expected.samples[i]);
    }
  }
  if (off > 0) {
    const std::filesystem::path saved = std::filesystem::temp_directory_path() / (name + "-actual.png");
    WritePng(saved, actual);
    ADD_FAILURE() << off << " samples differ by more than " << allowable_error << " (worst " << worst
                  << "); this drawing is saved as " << saved;
  }
}

}  // namespace testing_support
