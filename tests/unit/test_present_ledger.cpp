// The ledger of presents: the refresh each goes on, the order turns are told in, what a report
// tells of each, and what a later present replaced on its refresh.
#include "platform/present_ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;
using platform::Frame;
using platform::PresentLedger;
using platform::PresentReport;
using platform::SessionMark;
using platform::SessionTurn;
using platform::StepPlan;
using platform::TimePoint;

constexpr long long kPeriodNs = 16'666'667;

TimePoint At(long long ns) { return TimePoint(nanoseconds(ns)); }
Frame Refresh(std::uint64_t count) { return Frame{count, At(static_cast<long long>(count) * kPeriodNs)}; }

SessionTurn Marked(const std::string& event) {
  SessionTurn turn;
  turn.marks.emplace_back(event);
  return turn;
}

PresentReport ShownOn(std::uint64_t count) {
  PresentReport report;
  report.refresh = Refresh(count);
  report.mode = "copy";
  return report;
}

// A timer step planned for refresh `count`, `frames` after the step before.
StepPlan Step(std::uint64_t count, std::optional<std::uint64_t> frames) {
  const TimePoint at = Refresh(count).time;
  return StepPlan{at, at, at, Refresh(count), frames};
}

std::vector<std::string> Events(const std::vector<SessionTurn>& turns) {
  std::vector<std::string> events;
  for (const SessionTurn& t : turns) events.push_back(t.marks.empty() ? "?" : t.marks.front().event);
  return events;
}

// Never a refresh before the last present's: presents reach the screen in their order, so one
// asked for an earlier refresh goes on the last one's; none wanted (no refresh known) stays none.
TEST(PresentLedger, APresentNeverGoesOnARefreshBeforeTheLastOnes) {
  const struct {
    std::optional<std::uint64_t> wanted;
    std::optional<std::uint64_t> target;
  } presents[] = {{5, 5}, {3, 5}, {5, 5}, {std::nullopt, std::nullopt}, {4, 5}, {7, 7}, {6, 7}};
  PresentLedger ledger;
  for (const auto& p : presents) {
    const auto target = ledger.Target(p.wanted ? std::optional(Refresh(*p.wanted)) : std::nullopt);
    ASSERT_EQ(target.has_value(), p.target.has_value());
    if (target) {
      EXPECT_EQ(target->count, *p.target) << "wanted " << *p.wanted;
      EXPECT_EQ(target->time, Refresh(*p.target).time) << "the target's own refresh time";
    }
  }
}

