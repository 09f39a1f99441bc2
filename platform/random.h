// The run-time library's random generator: one 32-bit seed per process, a linear congruential
// step per draw.
#pragma once

#include <cstdint>

namespace platform {

// Seeds the generator from the low 32 bits of the monotonic clock in nanoseconds.
void Randomize();

// Advances seed := seed × 134775813 + 1 (mod 2^32) and returns the high 32 bits of the 64-bit
// product seed × n: a number in 0 … n − 1 (0 for n = 0).
std::uint32_t Random(std::uint32_t n);

std::uint32_t RandSeed();
void SetRandSeed(std::uint32_t seed);

}  // namespace platform
