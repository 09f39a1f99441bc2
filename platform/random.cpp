// The random generator's seed and steps.
#include "platform/random.h"

#include <chrono>
#include <optional>

namespace platform {
namespace {

// Keeps one process-wide 32-bit state that each draw steps forward, and an optional pinned value
// that Randomize takes instead of the clock.
std::uint32_t seed = 0;
std::optional<std::uint32_t> fixed_seed;

}  // namespace

std::uint32_t Randomize() {
  if (fixed_seed) return seed = *fixed_seed;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  seed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  return seed;
}

std::uint32_t Random(std::uint32_t n) {
  seed = seed * 134775813u + 1u;
  // Widening to 64 bits keeps the product's high half: seed 0x80000000 with n = 10 gives 5.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

std::uint32_t RandSeed() { return seed; }

// The current seed stays as it is until the next Randomize.
void FixRandomizeSeed(std::optional<std::uint32_t> value) { fixed_seed = value; }

void SetRandSeed(std::uint32_t value) { seed = value; }

}  // namespace platform