// Two presents for one refresh: the first is told only once the second's report says whether it
// replaced the first there (shown_alone), and the tally counts it; one on a later refresh, or one
// whose report never came, leaves the first alone or not known.
TEST(PresentLedger, WhatALaterPresentReplacedOnItsRefreshIsToldWithIt) {
  const struct {
    const char* what;
    std::optional<std::uint64_t> second_shown;  // none: the backend gave up on it
    std::optional<bool> first_alone;
    std::size_t replaced;
  } cases[] = {
      {"the second on the same refresh", 10, false, 1},
      {"the second a refresh later", 11, true, 0},
      {"no report of the second", std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PresentLedger ledger;
    ledger.Add(Marked("word"), ledger.Target(Refresh(10)), std::nullopt, true, At(0), std::nullopt);
    ledger.Add(Marked("blank"), ledger.Target(Refresh(9)), std::nullopt, true, At(0), std::nullopt);
    ledger.Shown(ShownOn(10), 10);
    EXPECT_TRUE(ledger.TakeReady().empty()) << "the first waits for the second's report";
    if (c.second_shown) {
      ledger.Shown(ShownOn(*c.second_shown), *c.second_shown);
    } else {
      PresentReport given_up;
      given_up.given_up = At(200'000'000);
      given_up.mode = "unreported";
      ledger.Shown(given_up, std::nullopt);
    }
    const auto told = ledger.TakeReady();
    ASSERT_EQ(Events(told), (std::vector<std::string>{"word", "blank"}));
    EXPECT_EQ(told[0].shown_alone, c.first_alone);
    EXPECT_EQ(told[0].frame, 10u);
    EXPECT_EQ(told[0].planned, Refresh(10).time);
    EXPECT_EQ(told[1].planned, Refresh(10).time) << "planned for the refresh it went on";
    EXPECT_EQ(told[1].shown_alone, c.second_shown ? std::optional(true) : std::nullopt);
    const std::string summary = ledger.Tally().Summary();
    EXPECT_EQ(summary.find("never on screen on their own") != std::string::npos, c.replaced > 0) << summary;
  }
}

// Turns are told in their order: one with nothing presented (a key the program ignored) waits
// behind a present still to be reported, one ahead of all presents is told at once; at the end
// everything is told as it is.
TEST(PresentLedger, TurnsAreToldInTheirOrderOnceReported) {
  PresentLedger ledger;
  SessionTurn key;
  key.key = 13;
  ledger.Add(key, std::nullopt, std::nullopt, false, At(0), std::nullopt);
  EXPECT_EQ(ledger.TakeReady().size(), 1u) << "nothing ahead of it";
  ledger.Add(Marked("cross"), ledger.Target(Refresh(20)), std::nullopt, true, At(0), std::nullopt);
  ledger.Add(key, std::nullopt, std::nullopt, false, At(0), std::nullopt);
  ledger.Add(SessionTurn{}, std::nullopt, std::nullopt, false, At(0), std::nullopt);  // nothing to tell: dropped
  EXPECT_TRUE(ledger.TakeReady().empty());
  ledger.Shown(ShownOn(20), 20);
  EXPECT_EQ(Events(ledger.TakeReady()), (std::vector<std::string>{"cross", "?"}));
  ledger.Add(Marked("word"), ledger.Target(Refresh(30)), std::nullopt, true, At(0), std::nullopt);
  ledger.Finish();
  const auto told = ledger.TakeReady();
  ASSERT_EQ(Events(told), (std::vector<std::string>{"word"}));
  EXPECT_FALSE(told[0].frame) << "its report never came";
}

// Timer steps on the refresh: each report says how many refreshes the step before was on screen
// (0 when this one replaced it on its refresh), how late this one came, and the tally counts the
// steps shown shorter or planned off their duration.
TEST(PresentLedger, EachStepsRefreshesAsPlannedAndAsShown) {
  const struct {
    const char* what;
    std::uint64_t planned_at;  // the refresh planned for it
    std::uint64_t frames;      // planned after the step before (at refresh 100)
    std::uint64_t shown_on;
    long long deadline_ns;     // its deadline, 0 from the step before's
    std::uint64_t frames_shown;
    std::uint64_t frames_late;
    const char* summary_has;   // nullptr: no remark past the late count
  } cases[] = {
      {"on its refresh", 103, 3, 103, 3 * kPeriodNs, 3, 0, nullptr},
      {"a refresh late", 103, 3, 104, 3 * kPeriodNs, 4, 1, "for more 1"},
      {"on the same refresh as the step before", 100, 0, 100, 10'000'000, 0, 0,
       "steps planned a refresh longer or shorter than their duration to stay on the timeline 1"},
      {"a 1.5-refresh interval planned for 2", 102, 2, 102, 25'000'000, 2, 0, nullptr},
      {"a 3-refresh interval planned for 4", 104, 4, 104, 3 * kPeriodNs, 4, 0,
       "steps planned a refresh longer or shorter than their duration to stay on the timeline 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PresentLedger ledger;
    const auto period = std::optional(platform::FrameDuration(kPeriodNs));
    const StepPlan first = Step(100, std::nullopt);
    ledger.Add(Marked("blank"), ledger.Target(first.frame), first, true, first.deadline, period);
    StepPlan second = Step(c.planned_at, c.frames);
    second.deadline = first.deadline + nanoseconds(c.deadline_ns);
    second.counts_from = second.deadline;
    ledger.Add(Marked("cross"), ledger.Target(second.frame), second, true, second.deadline, period);
    const auto step1 = ledger.Shown(ShownOn(100), 100);
    ASSERT_TRUE(step1);
    EXPECT_EQ(step1->planned, 100u);
    const auto step2 = ledger.Shown(ShownOn(c.shown_on), c.shown_on);
    ASSERT_TRUE(step2);
    EXPECT_EQ(step2->planned, c.planned_at);
    EXPECT_EQ(step2->shown, c.shown_on);
    const auto told = ledger.TakeReady();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].frames_planned, c.frames);
    EXPECT_EQ(told[1].frames_shown, c.frames_shown);
    EXPECT_EQ(told[1].frames_late, c.frames_late);
    EXPECT_EQ(told[0].shown_alone, c.shown_on > 100);
    const std::string summary = ledger.Tally().Summary();
    if (c.summary_has) {
      EXPECT_NE(summary.find(c.summary_has), std::string::npos) << summary;
    } else {
      EXPECT_EQ(summary.find("planned a refresh longer or shorter"), std::string::npos) << summary;
      EXPECT_EQ(summary.find("steps shown for"), std::string::npos) << summary;
    }
  }
}

}  // namespace
