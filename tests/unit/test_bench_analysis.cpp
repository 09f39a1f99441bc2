// What the timing benchmark's figures rest on: the statistics, reading damage logs, and turning
// screen changes into step onsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/damage_log.h"
#include "bench/frames.h"
#include "bench/stats.h"
#include "bench/targets.h"
#include "bench/triggers.h"

namespace {

using bench::Damage;
using bench::Nanoseconds;

// Nanoseconds in a millisecond. The logs and onsets hold whole nanoseconds, so an expectation such
// as 1242 * kMs stays exact integer arithmetic and can be compared with EXPECT_EQ.
constexpr Nanoseconds kMs = 1000000;

// The rank is p / 100 × (n − 1) in the sorted values, and a fractional rank is interpolated
// linearly. For {0, 0, 0, 1, 1, 3} at p99 the rank is 4.95, so the result lies 0.95 of the way
// from 1 to 3: 2.9. Several rows are unsorted on purpose, because callers need not sort first.
TEST(BenchStats, PercentileInterpolatesBetweenTheNearestRanks) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double p;
    double expected;
  } cases[] = {
      {"one value", {7}, 99, 7},
      {"p0 is the smallest", {3, 1, 2}, 0, 1},
      {"p100 is the largest", {3, 1, 2}, 100, 3},
      {"median of an odd count", {5, 1, 3}, 50, 3},
      {"median of an even count", {4, 1, 3, 2}, 50, 2.5},
      {"p99 of 101 values", [] {
         // Counts down from 100 to 0, so that the input is in reverse order. With 101 values the
         // p99 rank is exactly 99, which lands on a value and needs no interpolation.
         std::vector<double> v;
         for (int i = 100; i >= 0; --i) v.push_back(i);
         return v;
       }(), 99, 99},
      {"p99 between the two largest", {0, 0, 0, 1, 1, 3}, 99, 2.9},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(bench::Percentile(c.values, c.p), c.expected) << c.name;
}

// An empty list has no rank to take, and a percentage below 0 or above 100 would point outside the
// values. All of these are reported as std::invalid_argument, so a benchmark without data cannot
// pass for one with a figure of 0.
TEST(BenchStats, PercentileRefusesNoValuesAndRanksOutsideZeroToHundred) {
  EXPECT_THROW(bench::Percentile({}, 50), std::invalid_argument);
  EXPECT_THROW(bench::Percentile({1, 2}, -1), std::invalid_argument);
  EXPECT_THROW(bench::Percentile({1, 2}, 100.5), std::invalid_argument);
  EXPECT_THROW(bench::Max({}), std::invalid_argument);
}

// The divisor is n − 1. The eight values have the mean 5 and squared deviations that add up to 32,
// so the result is √(32 / 7) = 2.13809, where dividing by 8 would give 2. A single value would
// divide zero by zero; the rule is that its deviation is 0.
TEST(BenchStats, StandardDeviationIsTheSampleOne) {
  EXPECT_NEAR(bench::StandardDeviation({2, 4, 4, 4, 5, 5, 7, 9}), 2.13809, 1e-5);
  EXPECT_DOUBLE_EQ(bench::StandardDeviation({5, 5, 5}), 0);
  EXPECT_DOUBLE_EQ(bench::StandardDeviation({5}), 0);
}

TEST(BenchStats, SpreadMeasuresDeviationsFromTheMedianNotTheMean) {
  // One late step (53) and the early one after it (47) that catches up.
  const bench::Spread s = bench::SpreadOf({50, 50, 53, 47, 50, 50});
  EXPECT_EQ(s.count, 6u);
  EXPECT_DOUBLE_EQ(s.median, 50);
  // The two deviations of 3 give squares adding up to 18, and √(18 / 5) = 1.89737.
  EXPECT_NEAR(s.sd, 1.89737, 1e-5);
  EXPECT_DOUBLE_EQ(s.max_abs_dev, 3);
  // The absolute deviations in order are 0, 0, 0, 0, 3, 3. The p99 rank 4.95 falls between the
  // last two, which are equal, so the percentile and the largest deviation agree here.
  EXPECT_DOUBLE_EQ(s.p99_abs_dev, 3);
  EXPECT_THROW(bench::SpreadOf({}), std::invalid_argument);
}

// With 100 values the p99 rank is 98.01, just past the last 0.01 and one hundredth of the way to
// the single 2.0. One outlier in a hundred therefore moves p99 to 0.0299 only, while the largest
// value shows it in full.
TEST(BenchStats, SummaryGivesMedianP99AndLargest) {
  std::vector<double> lateness(99, 0.01);
  lateness.push_back(2.0);
  const bench::Summary s = bench::Summarize(lateness);
  EXPECT_EQ(s.count, 100u);
  EXPECT_DOUBLE_EQ(s.median, 0.01);
  EXPECT_NEAR(s.p99, 0.01 + (2.0 - 0.01) * 0.01, 1e-12);
  EXPECT_DOUBLE_EQ(s.max, 2.0);
}

// Parses a log given as text. An exception from the reader passes through to the caller, which the
// tests of malformed lines rely on.
bench::DamageLog Read(const std::string& text) {
  std::istringstream in(text);
  return bench::ReadDamageLog(in);
}

