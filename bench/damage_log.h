// The log that damage_recorder writes while a program runs, and the step onsets read from it: each
// step shows up as a burst of screen changes, and its onset is the first change of the burst.
//
// Log lines (times are CLOCK_MONOTONIC nanoseconds; '#' starts a comment line):
//   launch TIME                  the program was started
//   damage TIME X Y WIDTH HEIGHT a part of the screen changed
//   mark TIME                    first mark: the start screen is up, Enter follows; second mark:
//                                the run is over, Escape follows (which changes the screen too)
//   exit TIME CODE PEAK_RSS_KIB  the program ended
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

namespace bench {

using Nanoseconds = std::int64_t;

struct Damage {
  Nanoseconds time = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

struct DamageLog {
  std::optional<Nanoseconds> launch;
  std::vector<Nanoseconds> marks;
  std::optional<Nanoseconds> exit;
  int exit_code = 0;
  long peak_rss_kib = 0;
  std::vector<Damage> damages;  // in the order received
};

// Throws std::runtime_error naming the line for a line it cannot read.
DamageLog ReadDamageLog(std::istream& in);

// The first time of each burst of damage in [from, until): a burst goes on while each damage comes
// at most `gap` after the one before it.
std::vector<Nanoseconds> BurstOnsets(const std::vector<Damage>& damages, Nanoseconds from, Nanoseconds until,
                                     Nanoseconds gap);

// One black-box run, as read from its log.
struct OnsetRun {
  std::size_t steps_seen = 0;             // bursts after the one of Enter
  std::vector<double> intervals_ms;       // between consecutive step onsets
  std::optional<double> start_screen_ms;  // from launch to the last change before the first mark
  std::optional<double> peak_rss_mb;      // millions of bytes
};

// Splits the changes between the two marks (after the first, without a second) into bursts with a
// gap of a quarter of the nominal step: the first burst is Enter's clear, each later one a step.
// Throws std::runtime_error without a mark.
OnsetRun AnalyseOnsetRun(const DamageLog& log, double nominal_ms);

}  // namespace bench
