// Key times stamped by the X server (milliseconds of the monotonic clock, 32 bits) brought onto the
// loop's clock: across the 32-bit wrap, and refused when they cannot be this machine's clock.
#include "platform/linux/x11/server_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using platform::FromServerTime;
using platform::TimePoint;

TEST(ServerTime, KeyTimesOnTheLoopsClock) {
  const struct {
    const char* what;
    long long now_us;      // the loop's clock when the key is taken
    std::uint32_t stamp;   // the server's stamp
    long long expect_us;   // -1: refused
  } cases[] = {
      {"taken 3 ms after", 10'000'250, 9'997, 9'997'500},
      {"in the millisecond it is taken", 10'000'250, 10'000, 10'000'250},  // never later than now
      {"across the 32-bit wrap", (1LL << 32) * 1000 + 2'000, 0xFFFFFFFFu, (1LL << 32) * 1000 - 500},
      {"ten seconds old", 50'000'000, 40'000, 40'000'500},
      {"older than ten seconds", 50'000'000, 39'999, -1},
      {"ahead of the loop's clock (another machine)", 50'000'000, 50'001, -1},
  };
  for (const auto& c : cases) {
    const auto got = FromServerTime(c.stamp, TimePoint(microseconds(c.now_us)));
    if (c.expect_us < 0) {
      EXPECT_FALSE(got.has_value()) << c.what;
    } else {
      ASSERT_TRUE(got.has_value()) << c.what;
      EXPECT_EQ(duration_cast<microseconds>(got->time_since_epoch()).count(), c.expect_us) << c.what;
    }
  }
}

}  // namespace