TEST(BenchDamageLog, ReadsEveryKindOfLineAndSkipsCommentsAndBlankLines) {
  const bench::DamageLog log = Read(
      "# damage log of sorbek\n"
      "launch 1000\n"
      "\n"
      "damage 2000 0 0 1024 768\n"
      "mark 3000\n"
      "damage 4000 345 295 384 128\n"
      "mark 5000\n"
      "exit 6000 0 23456\n");
  // Fatal when either is missing, since the lines below dereference both optionals.
  ASSERT_TRUE(log.launch && log.exit);
  EXPECT_EQ(*log.launch, 1000);
  EXPECT_EQ(log.marks, (std::vector<Nanoseconds>{3000, 5000}));
  EXPECT_EQ(*log.exit, 6000);
  EXPECT_EQ(log.exit_code, 0);
  // The last field of the exit line, in KiB as logged; AnalyseOnsetRun is what turns it into
  // megabytes.
  EXPECT_EQ(log.peak_rss_kib, 23456);
  ASSERT_EQ(log.damages.size(), 2u);
  EXPECT_EQ(log.damages[1].time, 4000);
  EXPECT_EQ(log.damages[1].x, 345);
  EXPECT_EQ(log.damages[1].y, 295);
  EXPECT_EQ(log.damages[1].width, 384);
  EXPECT_EQ(log.damages[1].height, 128);
}

