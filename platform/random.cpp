// The random generator's seed and steps.
#include "platform/random.h"

#include <chrono>

namespace platform {
namespace {

std::uint32_t seed = 0;

}  // namespace

std::uint32_t Randomize() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  seed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  return seed;
}

std::uint32_t Random(std::uint32_t n) {
  seed = seed * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

std::uint32_t RandSeed() { return seed; }

void SetRandSeed(std::uint32_t value) { seed = value; }

}  // namespace platform
