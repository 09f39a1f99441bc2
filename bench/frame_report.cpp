// Rows of the results table for one run seen by the damage recorder: its steps more than 10 ms late;
// with the program's CSV record (--record), the refreshes its steps were shown on and its recorded
// shown times against what the recorder saw; with probe logs (--probe), the machine's own stalls
// during the run.
//
// usage: bench_frame_report NOMINAL_MS DAMAGE_LOG LABEL [--record CSV] [--probe LOG]... [--judge]
//                           [--seen-refreshes] [--first-is-step]
//   LABEL    the run's name in the table
//   --judge  give the late steps a target (none late): for the programs, not the reference client
//   --seen-refreshes  a row of the intervals between the screen changes in whole refreshes, each
//                     against the step's (NOMINAL_MS at 60 Hz): what an observer of the screen counts
//   --first-is-step   the run's first screen change after the first mark is its first step (a page
//                     whose Enter shows the first step), not a clear before it
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/damage_log.h"
#include "bench/frames.h"
#include "bench/rows.h"
#include "bench/stats.h"

namespace {

// Xvfb's virtual refresh: 60 Hz, refresh n at n × 16666 µs.
constexpr double kRefreshMs = 16.666;
// LateSteps compares strictly, so a step exactly 10 ms late is not counted. The row's title spells
// out the same limit as text and has to change with it.
constexpr double kLateStepMs = 10.0;
// Fixed prints this limit without decimals in the target column, while the verdict compares the
// exact value; a fractional limit would therefore show rounded in the table.
constexpr double kMaxResidualP99Ms = 1.0;
// 5 ms in nanoseconds. It decides both which stalls are counted and which may explain a late step,
// and the row's title repeats it as text.
constexpr bench::Nanoseconds kProbeStall = 5000000;

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The result type is whatever `read` returns, so one helper serves the damage log, the probe logs
// and the record. Binary mode hands the bytes on as they are in the file, line ends included.
template <typename Read>
auto ReadFile(const std::string& path, Read read) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return read(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: bench_frame_report NOMINAL_MS DAMAGE_LOG LABEL [--record CSV] [--probe LOG]... [--judge] "
                 "[--seen-refreshes] [--first-is-step]\n";
    return 2;
  }
  try {
    const double nominal_ms = std::atof(argv[1]);
    const std::string label = argv[3];
    std::optional<std::string> record_path;
    std::vector<std::string> probes;
    bool judge = false, seen_refreshes = false, first_is_step = false;
    for (int i = 4; i < argc; ++i) {
      const std::string arg = argv[i];
      // An option that takes a value matches only when another argument follows it. A trailing
      // --record or --probe therefore falls through to the last branch and is reported as unknown.
      if (arg == "--record" && i + 1 < argc) {
        record_path = argv[++i];
      } else if (arg == "--probe" && i + 1 < argc) {
        probes.push_back(argv[++i]);
      } else if (arg == "--judge") {
        judge = true;
      } else if (arg == "--seen-refreshes") {
        seen_refreshes = true;
      } else if (arg == "--first-is-step") {
        first_is_step = true;
      } else {
        throw std::invalid_argument("unknown argument " + arg);
      }
    }
    // Each row goes straight to standard output, so rows written before a later exception stay
    // there. Without a value in `met` the verdict column is empty: the row informs but does not
    // judge.
    auto row = [&](const std::string& measurement, const std::string& result, const std::string& target,
                   std::optional<bool> met) {
      bench::WriteRow(std::cout, {measurement, label, result, target, met ? bench::Verdict(*met) : ""});
    };

    const bench::DamageLog log = ReadFile(argv[2], bench::ReadDamageLog);
    const std::vector<bench::Nanoseconds> onsets = bench::RunOnsets(log, nominal_ms);  // Enter's clear first
    // Onsets {E, a, b} give the steps {a, b}, or all three with --first-is-step. The test for
    // empty has to come first, because begin() + 1 is not valid on an empty vector. `onsets`
    // itself stays whole, as the comparison with the record further down needs Enter's clear too.
    const std::vector<bench::Nanoseconds> steps(onsets.empty() || first_is_step ? onsets.begin() : onsets.begin() + 1,
                                                onsets.end());
    // Lateness is taken from the interval before a step, so the first step is never in this list,
    // though it is counted in the total that the row prints.
    const std::vector<bench::LateStep> late = bench::LateSteps(steps, nominal_ms, kLateStepMs);
    {
      std::string result = std::to_string(late.size()) + " of " + std::to_string(steps.size());
      if (!late.empty()) {
        double worst = 0;
        for (const bench::LateStep& s : late) worst = std::max(worst, s.lateness_ms);
        result += ", the latest " + Fixed(worst, 1) + " ms";
      }
      row("steps > 10 ms late after the step before (seen by the recorder)", result, judge ? "none" : "",
          judge ? std::optional<bool>(late.empty()) : std::nullopt);
    }
    if (seen_refreshes) {
      const std::int64_t per_step = bench::RefreshesPerStep(nominal_ms, kRefreshMs);
      const bench::SeenRefreshes seen = bench::CountSeenRefreshes(steps, kRefreshMs, per_step);
      // With a step of 3 refreshes and counts of 97 × 3, 1 × 2 and 2 × 4, this gives "97 of 100;
      // the others: 1 × 2 2 × 4", in rising order of length because `counts` is a sorted map.
      std::string result = std::to_string(seen.intervals - seen.off) + " of " + std::to_string(seen.intervals);
      if (seen.off > 0) {
        result += "; the others:";
        for (const auto& [refreshes, count] : seen.counts) {
          if (refreshes != per_step) result += " " + std::to_string(count) + " × " + std::to_string(refreshes);
        }
        result += " (intervals";
        for (std::size_t at : seen.off_at) result += " " + std::to_string(at);
        // `off_at` stops growing at 8 entries while `off` goes on counting, so a difference
        // between them means that the list is cut short.
        if (seen.off > seen.off_at.size()) result += " …";
        result += "); " + std::to_string(seen.long_then_short) + " a step a refresh late, the next on time";
      }
      // A run with no intervals also has none off, so the verdict asks for at least one interval;
      // otherwise an empty run would pass.
      row("intervals of " + std::to_string(per_step) + " refreshes between the screen changes (seen by the recorder)",
          result, "all " + std::to_string(per_step), judge ? std::optional<bool>(seen.off == 0 && seen.intervals > 0)
                                                            : std::nullopt);
    }
    // Both marks are needed to bound the run. With only one the row is left out, and marks[1] is
    // never read.
    if (!probes.empty() && log.marks.size() > 1) {
      std::vector<bench::ProbeStall> stalls;
      for (const std::string& path : probes) {
        for (const bench::ProbeStall& s : ReadFile(path, bench::ReadProbeLog)) {
          // Keeps a stall whose span from planned to actual wake-up touches the run. With marks at
          // 100 and 200, one that woke at 210 after a lateness of 20 began at 190 and is kept; one
          // that woke at 95 is dropped.
          if (s.time >= log.marks[0] && s.time - s.lateness <= log.marks[1]) stalls.push_back(s);
        }
      }
      std::size_t count = 0;
      bench::Nanoseconds longest = 0;
      for (const bench::ProbeStall& s : stalls) {
        // The longest is taken over all kept stalls, also those under the limit, so the row can
        // read "0 (the longest 3.2 ms)".
        longest = std::max(longest, s.lateness);
        if (s.lateness >= kProbeStall) ++count;
      }
      row("the probes' wake-ups ≥ 5 ms late (the machine's stalls); late steps during one",
          std::to_string(count) + " (the longest " + Fixed(static_cast<double>(longest) / 1e6, 1) + " ms); " +
              std::to_string(bench::LateStepsWithAProbeStall(late, stalls, kProbeStall)) + " of " +
              std::to_string(late.size()),
          "", std::nullopt);
    }
    // The rows from here on compare against the program's own record, so a run without one ends
    // here successfully.
    if (!record_path) return 0;

    const bench::ProgramRecord record = ReadFile(*record_path, bench::ReadProgramRecord);
    const std::int64_t per_step = bench::RefreshesPerStep(nominal_ms, kRefreshMs);
    const bench::FrameCounts frames = bench::CountFrames(record, per_step);
    {
      std::string result = std::to_string(frames.on_time) + " of " + std::to_string(record.steps.size());
      if (frames.late > 0) {
        result += "; " + std::to_string(frames.late) + " late by " + std::to_string(frames.late_refreshes) +
                  " refreshes in all (at most " + std::to_string(frames.worst) + ")";
      }
      if (frames.without_frame > 0) result += "; " + std::to_string(frames.without_frame) + " without a frame";
      // The total includes steps without a frame, which are never counted as on time, so a single
      // one fails this row. An empty record fails as well. The verdicts on the record do not
      // depend on --judge.
      row("steps on their planned refresh (the record's frames_late)", result, "all",
          frames.on_time == record.steps.size() && !record.steps.empty());
    }
    {
      std::string result = std::to_string(frames.intervals - frames.intervals_off) + " of " +
                           std::to_string(frames.intervals);
      if (frames.intervals_off > 0) {
        result += "; the others:";
        for (std::int64_t r : frames.off) result += " " + std::to_string(r);
        if (frames.intervals_off > frames.off.size()) result += " …";
        if (frames.intervals_off_planned > 0) {
          result += " (" + std::to_string(frames.intervals_off_planned) + " planned so)";
        }
      }
      // Intervals of another length are accepted as long as each was also planned that way; one
      // that a late step stretched or shortened fails the row.
      row("intervals of " + std::to_string(per_step) + " refreshes (the record's frames)", result,
          "all " + std::to_string(per_step) + ", or as planned",
          frames.intervals > 0 && frames.intervals_off == frames.intervals_off_planned);
    }
    // The two windows serve two passes: half a step (25 ms for 50 ms steps) to find the offset
    // between the time bases, then half a refresh (8.333 ms) for the final pairs. All onsets go
    // in, since the record has a row for Enter's clear too.
    const bench::ShownVsSeen compared = bench::CompareShownWithSeen(record.steps, onsets, nominal_ms / 2, kRefreshMs / 2);
    if (compared.residuals_ms.empty()) {
      row("recorded shown time against the recorder: p99 / max |residual|", "no step paired",
          "p99 ≤ " + Fixed(kMaxResidualP99Ms, 0) + " ms", false);
    } else {
      // Percentile and maximum are taken over magnitudes, so a step seen too early weighs as much
      // as one seen too late.
      std::vector<double> magnitudes;
      for (double r : compared.residuals_ms) magnitudes.push_back(std::fabs(r));
      const double p99 = bench::Percentile(magnitudes, 99);
      std::string result = Fixed(p99, 2) + " / " + Fixed(bench::Max(magnitudes), 2) + " ms (" +
                           std::to_string(compared.matched) + " steps paired";
      if (compared.unmatched > 0) {
        result += ", " + std::to_string(compared.unmatched) + " not: no onset within half a refresh";
      }
      result += ")";
      // Steps without a partner leave no residual and would not show in the percentile, so they
      // fail the row on their own.
      row("recorded shown time against the recorder: p99 / max |residual|", result,
          "p99 ≤ " + Fixed(kMaxResidualP99Ms, 0) + " ms", p99 <= kMaxResidualP99Ms && compared.unmatched == 0);
    }
    row("the program's summary (the record's last row, as on stderr)",
        record.presents.empty() ? "none written" : record.presents, "", std::nullopt);
  } catch (const std::exception& e) {
    // Unreadable files, bad lines, missing columns and unknown arguments all end here with status
    // 1; too few arguments return 2 before anything is read.
    std::cerr << "bench_frame_report: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
