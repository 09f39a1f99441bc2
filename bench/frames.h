// The frame-locked runs checked from both sides: the program's own record (the refresh each step was
// shown on, how many refreshes late, its shown time) against the screen changes the damage recorder
// saw; and the late steps of any run, with the stalls a high-priority probe saw at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/damage_log.h"

namespace bench {

// A session's CSV record read back (UTF-8 with or without a BOM, CRLF or LF lines, blank lines
// skipped, quoted fields allowed): its rows after the header line, each at least as long as the
// header, and where each column the header names is. Throws std::runtime_error for an empty record
// or a column it does not have.
class RecordTable {
 public:
  explicit RecordTable(std::istream& in);
  std::size_t Column(const char* name) const;
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// One step as the program's CSV record has it (the first row of each step of the first run: run 0,
// the start screen, is left out).
struct RecordedStep {
  int step = 0;
  double shown_ms = 0;  // from the run's Enter
  bool timed = false;   // it had a deadline (the clear on Enter has none)
  std::optional<std::uint64_t> frame;
  std::optional<std::uint64_t> frames_late;
};

struct ProgramRecord {
  std::vector<RecordedStep> steps;  // in step order
  std::string presents;             // the text of the closing "presents" row, empty without one
};

// Reads the record (UTF-8 with or without a BOM, CRLF or LF lines, the columns named by the header
// line, quoted fields allowed). Throws std::runtime_error for a record without the needed columns.
ProgramRecord ReadProgramRecord(std::istream& in);

// Which refreshes the steps came on, from the record alone.
struct FrameCounts {
  std::size_t steps = 0;           // steps with a frame
  std::size_t on_time = 0;         // frames_late 0
  std::size_t late = 0;            // frames_late above 0
  std::uint64_t late_refreshes = 0;  // summed
  std::uint64_t worst = 0;          // the most refreshes one step was late
  std::size_t without_frame = 0;   // steps shown with no frame reported
  std::size_t intervals = 0;       // between consecutive timed steps with frames
  std::size_t intervals_off = 0;   // not `planned_refreshes` apart
  std::size_t intervals_off_planned = 0;  // of those, planned so (their planned refreshes differ too)
  std::vector<std::int64_t> off;   // the refresh counts of the intervals that were off (at most 8)
};
// `planned_refreshes`: whole refreshes per step (50 ms at 60 Hz: 3). A step's planned refresh is
// its frame less its frames_late.
FrameCounts CountFrames(const ProgramRecord& record, std::int64_t planned_refreshes);

// Whole refreshes in `step_ms` at a refresh of `refresh_ms` (nearest).
std::int64_t RefreshesPerStep(double step_ms, double refresh_ms);

// The record's shown times against the recorder's onsets (absolute CLOCK_MONOTONIC; Enter's clear
// included, as the record has it): each
// recorded step is paired with the onset nearest to its shown time plus the offset (first the
// first step's onset, then the median offset of the pairs found within `guess_window_ms`), within
// `window_ms` of it; each onset paired once.
struct ShownVsSeen {
  std::size_t matched = 0;
  std::size_t unmatched = 0;        // recorded steps with no onset within the window
  double offset_ms = 0;              // median of onset − shown
  std::vector<double> residuals_ms;  // onset − shown − offset, of the matched steps
};
ShownVsSeen CompareShownWithSeen(const std::vector<RecordedStep>& steps, const std::vector<Nanoseconds>& onsets,
                                 double guess_window_ms, double window_ms);

// The intervals between successive screen changes (step onsets, CLOCK_MONOTONIC) in whole refreshes
// of `refresh_ms` (the nearest), against `planned_refreshes` each: what an observer of the screen
// counts, whatever the program's record says.
struct SeenRefreshes {
  std::size_t intervals = 0;
  std::size_t off = 0;                     // not `planned_refreshes` long
  std::size_t long_then_short = 0;         // of those, pairs one refresh long then one short: a step a refresh late, the next on time
  std::map<std::int64_t, std::size_t> counts;  // refreshes -> intervals that long
  std::vector<std::size_t> off_at;         // the intervals off, by number (the first 1), at most 8
};
SeenRefreshes CountSeenRefreshes(const std::vector<Nanoseconds>& onsets, double refresh_ms,
                                 std::int64_t planned_refreshes);

// The onsets of the bursts from the first mark to the second: Enter's clear, then each step.
std::vector<Nanoseconds> RunOnsets(const DamageLog& log, double nominal_ms);

// A probe's log: one line "late TIME LATENESS" (CLOCK_MONOTONIC ns) for each wake-up it saw late.
struct ProbeStall {
  Nanoseconds time = 0;      // when it woke
  Nanoseconds lateness = 0;  // after its planned wake-up
};
std::vector<ProbeStall> ReadProbeLog(std::istream& in);

// The steps that came more than `threshold_ms` after their time counted from the step before
// (onset − previous onset − nominal): each stall is counted once, whether the program's timeline
// catches up afterwards (absolute deadlines) or goes on from the late step (each interval timed
// from the tick before, as the programs do).
struct LateStep {
  Nanoseconds onset = 0;
  double lateness_ms = 0;
};
std::vector<LateStep> LateSteps(const std::vector<Nanoseconds>& step_onsets, double nominal_ms,
                                double threshold_ms);
// A late step explained by the machine: a probe stall of at least `min_stall` whose span
// [time − lateness, time] overlaps the span the step was late [onset − lateness, onset].
std::size_t LateStepsWithAProbeStall(const std::vector<LateStep>& late, const std::vector<ProbeStall>& stalls,
                                     Nanoseconds min_stall);

}  // namespace bench
