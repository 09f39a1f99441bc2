// The random generator's seed and steps.
#include "platform/random.h"

#include <time.h>

namespace platform {
namespace {

std::uint32_t seed = 0;

}  // namespace

void Randomize() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
  seed = static_cast<std::uint32_t>(ns);
}

std::uint32_t Random(std::uint32_t n) {
  seed = seed * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

std::uint32_t RandSeed() { return seed; }

void SetRandSeed(std::uint32_t value) { seed = value; }

}  // namespace platform
