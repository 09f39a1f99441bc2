// The presents handed to X Present whose completions are still to come, oldest first: each one's
// request serial, when it was handed over, and how many of the caller's presents it carries (more
// than one when those came while no pixmap was idle and went out together). The completions are
// told in the order of the presents: a completion is told of the oldest present (the server may
// complete a later present first; one shown means those before it were shown or replaced by then),
// and a present without one for too long is given up on, its completion dropped should it come.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace platform {

class PresentsInFlight {
 public:
  void HandedOver(std::uint32_t serial, TimePoint at, int presents) { flights_.push_back({serial, at, presents}); }

  // The completion of request `serial`: how many of the caller's presents the oldest present in
  // flight carried, now told; none when `serial` is not in flight (given up on, or no present's).
  std::optional<int> Completed(std::uint32_t serial) {
    auto it = flights_.begin();
    while (it != flights_.end() && it->serial != serial) ++it;
    if (it == flights_.end()) return std::nullopt;
    // The serials after the oldest keep their order, one each of the presents that remain.
    for (; it != flights_.begin(); --it) it->serial = std::prev(it)->serial;
    const int presents = flights_.front().presents;
    flights_.pop_front();
    return presents;
  }

  // The presents handed over more than `wait` before `now`, given up on, oldest first: how many of
  // the caller's presents each carried.
  std::vector<int> GiveUp(TimePoint now, SteadyClock::duration wait) {
    std::vector<int> given_up;
    while (!flights_.empty() && now - flights_.front().handed_over > wait) {
      given_up.push_back(flights_.front().presents);
      flights_.pop_front();
    }
    return given_up;
  }

 private:
  struct Flight {
    std::uint32_t serial = 0;
    TimePoint handed_over;
    int presents = 1;
  };
  std::deque<Flight> flights_;
};

}  // namespace platform
