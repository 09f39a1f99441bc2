// What the timing benchmark's figures rest on: the statistics, reading damage logs, and turning
// screen changes into step onsets.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/damage_log.h"
#include "bench/stats.h"
#include "bench/targets.h"

namespace {

using bench::Damage;
using bench::Nanoseconds;

constexpr Nanoseconds kMs = 1000000;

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
         std::vector<double> v;
         for (int i = 100; i >= 0; --i) v.push_back(i);
         return v;
       }(), 99, 99},
      {"p99 between the two largest", {0, 0, 0, 1, 1, 3}, 99, 2.9},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(bench::Percentile(c.values, c.p), c.expected) << c.name;
}

TEST(BenchStats, PercentileRefusesNoValuesAndRanksOutsideZeroToHundred) {
  EXPECT_THROW(bench::Percentile({}, 50), std::invalid_argument);
  EXPECT_THROW(bench::Percentile({1, 2}, -1), std::invalid_argument);
  EXPECT_THROW(bench::Percentile({1, 2}, 100.5), std::invalid_argument);
  EXPECT_THROW(bench::Max({}), std::invalid_argument);
}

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
  EXPECT_NEAR(s.sd, 1.89737, 1e-5);
  EXPECT_DOUBLE_EQ(s.max_abs_dev, 3);
  EXPECT_DOUBLE_EQ(s.p99_abs_dev, 3);
  EXPECT_THROW(bench::SpreadOf({}), std::invalid_argument);
}

TEST(BenchStats, SummaryGivesMedianP99AndLargest) {
  std::vector<double> lateness(99, 0.01);
  lateness.push_back(2.0);
  const bench::Summary s = bench::Summarize(lateness);
  EXPECT_EQ(s.count, 100u);
  EXPECT_DOUBLE_EQ(s.median, 0.01);
  EXPECT_NEAR(s.p99, 0.01 + (2.0 - 0.01) * 0.01, 1e-12);
  EXPECT_DOUBLE_EQ(s.max, 2.0);
}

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
  ASSERT_TRUE(log.launch && log.exit);
  EXPECT_EQ(*log.launch, 1000);
  EXPECT_EQ(log.marks, (std::vector<Nanoseconds>{3000, 5000}));
  EXPECT_EQ(*log.exit, 6000);
  EXPECT_EQ(log.exit_code, 0);
  EXPECT_EQ(log.peak_rss_kib, 23456);
  ASSERT_EQ(log.damages.size(), 2u);
  EXPECT_EQ(log.damages[1].time, 4000);
  EXPECT_EQ(log.damages[1].x, 345);
  EXPECT_EQ(log.damages[1].y, 295);
  EXPECT_EQ(log.damages[1].width, 384);
  EXPECT_EQ(log.damages[1].height, 128);
}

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
      ADD_FAILURE() << "accepted: " << line;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

std::vector<Damage> At(std::initializer_list<Nanoseconds> times) {
  std::vector<Damage> damages;
  for (Nanoseconds t : times) {
    Damage d;
    d.time = t;
    damages.push_back(d);
  }
  return damages;
}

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

TEST(BenchOnsets, ARunGivesItsStepsIntervalsStartScreenAndPeakRss) {
  const bench::OnsetRun run = bench::AnalyseOnsetRun(Read(kRun50), 50);
  EXPECT_EQ(run.steps_seen, 4u);
  ASSERT_EQ(run.intervals_ms.size(), 3u);
  EXPECT_NEAR(run.intervals_ms[0], 50.0, 1e-9);
  EXPECT_NEAR(run.intervals_ms[1], 52.0, 1e-9);
  EXPECT_NEAR(run.intervals_ms[2], 48.0, 1e-9);
  ASSERT_TRUE(run.start_screen_ms);
  EXPECT_NEAR(*run.start_screen_ms, 85.1, 1e-9);
  ASSERT_TRUE(run.peak_rss_mb);
  EXPECT_NEAR(*run.peak_rss_mb, 24000 * 1024 / 1e6, 1e-9);
}

TEST(BenchOnsets, WithoutASecondMarkEverythingAfterTheFirstCounts) {
  std::string log = kRun50;
  log.erase(log.find("mark 2000000000\n"), std::string("mark 2000000000\n").size());
  const bench::OnsetRun run = bench::AnalyseOnsetRun(Read(log), 50);
  EXPECT_EQ(run.steps_seen, 5u);  // Escape's change taken for a step
}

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
  EXPECT_THROW(bench::AnalyseOnsetRun(Read("launch 0\ndamage 20 0 0 1 1\n"), 50), std::runtime_error);
}

}  // namespace

namespace {

bench::Spread SpreadWith(double sd, double p99) {
  bench::Spread s;
  s.count = 100;
  s.sd = sd;
  s.p99_abs_dev = p99;
  return s;
}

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
    EXPECT_EQ(j.target.empty(), !c.met.has_value());
  }
  // Without a reference a relative target cannot be judged.
  EXPECT_FALSE(bench::JudgeSpread(bench::ParseSpreadTarget("relative"), reference, nullptr).met.has_value());
  for (const char* bad : {"", "1.5", "1.5,", "x,y", "1.5,0.5ms", "-1,0.5", "relative ", "sd:", "sd:0", "sd:2x"}) {
    EXPECT_THROW(bench::ParseSpreadTarget(bad), std::invalid_argument) << bad;
  }
}

TEST(BenchTargets, PeakMemoryGrowsWithTwoScreenImagesBeyond1024x768) {
  EXPECT_DOUBLE_EQ(bench::PeakRssTargetMb(1024, 768), 40.0);
  EXPECT_DOUBLE_EQ(bench::PeakRssTargetMb(800, 600), 40.0);
  EXPECT_NEAR(bench::PeakRssTargetMb(1920, 1080), 40.0 + 2 * 4 * (1920.0 * 1080 - 1024.0 * 768) / 1e6, 1e-9);
}

}  // namespace
