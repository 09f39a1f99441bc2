// Frame arithmetic over what a display reports: the refresh period measured from its reports and
// whether it can be trusted, the refresh a deadline goes on, when a refresh comes, frames late.
#include "platform/frame_schedule.h"
#include "platform/frame_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono;
using platform::Frame;
using platform::FrameDuration;
using platform::RefreshPeriod;
using platform::TimePoint;

constexpr long long kSixtyHzNs = 16'666'667;

TimePoint AtNs(long long ns) { return TimePoint(nanoseconds(ns)); }

// Reports of a display every `period_ns`, one frame apart, with `jitter_ns[i]` added to the i-th.
std::vector<Frame> Reports(int n, long long period_ns, const std::vector<long long>& jitter_ns = {}) {
  std::vector<Frame> frames;
  for (int i = 0; i < n; ++i) {
    const long long jitter = i < static_cast<int>(jitter_ns.size()) ? jitter_ns[i] : 0;
    frames.push_back(Frame{1000 + static_cast<std::uint64_t>(i), AtNs(5'000'000'000 + i * period_ns + jitter)});
  }
  return frames;
}

TEST(RefreshPeriod, MeasuredFromReports) {
  const struct {
    const char* what;
    std::vector<Frame> frames;
    std::optional<long long> period_ns;  // none: no interval yet
    std::size_t samples;
  } cases[] = {
      {"nothing reported", {}, std::nullopt, 0},
      {"one report: no interval", Reports(1, kSixtyHzNs), std::nullopt, 0},
      {"steady 60 Hz", Reports(12, kSixtyHzNs), kSixtyHzNs, 11},
      {"steady 144 Hz", Reports(6, 6'944'444), 6'944'444, 5},
      {"reports three frames apart count per frame",
       {{10, AtNs(0)}, {13, AtNs(3 * kSixtyHzNs)}, {16, AtNs(6 * kSixtyHzNs)}},
       kSixtyHzNs,
       2},
      {"one late report moves the median not at all",
       Reports(8, 10'000'000, {0, 0, 0, 0, 4'000'000, 0, 0, 0}),
       10'000'000,
       7},
      {"even count: the mean of the two middle intervals",
       {{0, AtNs(0)}, {1, AtNs(10)}, {2, AtNs(30)}, {3, AtNs(60)}, {4, AtNs(100)}},
       25,
       4},
      {"a repeated count is ignored",
       {{5, AtNs(0)}, {5, AtNs(3'000'000)}, {6, AtNs(10'000'000)}},
       10'000'000,
       1},
      {"a count going back (reset) is ignored",
       {{5, AtNs(0)}, {6, AtNs(10'000'000)}, {2, AtNs(20'000'000)}, {7, AtNs(20'000'000)}},
       10'000'000,
       2},
      {"a later count at the same time gives no interval",
       {{5, AtNs(0)}, {6, AtNs(0)}, {7, AtNs(10'000'000)}},
       10'000'000,
       1},
  };
  for (const auto& c : cases) {
    RefreshPeriod period;
    for (const Frame& f : c.frames) period.Add(f);
    EXPECT_EQ(period.Samples(), c.samples) << c.what;
    const auto got = period.Period();
    if (!c.period_ns) {
      EXPECT_FALSE(got.has_value()) << c.what;
    } else {
      ASSERT_TRUE(got.has_value()) << c.what;
      EXPECT_NEAR(static_cast<double>(got->count()), static_cast<double>(*c.period_ns), 1.0) << c.what;
    }
    if (!c.frames.empty()) {
      ASSERT_TRUE(period.Last().has_value()) << c.what;
    }
  }
}

TEST(RefreshPeriod, LastReportIsTheHighestCount) {
  RefreshPeriod period;
  for (const Frame& f : std::vector<Frame>{{5, AtNs(0)}, {7, AtNs(30)}, {6, AtNs(20)}}) period.Add(f);
  ASSERT_TRUE(period.Last().has_value());
  EXPECT_EQ(period.Last()->count, 7u);
  EXPECT_EQ(period.Last()->time, AtNs(30));
}

TEST(RefreshPeriod, SpreadIsTheIntervalsStandardDeviation) {
  RefreshPeriod steady, alternating, one;
  for (const Frame& f : Reports(10, kSixtyHzNs)) steady.Add(f);
  // Intervals 15, 17, 15, 17 ms: mean 16, sample deviation sqrt(4 * 1 / 3).
  for (const Frame& f : std::vector<Frame>{{0, AtNs(0)}, {1, AtNs(15'000'000)}, {2, AtNs(32'000'000)},
                                            {3, AtNs(47'000'000)}, {4, AtNs(64'000'000)}}) {
    alternating.Add(f);
  }
  for (const Frame& f : Reports(2, kSixtyHzNs)) one.Add(f);
  EXPECT_NEAR(steady.SpreadMs(), 0.0, 1e-6);
  EXPECT_NEAR(alternating.SpreadMs(), 1.1547, 1e-3);
  EXPECT_EQ(one.SpreadMs(), 0.0);
}

TEST(RefreshPeriod, TrustworthyOnlyWhenSteadyEnoughAndNearTheNominalRate) {
  const std::vector<long long> jitter_1ms = {0, 1'000'000, -1'000'000, 1'000'000, -1'000'000, 1'000'000,
                                             -1'000'000, 1'000'000, -1'000'000, 1'000'000, -1'000'000, 0};
  const struct {
    const char* what;
    std::vector<Frame> frames;
    std::optional<long long> nominal_ns;
    bool trusted;
  } cases[] = {
      {"steady, rate unknown", Reports(11, kSixtyHzNs), std::nullopt, true},
      {"steady, at the nominal rate", Reports(11, kSixtyHzNs), kSixtyHzNs, true},
      {"steady, 0.5 % off the nominal rate", Reports(11, kSixtyHzNs * 1005 / 1000), kSixtyHzNs, true},
      {"steady, 2 % off the nominal rate", Reports(11, kSixtyHzNs * 102 / 100), kSixtyHzNs, false},
      {"steady at 30 Hz on a 60 Hz mode (every other frame)", Reports(11, 2 * kSixtyHzNs), kSixtyHzNs, false},
      {"a nominal rate of zero is unknown", Reports(11, kSixtyHzNs), 0, true},
      {"too few intervals", Reports(10, kSixtyHzNs), std::nullopt, false},
      {"no reports", {}, std::nullopt, false},
      {"1 ms of jitter", Reports(12, kSixtyHzNs, jitter_1ms), kSixtyHzNs, false},
  };
  for (const auto& c : cases) {
    RefreshPeriod period;
    for (const Frame& f : c.frames) period.Add(f);
    const auto nominal = c.nominal_ns ? std::optional<FrameDuration>(FrameDuration(*c.nominal_ns)) : std::nullopt;
    EXPECT_EQ(period.Trustworthy(nominal), c.trusted) << c.what;
  }
}

TEST(FrameSchedule, FrameNearestADeadline) {
  const Frame reference{100, AtNs(1'000'000'000)};
  const FrameDuration period(10'000'000);  // 100 Hz, for round numbers
  const struct {
    const char* what;
    long long deadline_after_ns;  // from the reference's time
    FrameDuration period;
    std::uint64_t frame;
  } cases[] = {
      {"on a refresh", 30'000'000, period, 103},
      {"just after a refresh", 30'000'001, period, 103},
      {"a little under half a frame after", 34'999'999, period, 103},
      {"midway: the later frame", 35'000'000, period, 104},
      {"just before a refresh", 39'999'999, period, 104},
      {"at the reference", 0, period, 100},
      {"within half a frame of the reference", 4'000'000, period, 100},
      {"before the reference: the reference", -50'000'000, period, 100},
      {"a minute ahead", 60'000'000'000, period, 100 + 6000},
      {"no period", 30'000'000, FrameDuration(0), 100},
      {"60 Hz, 1 s ahead", 1'000'000'000, FrameDuration(kSixtyHzNs), 160},
  };
  for (const auto& c : cases) {
    const TimePoint deadline = reference.time + nanoseconds(c.deadline_after_ns);
    const auto frame = platform::FrameNearest(reference, c.period, deadline);
    EXPECT_EQ(frame, c.frame) << c.what;
    if (c.period.count() > 0 && c.deadline_after_ns > 0) {
      // Never earlier than half a frame before the deadline, never half a frame or more after it.
      const TimePoint shown = platform::TimeOfFrame(reference, c.period, frame);
      EXPECT_GT(shown, deadline - c.period / 2) << c.what;
      EXPECT_LE(shown, deadline + c.period / 2) << c.what;
    }
  }
}

TEST(FrameSchedule, TimeOfAFrame) {
  const Frame reference{1000, AtNs(2'000'000'000)};
  const struct {
    const char* what;
    std::uint64_t count;
    long long period_ns;
    long long after_ns;  // from the reference's time
  } cases[] = {
      {"the reference itself", 1000, kSixtyHzNs, 0},
      {"the next", 1001, kSixtyHzNs, kSixtyHzNs},
      {"sixty later", 1060, kSixtyHzNs, 60 * kSixtyHzNs},
      {"one before: earlier", 999, kSixtyHzNs, -kSixtyHzNs},
      {"ten before", 990, 10'000'000, -100'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::TimeOfFrame(reference, FrameDuration(c.period_ns), c.count),
              reference.time + nanoseconds(c.after_ns))
        << c.what;
  }
}

TEST(FrameSchedule, FramesLate) {
  const struct {
    std::uint64_t target, shown, late;
  } cases[] = {
      {100, 100, 0}, {100, 101, 1}, {100, 103, 3}, {100, 99, 0}, {0, 0, 0}, {1ULL << 40, (1ULL << 40) + 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FramesLate(c.target, c.shown), c.late) << c.target << " shown on " << c.shown;
  }
}

// The grid a display's reports lie on: where its refreshes fall, for planning the next ones.
TEST(RefreshPeriod, GridThroughTheReports) {
  // A virtual display: refresh n at n × 16.666 ms, each report when a timer fired, which is
  // mostly within 1 ms of it, sometimes 5 ms late, and now and then answered at once up to 8 ms
  // early (its count is its clock rounded to the nearest refresh). Their intervals' median is
  // off by more than 0.1 ms; the line through them is not.
  std::vector<long long> virtual_jitter;
  for (int i = 0; i < 120; ++i) {
    virtual_jitter.push_back(i % 7 == 3 ? 5'000'000 : i % 11 == 5 ? -8'000'000 : (i % 3 - 1) * 400'000);
  }
  const struct {
    const char* what;
    std::vector<Frame> frames;
    std::optional<long long> period_ns;  // none: no grid yet
    long long tolerance_ns;              // of the reference's time (and a hundredth of it, of the period)
    long long first_refresh_ns = 5'000'000'000;  // when the first report's refresh was
  } cases[] = {
      {"too few reports", Reports(7, kSixtyHzNs), std::nullopt, 0},
      {"exact reports give their own times", Reports(30, kSixtyHzNs), kSixtyHzNs, 2},
      {"a virtual display's reports", Reports(120, kSixtyHzNs, virtual_jitter), kSixtyHzNs, 1'000'000},
      {"every other refresh reported", {{10, AtNs(0)}, {12, AtNs(2 * kSixtyHzNs)}, {14, AtNs(4 * kSixtyHzNs)},
                                        {16, AtNs(6 * kSixtyHzNs)}, {18, AtNs(8 * kSixtyHzNs)},
                                        {20, AtNs(10 * kSixtyHzNs)}, {22, AtNs(12 * kSixtyHzNs)},
                                        {24, AtNs(14 * kSixtyHzNs)}}, kSixtyHzNs, 2, 0},
  };
  for (const auto& c : cases) {
    RefreshPeriod period;
    for (const Frame& f : c.frames) period.Add(f);
    const auto grid = period.Grid();
    if (!c.period_ns) {
      EXPECT_FALSE(grid.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(grid.has_value()) << c.what;
    EXPECT_NEAR(static_cast<double>(grid->period.count()), static_cast<double>(*c.period_ns),
                static_cast<double>(c.tolerance_ns) / 100 + 1)
        << c.what;
    // The reference is the last report's refresh, placed on the refresh grid.
    const Frame& last = c.frames.back();
    EXPECT_EQ(grid->reference.count, last.count) << c.what;
    const auto expected =
        AtNs(c.first_refresh_ns) + nanoseconds(static_cast<long long>(last.count - c.frames.front().count) * *c.period_ns);
    EXPECT_LE(std::chrono::abs(grid->reference.time - expected), nanoseconds(c.tolerance_ns)) << c.what;
  }
  // The window follows a display whose rate changed: 60 Hz, then 75 Hz for a window's worth.
  RefreshPeriod changed;
  for (const Frame& f : Reports(100, kSixtyHzNs)) changed.Add(f);
  const Frame after_sixty = *changed.Last();
  for (std::uint64_t i = 1; i <= RefreshPeriod::kWindow; ++i) {
    changed.Add(Frame{after_sixty.count + i, after_sixty.time + nanoseconds(static_cast<long long>(i) * 13'333'333)});
  }
  ASSERT_TRUE(changed.Grid().has_value());
  EXPECT_NEAR(static_cast<double>(changed.Grid()->period.count()), 13'333'333.0, 2.0);
}

TEST(FrameTally, SummaryOfASessionsPresents) {
  const struct {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::string>> presents;  // frames late, mode
    std::string summary;
  } cases[] = {
      {"none", {}, ""},
      {"all on time", {{0, "copy"}, {0, "copy"}, {0, "flip"}},
       "3 presents on the display's refresh, all on their planned refresh (copy 2, flip 1)"},
      {"two late", {{0, "copy"}, {1, "copy"}, {0, "copy"}, {6, "copy"}},
       "4 presents on the display's refresh, 2 late by 7 refreshes in all (at most 6) (copy 4)"},
      {"one dropped by the system", {{0, "copy"}, {0, "skip"}},
       "2 presents on the display's refresh, all on their planned refresh (copy 1, skip 1)"},
  };
  for (const auto& c : cases) {
    platform::FrameTally tally;
    for (const auto& [late, mode] : c.presents) tally.Add(late, mode);
    EXPECT_EQ(tally.Summary(), c.summary) << c.what;
    EXPECT_EQ(tally.Presents(), c.presents.size()) << c.what;
  }
}

TEST(FrameTally, StepsAgainstTheirPlanAndStepsPresentedAtOnce) {
  platform::FrameTally refresh;
  refresh.Add(0, "copy");
  refresh.Add(2, "copy");
  refresh.AddStep(3, 3, 3);
  refresh.AddStep(3, 5, 3);
  refresh.AddStep(3, 2, 3);
  refresh.AddStep(3, 2, 3);
  EXPECT_EQ(refresh.Summary(),
            "2 presents on the display's refresh, 1 late by 2 refreshes in all (at most 2) (copy 2); steps shown for "
            "fewer refreshes than planned 2, for more 1");
  // A step planned for none (the step before replaced on its refresh), and steps planned a refresh
  // off their duration to stay on the timeline: each counted, though shown as planned.
  platform::FrameTally replanned;
  replanned.Add(0, "copy");
  replanned.Add(0, "copy");
  replanned.AddStep(0, 0, 1);
  replanned.AddReplaced();
  replanned.AddStep(61, 61, 60);
  replanned.AddStep(59, 59, 60);
  EXPECT_EQ(replanned.Summary(),
            "2 presents on the display's refresh, all on their planned refresh (copy 2); presents never on screen on "
            "their own (replaced on the same refresh by the next) 1; steps planned a refresh longer or shorter than "
            "their duration to stay on the timeline 3");
  // A page that knows only the frame each present was committed for says so, and no more.
  platform::FrameTally page;
  page.Add(0, "animation frame");
  page.Add(1, "animation frame");
  EXPECT_EQ(page.Summary(true),
            "2 presents committed for the browser's animation frames, 1 committed late by 1 frames in all (at most 1) "
            "(animation frame 2); the page does not see the screen: a frame may reach it a refresh or more after the "
            "frame it was committed for, which this record cannot tell");
  platform::FrameTally at_once;
  at_once.AddAtOnce(milliseconds(1));
  at_once.AddAtOnce(milliseconds(8));
  EXPECT_EQ(at_once.Summary(), "2 steps presented at once, all within 8 ms of their deadline");
  at_once.AddAtOnce(microseconds(213'400));
  at_once.AddAtOnce(milliseconds(9));
  EXPECT_EQ(at_once.Summary(), "4 steps presented at once, 2 more than 8 ms after their deadline (at most 213.4 ms)");
}

// A plan fed a display refreshing every `period_ns` from 0 (refresh 0 at 0 ns), up to `until_ns`.
platform::FramePlan PlanOn(long long period_ns, long long until_ns, platform::SteadyClock::duration budget) {
  platform::FramePlan plan(budget);
  for (long long i = 0; i * period_ns <= until_ns; ++i) plan.Refresh(Frame{static_cast<std::uint64_t>(i), AtNs(i * period_ns)});
  return plan;
}

TEST(FramePlan, TheStepsRefreshAndWhenItsHandlerRuns) {
  const platform::FramePlan none(milliseconds(4));
  const auto unplanned = none.PlanStep(AtNs(50'000'000));
  EXPECT_FALSE(unplanned.frame.has_value());
  EXPECT_EQ(unplanned.run_at, AtNs(50'000'000));
  EXPECT_FALSE(none.NextRefresh(AtNs(0)).has_value());

  const platform::FramePlan plan = PlanOn(10'000'000, 100'000'000, milliseconds(2));  // 100 Hz
  ASSERT_TRUE(plan.Known());
  EXPECT_EQ(plan.Lead(), nanoseconds(5'000'000));
  const struct {
    const char* what;
    long long deadline_ns;
    std::uint64_t frame;
    long long run_at_ns;
  } cases[] = {
      {"on a refresh: run the budget and the lead before it", 300'000'000, 30, 293'000'000},
      {"just before a refresh", 299'000'000, 30, 293'000'000},
      {"a little under half a refresh after", 304'999'999, 30, 293'000'000},
      {"midway: the later refresh, at the deadline", 305'000'000, 31, 303'000'000},
  };
  for (const auto& c : cases) {
    const auto step = plan.PlanStep(AtNs(c.deadline_ns));
    ASSERT_TRUE(step.frame.has_value()) << c.what;
    EXPECT_EQ(step.frame->count, c.frame) << c.what;
    EXPECT_EQ(step.run_at, AtNs(c.run_at_ns)) << c.what;
    // Never handed over more than a refresh before its own: a compositor that takes what was
    // drawn before its next frame does not show it early.
    EXPECT_GT(step.run_at, step.frame->time - nanoseconds(10'000'000)) << c.what;
    EXPECT_FALSE(step.frames_planned.has_value()) << c.what;
  }
  // A key's present: the first refresh the budget and the lead away.
  EXPECT_EQ(plan.NextRefresh(AtNs(100'000'000))->count, 11u);
  EXPECT_EQ(plan.NextRefresh(AtNs(103'000'000))->count, 11u);
  EXPECT_EQ(plan.NextRefresh(AtNs(103'000'001))->count, 12u);
  EXPECT_EQ(plan.RefreshAt(AtNs(109'999'999)), 10u);
  EXPECT_EQ(plan.RefreshAt(AtNs(110'000'000)), 11u);
}

TEST(FramePlan, ABackendThatDrawsARefreshAheadIsGivenThatRefreshOnThePlansOwnPeriod) {
  platform::FramePlan plan = PlanOn(10'000'000, 100'000'000, milliseconds(2));  // 100 Hz
  plan.SetDrawBudget(milliseconds(2), 1);
  // The budget, the refresh drawn ahead and the lead before the step's refresh.
  EXPECT_EQ(plan.PlanStep(AtNs(300'000'000)).run_at, AtNs(283'000'000));
  // A key's present: the first refresh those are away.
  EXPECT_EQ(plan.NextRefresh(AtNs(100'000'000))->count, 12u);
  EXPECT_EQ(plan.NextRefresh(AtNs(103'000'001))->count, 13u);
  // No grid yet: presents at once, steps at their deadline.
  platform::FramePlan unknown(milliseconds(2));
  unknown.SetDrawBudget(milliseconds(2), 1);
  EXPECT_EQ(unknown.PlanStep(AtNs(300'000'000)).run_at, AtNs(300'000'000));
}

TEST(FramePlan, AStepKeepsItsWholeRefreshesFromThePreviousOne) {
  // 100 Hz; steps 30.4 ms apart: 3 refreshes each while that stays within half a refresh.
  platform::FramePlan plan = PlanOn(10'000'000, 100'000'000, milliseconds(0));
  long long deadline = 200'000'000;
  auto step = plan.PlanStep(AtNs(deadline));
  ASSERT_EQ(step.frame->count, 20u);
  plan.StepPresented(step, AtNs(deadline));
  std::vector<std::uint64_t> intervals;
  for (int i = 0; i < 20; ++i) {
    deadline += 30'400'000;
    const auto next = plan.PlanStep(AtNs(deadline));
    ASSERT_TRUE(next.frames_planned.has_value());
    intervals.push_back(*next.frames_planned);
    EXPECT_EQ(next.frame->count - step.frame->count, *next.frames_planned);
    // Within half a refresh of its deadline, always.
    EXPECT_LE(std::chrono::abs(next.frame->time - AtNs(deadline)), nanoseconds(5'000'000)) << "step " << i;
    plan.StepPresented(next, AtNs(deadline));
    plan.StepShown(next.frame->count, next.frame->count);
    step = next;
  }
  // 0.4 ms of drift a step: one step of 4 once the drift passes half a refresh, never 4 then 2.
  const std::vector<std::uint64_t> expected = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(intervals, expected);

  // Run 50 ms late (held up) and shown late: the next one counts its interval from when it ran, and
  // its refreshes from the refresh that showed it.
  plan.StepPresented(step, AtNs(deadline + 50'000'000));
  plan.StepShown(step.frame->count, step.frame->count + 5);
  const auto after = plan.PlanStep(AtNs(deadline + 80'000'000));
  EXPECT_EQ(after.frame->count, step.frame->count + 5 + 3);
  EXPECT_EQ(after.frames_planned, 3u);
  // A report of an older step changes nothing.
  plan.StepPresented(after, AtNs(deadline + 80'000'000));
  plan.StepShown(step.frame->count, step.frame->count + 9);
  EXPECT_EQ(plan.PlanStep(AtNs(deadline + 110'000'000)).frame->count, after.frame->count + 3);
}

}  // namespace
