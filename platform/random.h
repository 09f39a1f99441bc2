// The run-time library's random generator: one 32-bit seed per process, a linear congruential
// step per draw. The seed is the generator's whole state: a run records the seed it starts from
// and a later run set to that seed draws the very same numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Chooses a fresh seed (the low 32 bits of the monotonic clock in nanoseconds), makes it the seed
// and returns it; after FixRandomizeSeed, makes that one the seed instead.
std::uint32_t Randomize();
// From now on Randomize takes `seed` rather than a fresh one: every start draws the same numbers
// (a run's order reproduced from the seed its record names); nullopt: fresh seeds again.
void FixRandomizeSeed(std::optional<std::uint32_t> seed);

// Advances seed := seed × 134775813 + 1 (mod 2^32) and returns the high 32 bits of the 64-bit
// product seed × n: a number in 0 … n − 1 (0 for n = 0).
std::uint32_t Random(std::uint32_t n);

// The seed now: the one the next draw steps from.
std::uint32_t RandSeed();
// Makes `seed` the seed: the draws after it are those of any run set to the same seed.
void SetRandSeed(std::uint32_t seed);

}  // namespace platform
