// Pixel memory on Linux: a screen-sized image starts on a 2 MB boundary, in huge pages where the
// kernel offers them, and its mapping goes with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "platform/surface.h"

namespace platform {
namespace {

struct Mapping {
  std::uintptr_t start = 0, end = 0;
  long huge_kb = 0;
};

// The mapping of this process that holds `address`, with its AnonHugePages.
std::optional<Mapping> MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::optional<Mapping> found;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long start = 0, end = 0;  // a mapping's first line: "start-end perms ..."
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
      if (found) break;
      if (start <= at && at < end) found = Mapping{start, end, 0};
      continue;
    }
    if (found && line.rfind("AnonHugePages:", 0) == 0) found->huge_kb = std::stol(line.substr(14));
  }
  return found;
}

bool KernelOffersHugePages() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(enabled, text);
  return !text.empty() && text.find("[never]") == std::string::npos;
}

TEST(PixelMemory, AScreenSizedImageIsInHugePagesAndItsMappingGoesWithIt) {
  std::uintptr_t start = 0;
  {
    const Surface screen(1920, 1080, clWhite);
    start = reinterpret_cast<std::uintptr_t>(screen.pixels.data());
    EXPECT_EQ(start % (std::uintptr_t{2} << 20), 0u);
    const auto mapping = MappingOf(screen.pixels.data());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->start, start) << "the image's own mapping";
    // Whole pages up to its end, nothing of a neighbour's (the 2 MB part and the tail may show as two).
    const std::size_t bytes = 1920u * 1080u * 4u;
    auto last = MappingOf(reinterpret_cast<const char*>(screen.pixels.data()) + bytes - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, start + (bytes + 4095) / 4096 * 4096);
    if (KernelOffersHugePages()) {
      EXPECT_EQ(mapping->huge_kb, static_cast<long>(bytes >> 21) * 2048) << "each whole 2 MB of the image a huge page";
    }
    EXPECT_EQ(screen.At(0, 0), clWhite);
    EXPECT_EQ(screen.At(1919, 1079), clWhite);

    Surface copy = screen;  // copies and moves keep working with their own memory
    copy.Fill(Rect{0, 0, 1, 1}, clMaroon);
    const Surface moved = std::move(copy);
    EXPECT_EQ(moved.At(0, 0), clMaroon);
    EXPECT_EQ(screen.At(0, 0), clWhite);
  }
  const auto after = MappingOf(reinterpret_cast<const void*>(start));
  EXPECT_FALSE(after && after->start == start) << "the image's mapping is given back";
}

}  // namespace
}  // namespace platform