// One malformed line makes the whole log unreadable instead of being skipped, since a dropped
// change or mark would shift the steps without notice. Each bad line comes second, after a valid
// launch line, so the message has to carry a counted line number.
TEST(BenchDamageLog, RefusesALineItCannotReadAndNamesIt) {
  const char* bad[] = {
      "flash 100",               // unknown kind
      "damage 100 0 0 10",       // a field missing
      "damage 100 0 0 10 10 7",  // a field too many
      "mark",                    // no time
      "launch soon",             // not a number
      "exit 100 0",              // no peak RSS
  };
  for (const char* line : bad) {
    try {
      Read(std::string("launch 1\n") + line + "\n");
      // Reached only when the reader accepted the line. The failure is not fatal, so the remaining
      // lines are still tried.
      ADD_FAILURE() << "accepted: " << line;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

// Changes at the given times, in the given order. Only the time is set, because the burst cases
// expect their results from the times alone.
std::vector<Damage> At(std::initializer_list<Nanoseconds> times) {
  std::vector<Damage> damages;
  for (Nanoseconds t : times) {
    Damage d;
    d.time = t;
    damages.push_back(d);
  }
  return damages;
}

// A burst goes on while the next change comes at most `gap` after the one before it, and its onset
// is the time of its first change. The distance is taken from the previous change, not from the
// onset: 100, 108, 116, 124 stay one burst with a limit of 10 although they span 24. The window
// includes `from` and excludes `until`.
TEST(BenchOnsets, ABurstIsSplitOnlyByAGapLongerThanTheLimit) {
  struct Case {
    const char* name;
    std::vector<Damage> damages;
    Nanoseconds from, until, gap;
    std::vector<Nanoseconds> expected;
  } cases[] = {
      {"no damage", {}, 0, 1000, 10, {}},
      {"one burst of three", At({100, 105, 112}), 0, 1000, 10, {100}},
      {"a gap of exactly the limit joins", At({100, 110}), 0, 1000, 10, {100}},
      {"a longer gap splits", At({100, 111}), 0, 1000, 10, {100, 111}},
      {"a burst is measured link by link", At({100, 108, 116, 124, 200}), 0, 1000, 10, {100, 200}},
      {"before `from` is left out", At({50, 100, 200}), 100, 1000, 10, {100, 200}},
      {"from `until` on is left out", At({100, 200, 300}), 0, 300, 10, {100, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bench::BurstOnsets(c.damages, c.from, c.until, c.gap), c.expected) << c.name;
  }
}

// A 50 ms run as the recorder logs it: the window mapped and the start screen drawn after launch,
// the first mark, Enter's clear, four steps (one of them late by 2 ms and presented in two
// pieces), the second mark, and the change that Escape makes.
const char* const kRun50 =
    "launch 0\n"
    "damage 30000000 0 0 1024 768\n"
    "damage 85000000 0 0 1024 768\n"
    "damage 85100000 95 345 792 48\n"
    "mark 1000000000\n"
    "damage 1200000000 0 0 1024 768\n"
    "damage 1250400000 0 0 1024 768\n"
    "damage 1300400000 0 0 1024 768\n"
    "damage 1352400000 0 0 1024 768\n"
    "damage 1352500000 345 295 384 128\n"
    "damage 1400400000 345 295 384 128\n"
    "mark 2000000000\n"
    "damage 2100000000 0 0 1024 768\n"
    "exit 2200000000 0 24000\n";

// Between the marks the log has five bursts, and the first, Enter's clear at 1200 ms, is not a
// step. The steps start at 1250.4, 1300.4, 1352.4 and 1400.4 ms, which gives the intervals 50, 52
// and 48. The second piece at 1352.5 ms joins the burst before it, otherwise there would be a
// fifth step.
TEST(BenchOnsets, ARunGivesItsStepsIntervalsStartScreenAndPeakRss) {
  const bench::OnsetRun run = bench::AnalyseOnsetRun(Read(kRun50), 50);
  EXPECT_EQ(run.steps_seen, 4u);
  ASSERT_EQ(run.intervals_ms.size(), 3u);
  EXPECT_NEAR(run.intervals_ms[0], 50.0, 1e-9);
  EXPECT_NEAR(run.intervals_ms[1], 52.0, 1e-9);
  EXPECT_NEAR(run.intervals_ms[2], 48.0, 1e-9);
  ASSERT_TRUE(run.start_screen_ms);
  // The start screen counts as ready at the last change before the first mark, 85.1 ms after
  // launch, not when the window is mapped at 30 ms.
  EXPECT_NEAR(*run.start_screen_ms, 85.1, 1e-9);
  ASSERT_TRUE(run.peak_rss_mb);
  // KiB to decimal megabytes: 24000 × 1024 / 1e6 = 24.576.
  EXPECT_NEAR(*run.peak_rss_mb, 24000 * 1024 / 1e6, 1e-9);
}

TEST(BenchOnsets, WithoutASecondMarkEverythingAfterTheFirstCounts) {
  std::string log = kRun50;
  // Takes the line out together with its newline. The change at 2100 ms then falls inside the
  // counted span, which shows why the second mark has to be logged before Escape is sent.
  log.erase(log.find("mark 2000000000\n"), std::string("mark 2000000000\n").size());
  const bench::OnsetRun run = bench::AnalyseOnsetRun(Read(log), 50);
  EXPECT_EQ(run.steps_seen, 5u);  // Escape's change taken for a step
}

// The single change after the mark is taken for Enter's clear, so nothing is left to count as a
// step. Such a run yields empty results and no exception, and a caller has to look at steps_seen
// to notice it.
TEST(BenchOnsets, ARunThatNeverStartedHasNoStepsAndNoIntervals) {
  const bench::OnsetRun run =
      bench::AnalyseOnsetRun(Read("launch 0\ndamage 5000000 0 0 10 10\nmark 9000000\ndamage 9500000 0 0 10 10\n"), 50);
  EXPECT_EQ(run.steps_seen, 0u);
  EXPECT_TRUE(run.intervals_ms.empty());
  EXPECT_FALSE(run.peak_rss_mb);  // the program never ended
}

TEST(BenchOnsets, WhatTheLogLacksIsLeftOpenOrRefused) {
  // No launch line: no start-screen time. Nothing drawn before the mark: none either.
  EXPECT_FALSE(bench::AnalyseOnsetRun(Read("damage 5 0 0 1 1\nmark 10\n"), 50).start_screen_ms);
  EXPECT_FALSE(bench::AnalyseOnsetRun(Read("launch 0\nmark 10\ndamage 20 0 0 1 1\n"), 50).start_screen_ms);
  // The start-screen time is optional, but without a first mark nothing tells where the run
  // begins, so the analysis throws.
  EXPECT_THROW(bench::AnalyseOnsetRun(Read("launch 0\ndamage 20 0 0 1 1\n"), 50), std::runtime_error);
}

}  // namespace

namespace {

// A spread for the judging cases, which vary the two compared figures. Mind the order: SD comes
// first here, while an absolute target text names p99 first, so "1.5,0.5" means p99 1.5 and SD
// 0.5.
bench::Spread SpreadWith(double sd, double p99) {
  bench::Spread s;
  s.count = 100;
  s.sd = sd;
  s.p99_abs_dev = p99;
  return s;
}

// A limit counts as met when the figure equals it. A relative target is also met when p99 is under
// 1 ms, even if the ratio is exceeded: SD 0.7 is above 0.6, but p99 0.99 passes. A target of the
// form "sd:2" looks at the SD alone, here against 2 × 0.4 = 0.8.
TEST(BenchTargets, SpreadJudgedAgainstTheReferenceOrFixedFigures) {
  const bench::Spread reference = SpreadWith(0.4, 1.2);  // 1.5 ×: SD 0.6, p99 1.8
  struct Case {
    const char* name;
    std::string target;
    bench::Spread program;
    std::optional<bool> met;
  } cases[] = {
      {"relative: within 1.5 × on both", "relative", SpreadWith(0.59, 1.79), true},
      {"relative: SD above 1.5 ×", "relative", SpreadWith(0.61, 1.0), false},
      {"relative: p99 above 1.5 ×", "relative", SpreadWith(0.3, 1.81), false},
      {"relative: above 1.5 × but p99 under 1 ms", "relative", SpreadWith(0.7, 0.99), true},
      {"absolute: p99 1.5, SD 0.5, both met at the limit", "1.5,0.5", SpreadWith(0.5, 1.5), true},
      {"absolute: SD missed", "1.5,0.5", SpreadWith(0.51, 0.2), false},
      {"absolute: p99 missed", "1.5,0.5", SpreadWith(0.1, 1.6), false},
      {"no target", "none", SpreadWith(9, 9), std::nullopt},
      {"SD ratio: within 2 ×, whatever the p99", "sd:2", SpreadWith(0.8, 9), true},
      {"SD ratio: above 2 ×", "sd:2", SpreadWith(0.81, 0.1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::Judgement j = bench::JudgeSpread(bench::ParseSpreadTarget(c.target), c.program, &reference);
    EXPECT_EQ(j.met, c.met);
    // The description of the target is empty exactly when there was no verdict, so a report can
    // tell "no target" from "missed".
    EXPECT_EQ(j.target.empty(), !c.met.has_value());
  }
  // Without a reference a relative target cannot be judged.
  EXPECT_FALSE(bench::JudgeSpread(bench::ParseSpreadTarget("relative"), reference, nullptr).met.has_value());
  // The whole text has to match a known form. A trailing space or unit, a missing or negative
  // number and a ratio of zero are refused, so a mistyped target cannot turn into a different
  // limit.
  for (const char* bad : {"", "1.5", "1.5,", "x,y", "1.5,0.5ms", "-1,0.5", "relative ", "sd:", "sd:0", "sd:2x"}) {
    EXPECT_THROW(bench::ParseSpreadTarget(bad), std::invalid_argument) << bad;
  }
}

// The target is 40 MB up to 1024x768 and does not shrink for smaller screens. Beyond that it grows
// by two images of 4 bytes a pixel: 1920x1080 has 1287168 more pixels, × 8 bytes = 10.3 MB, so the
// target is about 50.3 MB.
TEST(BenchTargets, PeakMemoryGrowsWithTwoScreenImagesBeyond1024x768) {
  EXPECT_DOUBLE_EQ(bench::PeakRssTargetMb(1024, 768), 40.0);
  EXPECT_DOUBLE_EQ(bench::PeakRssTargetMb(800, 600), 40.0);
  EXPECT_NEAR(bench::PeakRssTargetMb(1920, 1080), 40.0 + 2 * 4 * (1920.0 * 1080 - 1024.0 * 768) / 1e6, 1e-9);
}

}  // namespace

namespace {

// The record of a frame-locked run as the program writes it: BOM, CRLF, the start screen (run 0),
// Enter's key and clear (untimed), four timed steps, one of them 2 refreshes late; a quoted text
// with a comma; a fact and a key row that are not steps; the closing summary.
const char* const kRecord =
    "\xEF\xBB\xBFrun,step,trial,stimulus,event,text,deadline_ms,shown_ms,key,key_ms,reading_time_ms,frame,frames_late\r\n"
    "0,1,,,start_screen,Enter,,232.824,,,,40,0\r\n"
    "1,,,,key,,,,13,0.000,,,\r\n"
    "1,1,,,blank,,,14.647,,,,100,0\r\n"
    "1,2,1,1,blank,,50.000,50.010,,,,103,0\r\n"
    "1,3,1,1,word,\"a, b\",100.000,100.020,,,,106,0\r\n"
    "1,3,1,1,fact,more,100.000,100.020,,,,106,0\r\n"
    "1,3,1,1,key,,,,13,120.500,,,\r\n"
    "1,4,1,2,word,c,150.000,183.350,,,,111,2\r\n"
    "1,5,1,3,word,d,200.000,200.030,,,,112,0\r\n"
    "1,,,,presents,\"5 presents on the display's refresh, 1 late by 2 refreshes in all (at most 2)\",,,,,,,\r\n";

// Parses a program's record given as text; a missing header or column reaches the caller as an
// exception.
bench::ProgramRecord ReadRecord(const std::string& text) {
  std::istringstream in(text);
  return bench::ReadProgramRecord(in);
}

// The start screen of run 0 and the key, fact and summary rows are left out, so five rows remain,
// Enter's clear among them. That clear has an empty deadline_ms, which makes it untimed.
TEST(BenchFrames, TheRecordGivesOneRowPerStepAndItsSummary) {
  const bench::ProgramRecord r = ReadRecord(kRecord);
  ASSERT_EQ(r.steps.size(), 5u);
  EXPECT_EQ(r.steps[0].step, 1);
  EXPECT_FALSE(r.steps[0].timed);
  EXPECT_DOUBLE_EQ(r.steps[0].shown_ms, 14.647);
  EXPECT_EQ(r.steps[2].step, 3);
  EXPECT_TRUE(r.steps[2].timed);
  // This step's text is "a, b" in quotes. Splitting the row at every comma would shift the columns
  // and read the wrong one as the shown time.
  EXPECT_DOUBLE_EQ(r.steps[2].shown_ms, 100.02);
  EXPECT_EQ(r.steps[3].frame, std::optional<std::uint64_t>(111));
  EXPECT_EQ(r.steps[3].frames_late, std::optional<std::uint64_t>(2));
  EXPECT_EQ(r.presents, "5 presents on the display's refresh, 1 late by 2 refreshes in all (at most 2)");
  // An immediate run has no frames; LF lines and no BOM read the same.
  const bench::ProgramRecord immediate =
      ReadRecord("run,step,trial,stimulus,event,text,deadline_ms,shown_ms,key,key_ms,reading_time_ms,frame,frames_late\n"
                 "1,1,1,1,word,x,50.000,50.5,,,,,\n");
  ASSERT_EQ(immediate.steps.size(), 1u);
  EXPECT_FALSE(immediate.steps[0].frame);
  EXPECT_TRUE(immediate.presents.empty());
  // A header without the needed columns is an error, and so is an empty input, which has no header
  // at all.
  EXPECT_THROW(ReadRecord("run,step,event\n1,1,word\n"), std::runtime_error);
  EXPECT_THROW(ReadRecord(""), std::runtime_error);
}

// An interval is off when it differs from the refreshes per step, and off as planned when the
// planned frames (frame less frames_late) differ as well. In kRecord the frames 103, 106, 111, 112
// give 3, 5, 1, but the planned ones 103, 106, 109, 112 are 3 apart throughout, so neither odd
// interval was planned.
TEST(BenchFrames, LateStepsAndIntervalsOffTheirRefreshesAreCounted) {
  // kRecord: Enter's clear on 100 (no interval from it: it has no deadline), then 103, 106, 111
  // (planned 109, 2 late), 112; 3 refreshes a step.
  const bench::FrameCounts c = bench::CountFrames(ReadRecord(kRecord), 3);
  EXPECT_EQ(c.steps, 5u);
  EXPECT_EQ(c.on_time, 4u);
  EXPECT_EQ(c.late, 1u);
  EXPECT_EQ(c.late_refreshes, 2u);
  EXPECT_EQ(c.worst, 2u);
  EXPECT_EQ(c.intervals, 3u);
  EXPECT_EQ(c.intervals_off, 2u);  // 5 then 1: the late step and the one after it, on time again
  EXPECT_EQ(c.intervals_off_planned, 0u);
  EXPECT_EQ(c.off, (std::vector<std::int64_t>{5, 1}));

  // A step planned on the refresh after (the nearest refresh to its deadline rounds up) is as planned.
  bench::ProgramRecord planned;
  // No step is late, so the planned frames equal the real ones. The intervals are 3, 4 and 3, and
  // the 4 counts both as off and as planned.
  for (auto [frame, late] : {std::pair{100, 0}, {103, 0}, {107, 0}, {110, 0}}) {
    planned.steps.push_back(bench::RecordedStep{0, 0, true, std::uint64_t(frame), std::uint64_t(late)});
  }
  const bench::FrameCounts p = bench::CountFrames(planned, 3);
  EXPECT_EQ(p.late, 0u);
  EXPECT_EQ(p.intervals_off, 1u);
  EXPECT_EQ(p.intervals_off_planned, 1u);

  // A measured refresh does not divide the step exactly (50 / 16.666 = 3.0001, 1200 / 16.666 =
  // 72.003), so the result is a whole number of refreshes.
  EXPECT_EQ(bench::RefreshesPerStep(50, 16.666), 3);
  EXPECT_EQ(bench::RefreshesPerStep(1200, 16.666), 72);
}

// Onsets from times in milliseconds. The cast drops any fraction of a nanosecond; the comparisons
// of derived times below allow 1e-6 ms, which is one nanosecond.
std::vector<Nanoseconds> Onsets(std::initializer_list<double> ms) {
  std::vector<Nanoseconds> onsets;
  for (double m : ms) onsets.push_back(static_cast<Nanoseconds>(m * 1e6));
  return onsets;
}

// The record and the screen log run on different clocks, so the offset between them is estimated
// as a median, which one odd onset cannot pull away. In "the first seen late" the first pair
// differs by 5003 ms and the others by 5000, so the offset stays 5000 and the 3 ms remain as that
// step's residual.
TEST(BenchFrames, ShownTimesArePairedWithTheOnsetsByTheirMedianOffset) {
  // 14.647 (Enter's clear), 50.01, 100.02, 183.35, 200.03
  const std::vector<bench::RecordedStep> steps = ReadRecord(kRecord).steps;
  struct Case {
    const char* name;
    std::vector<Nanoseconds> onsets;
    std::size_t matched, unmatched;
    double offset, worst;
  } cases[] = {
      {"each a fixed 5000 ms later", Onsets({5014.647, 5050.01, 5100.02, 5183.35, 5200.03}), 5, 0, 5000, 0},
      {"one seen 0.5 ms after the record says", Onsets({5014.647, 5050.01, 5100.02, 5183.85, 5200.03}), 5, 0, 5000, 0.5},
      // The first onset off by 3 ms moves the first guess, not the median.
      {"the first seen late", Onsets({5017.647, 5050.01, 5100.02, 5183.35, 5200.03}), 5, 0, 5000, 3},
      // Step 3's nearest onset is then step 4's, 16.7 ms off: not paired.
      {"a step never seen", Onsets({5014.647, 5050.01, 5100.02, 5200.03}), 4, 1, 5000, 0},
      {"a step seen 9 ms off is not paired", Onsets({5014.647, 5050.01, 5100.02, 5192.35, 5200.03}), 4, 1, 5000, 0},
      {"nothing seen", {}, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::ShownVsSeen r = bench::CompareShownWithSeen(steps, c.onsets, 25, 8);
    EXPECT_EQ(r.matched, c.matched);
    EXPECT_EQ(r.unmatched, c.unmatched);
    EXPECT_NEAR(r.offset_ms, c.offset, 1e-6);
    // The largest residual by size, whatever its sign. It stays 0 when nothing was paired, which
    // is what the last case expects.
    double worst = 0;
    for (double v : r.residuals_ms) worst = std::max(worst, std::fabs(v));
    EXPECT_NEAR(worst, c.worst, 1e-6);
  }
}

// The window is the same as for AnalyseOnsetRun, but Enter's clear at 1200 ms is kept as the first
// onset, since the record has a row for it too. A log without a first mark is refused here as
// well.
TEST(BenchFrames, RunOnsetsAreEntersClearAndTheStepsBetweenTheMarks) {
  EXPECT_EQ(bench::RunOnsets(Read(kRun50), 50),
            (std::vector<Nanoseconds>{1200000000, 1250400000, 1300400000, 1352400000, 1400400000}));
  EXPECT_THROW(bench::RunOnsets(Read("launch 0\n"), 50), std::runtime_error);
}

// Intervals are rounded to the nearest whole refresh and compared with 3; off_at holds the index
// of the onset that ends an odd interval. From 1050 to 1116.7 is 4 refreshes and on to 1150 is 2,
// so onsets 2 and 3 are listed and the pair counts once as long then short. A short interval
// followed by a long one is off twice but not counted as such a pair.
TEST(BenchFrames, TheScreensIntervalsAreCountedInWholeRefreshes) {
  struct Case {
    const char* name;
    std::vector<Nanoseconds> onsets;
    std::size_t off, long_then_short;
    std::vector<std::size_t> off_at;
  } cases[] = {
      {"every step 3 refreshes, a little jitter", Onsets({1000, 1049, 1101.5, 1150, 1199.2}), 0, 0, {}},
      // 58.4 ms is 3.5 refreshes: the nearest count is 4.
      {"a step a refresh late, the next on time", Onsets({1000, 1050, 1116.7, 1150, 1200}), 2, 1, {2, 3}},
      {"a step a refresh early, the next on time", Onsets({1000, 1033.3, 1100, 1150}), 2, 0, {1, 2}},
      {"a step late that stays late: one interval off", Onsets({1000, 1066.7, 1116.7, 1166.7}), 1, 0, {1}},
      {"a step 3.5 refreshes after the one before counts as 4", Onsets({1000, 1058.4}), 1, 0, {1}},
      {"one onset: no interval", Onsets({1000}), 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::SeenRefreshes seen = bench::CountSeenRefreshes(c.onsets, 16.6667, 3);
    // The sizes are unsigned, so subtracting 1 from an empty list would wrap around to a huge
    // number.
    EXPECT_EQ(seen.intervals, c.onsets.empty() ? 0 : c.onsets.size() - 1);
    EXPECT_EQ(seen.off, c.off);
    EXPECT_EQ(seen.long_then_short, c.long_then_short);
    EXPECT_EQ(seen.off_at, c.off_at);
    // The histogram has to account for every interval, the regular ones included.
    std::size_t counted = 0;
    for (const auto& [refreshes, count] : seen.counts) counted += count;
    EXPECT_EQ(counted, seen.intervals);
  }
  const bench::SeenRefreshes late = bench::CountSeenRefreshes(Onsets({1000, 1050, 1116.7, 1150, 1200}), 16.6667, 3);
  EXPECT_EQ(late.counts, (std::map<std::int64_t, std::size_t>{{2, 1}, {3, 2}, {4, 1}}));
}

// The expected figures are each onset less the previous onset plus 50 ms, listed when above 10 ms.
// After the stall at 1242 neither a quick catch-up (1243, 1250) nor a shifted timeline (1292,
// 1342) is late by that measure, so the stall appears once. At 1109.9 the lateness is 9.9, under
// the limit.
TEST(BenchFrames, AStallIsCountedOnceWhetherTheTimelineCatchesUpOrGoesOn) {
  struct Case {
    const char* name;
    std::vector<Nanoseconds> onsets;
    std::vector<double> lateness;  // of the steps counted late
  } cases[] = {
      {"on time, within 10 ms", Onsets({1000, 1050, 1109.9, 1150, 1200}), {}},
      {"a 92 ms stall, then back on the absolute timeline", Onsets({1000, 1050, 1100, 1242, 1243, 1250, 1300}), {92}},
      {"a 92 ms stall, the timeline going on from it", Onsets({1000, 1050, 1100, 1242, 1292, 1342}), {92}},
      {"two stalls", Onsets({1000, 1061, 1111, 1211}), {11, 50}},
      {"one step", Onsets({1000}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<bench::LateStep> late = bench::LateSteps(c.onsets, 50, 10);
    ASSERT_EQ(late.size(), c.lateness.size());
    for (std::size_t i = 0; i < late.size(); ++i) EXPECT_NEAR(late[i].lateness_ms, c.lateness[i], 1e-6);
  }
  const std::vector<bench::LateStep> late = bench::LateSteps(Onsets({1000, 1050, 1100, 1242}), 50, 10);
  ASSERT_EQ(late.size(), 1u);
  // The onset is the time the step appeared, not the time it was due; the due time is recovered by
  // subtracting the lateness, 1242 − 92 = 1150.
  EXPECT_EQ(late[0].onset, 1242 * kMs);
}

// A probe stall is logged at its end, so it covers the time from (time − lateness) to time. It
// explains a late step when it overlaps the span from due to shown, 1150 to 1242 ms, and is long
// enough. The stall logged at 1160 with 40 ms covers 1120 to 1160 and overlaps; the one logged at
// 1149 ends 1 ms too early.
TEST(BenchFrames, ALateStepIsTheMachinesWhenAProbeStalledWhileItWasDue) {
  // The step due at 1150 ms came at 1242 ms.
  const std::vector<bench::LateStep> late{{1242 * kMs, 92}};
  struct Case {
    const char* name;
    std::vector<bench::ProbeStall> stalls;
    std::size_t explained;
  } cases[] = {
      {"no stall", {}, 0},
      {"a 90 ms stall inside the span", {{1241 * kMs, 90 * kMs}}, 1},
      {"a stall overlapping its start", {{1160 * kMs, 40 * kMs}}, 1},
      {"a stall that ended before it was due", {{1149 * kMs, 40 * kMs}}, 0},
      {"a stall after it was shown", {{1300 * kMs, 50 * kMs}}, 0},
      {"a stall too short to count", {{1200 * kMs, 2 * kMs}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bench::LateStepsWithAProbeStall(late, c.stalls, 5 * kMs), c.explained) << c.name;
  }
  std::istringstream probe("# bench_sleep_probe\nlate 1241000000 90000000\n");
  const std::vector<bench::ProbeStall> read = bench::ReadProbeLog(probe);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].lateness, 90 * kMs);
  std::istringstream bad("late 1 2 3\n");
  EXPECT_THROW(bench::ReadProbeLog(bad), std::runtime_error);
}

// A run with --trigger: the start screen before Enter, Enter's key, three steps (the last presented
// at once: no planned_ms), Escape, and the summary row.
const char kTriggerRecord[] =
    "\xEF\xBB\xBFrun,step,event,text,shown_ms,key,key_ms,planned_ms,trigger,trigger_ms\r\n"
    "1,,start_screen,x,20.000,,,,200,20.100\r\n"
    "1,,data_file,sorbekdata.txt,,,,,,\r\n"
    "1,,key,,,13,0.000,,250,0.200\r\n"
    "1,1,blank,,0.500,,,0.400,201,0.450\r\n"
    "1,2,cross,\"a, b\",50.700,,,50.400,202,50.550\r\n"
    "1,3,word,,100.300,,,,111,100.450\r\n"
    "1,3,key,,,27,150.000,,251,150.100\r\n"
    "1,3,trigger,\"trigger: 6 codes sent on /dev/pts/3; 0 more than 1 ms after the refresh that showed their step, "
    "0 more than 1 ms before it\",,,,,\r\n";

// Parses a record with trigger columns given as text, letting the reader's exceptions through.
bench::TriggerRecord ReadTriggers(const std::string& text) {
  std::istringstream in(text);
  return bench::ReadTriggerRecord(in);
}

// The stand-in's log of kTriggerRecord's run: Enter's code at 5000.2 ms puts the run's origin at
// 5000 ms; each code cleared 10 ms later.
std::vector<bench::PortByte> TriggerLog(std::initializer_list<std::pair<double, int>> codes) {
  // The log opens with a zero byte before any code. Zero bytes are the port being cleared, not
  // codes, so the counts expected below leave them out.
  std::vector<bench::PortByte> log{{1000, 0}};
  for (auto [ms, code] : codes) {
    log.push_back({static_cast<Nanoseconds>(ms * 1e6), code});
    log.push_back({static_cast<Nanoseconds>((ms + 10) * 1e6), 0});
  }
  return log;
}

TEST(BenchTriggers, TheLogAndTheRecordAreRead) {
  std::istringstream in("11514171317831 0\n\n11514189016809 200\n");
  const std::vector<bench::PortByte> log = bench::ReadTriggerBoxLog(in);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].time, 11514189016809);
  EXPECT_EQ(log[1].byte, 200);
  // A line is one time and one byte from 0 to 255, so 256, a missing field, an extra field and a
  // word in place of the time are all refused.
  for (const char* line : {"123 256", "123", "123 4 5", "soon 4"}) {
    std::istringstream bad(std::string("1 0\n") + line + "\n");
    try {
      bench::ReadTriggerBoxLog(bad);
      ADD_FAILURE() << "accepted: " << line;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }

  const bench::TriggerRecord r = ReadTriggers(kTriggerRecord);
  // One entry for each row with a trigger value, in the record's order; the data_file row and the
  // summary row have none.
  ASSERT_EQ(r.codes.size(), 6u);
  std::vector<int> codes;
  for (const bench::RecordedTrigger& t : r.codes) codes.push_back(t.code);
  EXPECT_EQ(codes, (std::vector<int>{200, 250, 201, 202, 111, 251}));
  EXPECT_EQ(r.codes[1].event, "key");
  EXPECT_EQ(r.codes[1].key, std::optional<int>(13));
  EXPECT_FALSE(r.codes[2].key);
  EXPECT_EQ(r.codes[3].shown_ms, std::optional<double>(50.7));
  EXPECT_EQ(r.codes[3].planned_ms, std::optional<double>(50.4));
  EXPECT_EQ(r.codes[3].trigger_ms, std::optional<double>(50.55));
  EXPECT_FALSE(r.codes[4].planned_ms);
  // Searching backwards from position 0 can match at the start only, so this checks a prefix.
  EXPECT_EQ(r.summary.rfind("trigger: 6 codes sent on /dev/pts/3; ", 0), 0u) << r.summary;
  EXPECT_THROW(ReadTriggers("run,step,event,text,shown_ms,key,planned_ms,trigger\r\n"), std::runtime_error);
  EXPECT_THROW(ReadTriggers(""), std::runtime_error);
}

// Enter's code joins the two clocks: it arrived at 5000.2 ms and was sent 0.2 ms into the run, so
// the run's origin is 5000 ms on the log's clock. A step's arrival less that origin is then
// compared with its shown time: 5050.5 − 5000 − 50.7 = −0.2, a code that came before its picture.
TEST(BenchTriggers, ArrivalsAreTimedFromEntersCodeAgainstTheStepsShownAndPlannedTimes) {
  const bench::TriggerTimes t = bench::CompareTriggers(
      ReadTriggers(kTriggerRecord).codes,
      TriggerLog({{4980.1, 200}, {5000.2, 250}, {5000.65, 201}, {5050.5, 202}, {5100.8, 111}, {5150.15, 251}}));
  EXPECT_EQ(t.logged, 6u);
  EXPECT_EQ(t.recorded, 6u);
  EXPECT_FALSE(t.first_difference);
  EXPECT_TRUE(t.has_enter);
  // The steps only: not the start screen (before Enter, its time from the session's start), not Escape.
  ASSERT_EQ(t.arrival_minus_shown_ms.size(), 3u);
  EXPECT_NEAR(t.arrival_minus_shown_ms[0], 0.15, 1e-6);  // 5000.65 − 5000 − 0.5
  EXPECT_NEAR(t.arrival_minus_shown_ms[1], -0.2, 1e-6);
  EXPECT_NEAR(t.arrival_minus_shown_ms[2], 0.5, 1e-6);
  // The step presented at once has no planned time.
  ASSERT_EQ(t.sent_minus_planned_ms.size(), 2u);
  // Taken within the record alone, trigger_ms less planned_ms (0.45 − 0.4), so the joining of the
  // clocks has no part in it.
  EXPECT_NEAR(t.sent_minus_planned_ms[0], 0.05, 1e-6);
  EXPECT_NEAR(t.sent_minus_planned_ms[1], 0.15, 1e-6);
  // These stay on the log's own clock, without the origin taken off, so that they can be paired
  // with onsets from the screen.
  EXPECT_EQ(t.step_arrivals, (std::vector<Nanoseconds>{5000650000, 5050500000, 5100800000}));
}

// Codes are matched by position, so after one mismatch the later pairs would belong to different
// steps, and no times are given. The index counts from 0: with 202 missing, position 3 holds 111.
// When one list is merely shorter, the index is the shorter one's length, as with 5 codes logged
// of 6.
TEST(BenchTriggers, CodesThatDifferFromTheRecordAreNotTimed) {
  struct Case {
    const char* name;
    std::vector<bench::PortByte> log;
    std::size_t logged, first_difference;
  } cases[] = {
      {"a code never arrived", TriggerLog({{1, 200}, {2, 250}, {3, 201}, {5, 111}, {6, 251}}), 5, 3},
      {"another code in its place", TriggerLog({{1, 200}, {2, 250}, {3, 203}, {4, 202}, {5, 111}, {6, 251}}), 6, 2},
      {"the last one never arrived", TriggerLog({{1, 200}, {2, 250}, {3, 201}, {4, 202}, {5, 111}}), 5, 5},
      {"one more than recorded", TriggerLog({{1, 200}, {2, 250}, {3, 201}, {4, 202}, {5, 111}, {6, 251}, {7, 5}}), 7,
       6},
      {"nothing arrived", TriggerLog({}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::TriggerTimes t = bench::CompareTriggers(ReadTriggers(kTriggerRecord).codes, c.log);
    EXPECT_EQ(t.logged, c.logged);
    EXPECT_EQ(t.first_difference, std::optional<std::size_t>(c.first_difference));
    EXPECT_TRUE(t.arrival_minus_shown_ms.empty());
    EXPECT_TRUE(t.sent_minus_planned_ms.empty());
  }
}

// The codes of both runs are still compared in order, so the log has to hold all eight, but the
// second run's step adds no timing and three remain.
TEST(BenchTriggers, OnlyEntersRunIsTimedAndNothingWithoutEntersCode) {
  // A second run after the first (Enter again on its start screen): its times have an origin of
  // their own.
  const std::string two_runs = std::string(kTriggerRecord) + "2,,start_screen,x,900.000,,,,200,900.100\r\n" +
                               "2,1,blank,,0.500,,,0.400,201,0.450\r\n";
  const bench::TriggerTimes t = bench::CompareTriggers(
      ReadTriggers(two_runs).codes, TriggerLog({{4980.1, 200}, {5000.2, 250}, {5000.65, 201}, {5050.5, 202},
                                                {5100.8, 111}, {5150.15, 251}, {5900, 200}, {5950, 201}}));
  EXPECT_FALSE(t.first_difference);
  EXPECT_EQ(t.arrival_minus_shown_ms.size(), 3u);

  // Without Enter's code (a codes file gave Enter none) the two clocks cannot be joined.
  const bench::TriggerRecord no_enter = ReadTriggers(
      "run,step,event,text,shown_ms,key,key_ms,planned_ms,trigger,trigger_ms\n"
      "1,,key,,,13,0.000,,,\n"
      "1,1,blank,,0.500,,,0.400,201,0.450\n");
  // The key row has an empty trigger, so the record holds the single code 201. It agrees with the
  // log, and the timing is left out only because the origin is unknown.
  const bench::TriggerTimes n = bench::CompareTriggers(no_enter.codes, TriggerLog({{5000.5, 201}}));
  EXPECT_FALSE(n.first_difference);
  EXPECT_FALSE(n.has_enter);
  EXPECT_TRUE(n.arrival_minus_shown_ms.empty());
}

// An arrival is paired with the nearest onset when that is within the limit of 8.333 ms, and an
// onset serves one arrival at most. The arrival at 108 is 8 ms after 100 and 8.7 ms before 116.7,
// so it goes to 100. Of 100.1 and 100.3 the first takes the onset and the second stays unmatched.
// A negative offset means that the code came before the picture.
TEST(BenchTriggers, ArrivalsArePairedWithTheNearestScreenChangeOnce) {
  struct Case {
    const char* name;
    std::vector<Nanoseconds> arrivals, onsets;
    std::size_t unmatched;
    std::vector<double> offsets;
  } cases[] = {
      {"each near its own", Onsets({100.2, 150.1, 199.7}), Onsets({100, 150, 200}), 0, {0.2, 0.1, -0.3}},
      {"the nearer of two", Onsets({108}), Onsets({100, 116.7}), 0, {8}},
      {"too far from any", Onsets({125}), Onsets({100, 150}), 1, {}},
      {"an onset taken once", Onsets({100.1, 100.3}), Onsets({100}), 1, {0.1}},
      {"before the first and after the last", Onsets({99, 201}), Onsets({100, 200}), 0, {-1, 1}},
      {"no screen changes", Onsets({100}), {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::ArrivalsVsSeen r = bench::CompareArrivalsWithSeen(c.arrivals, c.onsets, 8.333);
    EXPECT_EQ(r.unmatched, c.unmatched);
    ASSERT_EQ(r.arrival_minus_onset_ms.size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) EXPECT_NEAR(r.arrival_minus_onset_ms[i], c.offsets[i], 1e-6);
  }
}

}  // namespace
