// The X11 presents in flight: each completion told of the oldest present with how many of the
// caller's presents it carried, whatever order the server completes them in, and a present given
// up on after its wait, its late completion dropped.
#include "platform/linux/x11/presents_in_flight.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono;
using platform::PresentsInFlight;
using platform::TimePoint;

TimePoint Ms(int ms) { return TimePoint(milliseconds(ms)); }
constexpr auto kWait = milliseconds(200);

TEST(PresentsInFlight, CompletionsAreToldInTheOrderOfThePresents) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> completed;       // the serials, as the server completes them
    std::vector<std::optional<int>> told;       // what each completion tells
  } cases[] = {
      {"in order", {1, 2, 3}, {2, 1, 3}},
      {"a later present first", {2, 1, 3}, {2, 1, 3}},
      {"the last first", {3, 2, 1}, {2, 1, 3}},
      {"no present's serial, then the rest", {9, 1, 2, 3}, {std::nullopt, 2, 1, 3}},
      {"one completion twice", {1, 1, 2, 3}, {2, std::nullopt, 1, 3}},
  };
  for (const auto& c : cases) {
    PresentsInFlight flights;
    flights.HandedOver(1, Ms(0), 2);  // two of the caller's presents that went out together
    flights.HandedOver(2, Ms(16), 1);
    flights.HandedOver(3, Ms(33), 3);
    std::vector<std::optional<int>> told;
    for (const std::uint32_t serial : c.completed) told.push_back(flights.Completed(serial));
    EXPECT_EQ(told, c.told) << c.what;
  }
}

TEST(PresentsInFlight, APresentWithoutACompletionIsGivenUpAfterItsWaitAndItsLateCompletionDropped) {
  PresentsInFlight flights;
  flights.HandedOver(1, Ms(0), 2);
  flights.HandedOver(2, Ms(150), 1);
  EXPECT_TRUE(flights.GiveUp(Ms(200), kWait).empty()) << "not past its wait";
  EXPECT_EQ(flights.GiveUp(Ms(201), kWait), std::vector<int>{2});
  EXPECT_EQ(flights.Completed(1), std::nullopt) << "the given-up present's completion, come late";
  EXPECT_EQ(flights.Completed(2), 1);
  flights.HandedOver(3, Ms(400), 1);
  flights.HandedOver(4, Ms(410), 4);
  EXPECT_EQ(flights.GiveUp(Ms(700), kWait), (std::vector<int>{1, 4})) << "both past, oldest first";
  EXPECT_EQ(flights.Completed(4), std::nullopt);
}

}  // namespace
