// The X server stamps each input event with its own time: milliseconds of CLOCK_MONOTONIC, cut to
// 32 bits (they wrap every 49.7 days). On the same machine that is the clock the loop keeps its
// deadlines by (the steady clock), so a key's time maps onto it exactly to the millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace platform {

// An event older than this was not stamped by this machine's clock (a server on another machine)
// or waited unusually long: the key is then timed when the program takes it.
inline constexpr std::chrono::milliseconds kLongestServerTimeAge{10000};

// The event's time on the steady clock, `now` being the time it is taken: the middle of the
// server's millisecond (never later than now); nullopt when the stamp cannot be this clock's.
inline std::optional<TimePoint> FromServerTime(std::uint32_t server_ms, TimePoint now) {
  using std::chrono::milliseconds;
  const auto now_ms = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::uint32_t age = static_cast<std::uint32_t>(now_ms) - server_ms;  // modulo 2^32
  if (age > static_cast<std::uint32_t>(kLongestServerTimeAge.count())) return std::nullopt;
  const TimePoint at = TimePoint(milliseconds(now_ms - static_cast<long long>(age))) + std::chrono::microseconds(500);
  return at < now ? at : now;
}

}  // namespace platform
