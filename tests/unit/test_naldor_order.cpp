// The platform's random generator and naldor's presentation order drawn from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "naldor/naldora.h"
#include "platform/random.h"

namespace {

using naldor::make_presentation_order;
using naldor::PresentationOrder;
using platform::RandSeed;
using platform::SetRandSeed;

// One draw from a given seed: the range n, the result, and the seed left behind for the next draw.
struct DrawCase {
  std::uint32_t seed, n;
  std::uint32_t next_seed, result;
};

// next = seed × 134775813 + 1 mod 2^32; result = next × n div 2^32.
TEST(Random, StepsTheSeedAndScalesByTheHighWord) {
  // The last two rows are the smallest ranges: n = 1 can give only 0, and n = 0 gives 0 as well,
  // yet both still step the seed.
  const DrawCase cases[] = {
      {0, 100, 1, 0},                    // 1 × 100 < 2^32
      {1, 10, 134775814, 0},             // 1347758140 < 2^32
      {12345, 1000, 1655067934, 385},    // 1663807411486 − 387 × 2^32; 1655067934000 div 2^32
      {0x80000000u, 7, 0x80000001u, 3},  // odd multiplier: the top bit stays; 7 × (2^31 + 1) div 2^32
      {0xFFFFFFFFu, 0xFFFFFFFFu, 4160191484u, 4160191483u},  // −134775813 + 1; (2^32 − 1) × x div 2^32 = x − 1
      {42, 1, 1365616851, 0},
      {7, 0, 943430692, 0},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", n " + std::to_string(c.n));
    SetRandSeed(c.seed);
    EXPECT_EQ(platform::Random(c.n), c.result);
    EXPECT_EQ(RandSeed(), c.next_seed);
  }
}

TEST(Random, ASeriesFromSeedZero) {
  SetRandSeed(0);
  // Each draw starts from the seed the one before left. The second, for example, is 134775814 ×
  // 100 = 13477581400, which holds 2^32 three times.
  const std::uint32_t expected[] = {0, 3, 86, 20, 27};  // seeds 1, 134775814, 3698175007, 870078620, 1172187917
  for (std::uint32_t r : expected) EXPECT_EQ(platform::Random(100), r);
  EXPECT_EQ(RandSeed(), 1172187917u);
}

// Filling with a value outside 1 to 100, such as 0xEE (238), lets a test tell untouched entries
// from written ones.
PresentationOrder Filled(std::uint8_t value) {
  PresentationOrder order;
  order.fill(value);
  return order;
}

// The expected order lists entries 1 to n only, without entry 0.
struct OrderCase {
  std::uint32_t seed;
  int n;
  std::vector<std::uint8_t> order;
  std::uint32_t seed_after;  // tells how many draws were made
};

// Worked by hand from the generator: for seed 0 and n = 5 the draws give 1, 1, 5, 2, 2, 4, 2, 1,
// 2, 3 — ten draws, every repeat drawn again.
TEST(PresentationOrder, RejectsNumbersAlreadyUsed) {
  const OrderCase cases[] = {
      {0, 5, {1, 5, 2, 4, 3}, 1828254910u},
      {2024, 5, {3, 2, 1, 4, 5}, 3670390118u},
      {7, 3, {1, 3, 2}, 2726856351u},
      {0, 1, {1}, 1u},  // one draw
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", n " + std::to_string(c.n));
    // Set afresh for each case, since the draws of the case before have moved the seed on. Each
    // number is Random(n) + 1, and because repeats are drawn again, the draws can outnumber n; the
    // final seed catches one too many or too few.
    SetRandSeed(c.seed);
    PresentationOrder order = Filled(0xEE);
    make_presentation_order(order, c.n);
    EXPECT_EQ(std::vector<std::uint8_t>(order.begin() + 1, order.begin() + 1 + c.n), c.order);
    EXPECT_EQ(RandSeed(), c.seed_after);
    // Numbers are stored from index 1: entry 0 and the entries after n must stay as they were.
    EXPECT_EQ(order[0], 0xEE);
    EXPECT_TRUE(std::all_of(order.begin() + 1 + c.n, order.end(), [](std::uint8_t e) { return e == 0xEE; }));
  }
}

TEST(PresentationOrder, NothingForZero) {
  SetRandSeed(99);
  PresentationOrder order = Filled(0xEE);
  make_presentation_order(order, 0);
  EXPECT_EQ(order, Filled(0xEE));
  // An unchanged seed means that not even one draw was made.
  EXPECT_EQ(RandSeed(), 99u);
}

std::vector<std::uint8_t> OrderOf100() {
  // Starts zeroed, so an entry left unwritten would show as 0. The caller sets the seed
  // beforehand.
  PresentationOrder order{};
  make_presentation_order(order, 100);
  return std::vector<std::uint8_t>(order.begin() + 1, order.end());
}

TEST(PresentationOrder, HundredIsAPermutation) {
  for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    SetRandSeed(seed);
    std::vector<std::uint8_t> order = OrderOf100();
    std::sort(order.begin(), order.end());
    std::vector<std::uint8_t> all(100);
    std::iota(all.begin(), all.end(), std::uint8_t{1});
    // Sorted, the order must equal 1 to 100, which rules out both repeats and gaps.
    EXPECT_EQ(order, all) << "seed " << seed;
  }
}

TEST(PresentationOrder, EachStartUpGivesAFreshOrder) {
  const std::uint32_t first_seed = platform::Randomize();
  EXPECT_EQ(RandSeed(), first_seed);
  const std::vector<std::uint8_t> first = OrderOf100();
  // Randomize returns the seed it has set; two calls in quick succession must still give different
  // ones.
  EXPECT_NE(platform::Randomize(), first_seed);
  EXPECT_NE(OrderOf100(), first);
}

// The seed a run records is all it takes to draw that run's order again.
TEST(PresentationOrder, ARecordedSeedRepeatsTheOrder) {
  const std::uint32_t recorded = platform::Randomize();
  const std::vector<std::uint8_t> first = OrderOf100();
  // Moves the generator to another seed, so the match below can come only from setting the
  // recorded one. Nothing may be drawn between setting it and making the order.
  platform::Randomize();
  SetRandSeed(recorded);
  EXPECT_EQ(OrderOf100(), first);
}

}  // namespace
