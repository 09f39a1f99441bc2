// Stored pictures of the golden tests (tests/golden/*.png): drawings compared sample by sample with
// an allowable error, for what rasteriser versions round differently (antialiased edges). When a
// drawing is meant to change, rewrite its picture with
//   STIMULUS_REGEN_GOLDENS=1 ctest --test-dir BUILD_DIR -R Golden
// and look at it before committing. The pictures are PNG files (zlib): Linux builds only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace testing_support {

// Samples row after row, `channels` to a pixel: 1 (grey) or 3 (red, green, blue).
struct Picture {
  int width = 0, height = 0, channels = 1;
  std::vector<unsigned char> samples;
};

// The red channel of each pixel: the grey coverage of white drawn on black.
Picture GreyOf(const platform::Surface& s);
// Each pixel's colour.
Picture ColourOf(const platform::Surface& s);

// 8-bit greyscale or RGB PNG, one IDAT, filter 0 on every row: what WritePng writes, ReadPng reads
// (false for anything else).
void WritePng(const std::filesystem::path& path, const Picture& picture);
bool ReadPng(const std::filesystem::path& path, Picture& picture);

// The folder of the stored pictures in the source tree.
std::filesystem::path GoldenFolder();

// Fails the running test unless `actual` has the size of tests/golden/NAME.png and each sample is
// within `allowable_error` (of 255) of the stored one; a failing drawing is saved in the temporary
// folder for a look. With STIMULUS_REGEN_GOLDENS set, rewrites the stored picture instead and
// skips the test.
void ExpectMatchesGolden(const std::string& name, const Picture& actual, int allowable_error);

}  // namespace testing_support
