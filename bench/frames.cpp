// The frame-locked runs from the record and from the recorder; late steps and the probe's stalls.
#include "bench/frames.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bench/stats.h"
#include "platform/csv.h"

namespace bench {
namespace {

// An empty field means that the record has no value, which is kept apart from 0. stoull stops at
// the first character that is not a digit, so comparing `used` with the length is what rejects
// text such as "12x".
std::optional<std::uint64_t> Unsigned(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  const unsigned long long v = std::stoull(text, &used);
  if (used != text.size()) throw std::runtime_error("not a count in the record: " + text);
  return v;
}

double Ms(Nanoseconds ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

RecordTable::RecordTable(std::istream& in) {
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The BOM is taken off before parsing; left in place it would become part of the first column's
  // name, and Column would not find it.
  rows_ = platform::ReadCsv(platform::WithoutUtf8Bom(bytes), platform::BlankLines::kSkipped);
  if (rows_.empty()) throw std::runtime_error("the record is empty");
  header_ = std::move(rows_.front());
  rows_.erase(rows_.begin());
  // Short rows are filled up with empty fields, so an index from Column is valid in every row.
  // Longer rows keep their extra fields.
  for (std::vector<std::string>& row : rows_) row.resize(std::max(row.size(), header_.size()));
}

std::size_t RecordTable::Column(const char* name) const {
  const auto at = std::find(header_.begin(), header_.end(), name);
  if (at == header_.end()) throw std::runtime_error(std::string("the record has no column ") + name);
  return static_cast<std::size_t>(at - header_.begin());
}

ProgramRecord ReadProgramRecord(std::istream& in) {
  const RecordTable table(in);
  // All columns are looked up before any row is read, so a record that lacks one throws even if it
  // has no rows.
  const std::size_t run = table.Column("run"), step = table.Column("step"), event = table.Column("event"),
                    text = table.Column("text"), deadline = table.Column("deadline_ms"),
                    shown = table.Column("shown_ms"), frame = table.Column("frame"), late = table.Column("frames_late");
  ProgramRecord record;
  std::map<int, RecordedStep> steps;
  std::string first_run;
  for (const std::vector<std::string>& f : table.Rows()) {
    // Tested before the run filter, so the summary is taken whatever its run field holds; if there
    // are several, the last one stays.
    if (f[event] == "presents") {
      record.presents = f[text];
      continue;
    }
    if (f[run] == "0") continue;  // the start screen, before Enter
    // The first row with another run number fixes the run, even if that row has no step or shown
    // time and is itself skipped below.
    if (first_run.empty()) first_run = f[run];
    // A row without a shown time does not claim its step, so a later row of the same step can
    // still supply it.
    if (f[run] != first_run || f[step].empty() || f[shown].empty()) continue;
    const int number = std::stoi(f[step]);
    if (steps.count(number) != 0) continue;  // a step's later rows (its other marks)
    RecordedStep s;
    s.step = number;
    s.shown_ms = std::stod(f[shown]);
    s.timed = !f[deadline].empty();
    s.frame = Unsigned(f[frame]);
    s.frames_late = Unsigned(f[late]);
    steps.emplace(number, s);
  }
  // The map is ordered by step number, which gives the step order that CountFrames relies on for
  // its intervals.
  for (const auto& [number, s] : steps) record.steps.push_back(s);
  return record;
}

std::int64_t RefreshesPerStep(double step_ms, double refresh_ms) {
  return std::llround(step_ms / refresh_ms);
}

FrameCounts CountFrames(const ProgramRecord& record, std::int64_t planned_refreshes) {
  FrameCounts c;
  const RecordedStep* previous = nullptr;
  for (const RecordedStep& s : record.steps) {
    // Forgetting the previous step here keeps an interval from being measured across the gap.
    if (!s.frame) {
      ++c.without_frame;
      previous = nullptr;
      continue;
    }
    ++c.steps;
    // A frame without a frames_late value counts as on time.
    const std::uint64_t late = s.frames_late.value_or(0);
    if (late == 0) {
      ++c.on_time;
    } else {
      ++c.late;
      c.late_refreshes += late;
      c.worst = std::max(c.worst, late);
    }
    // An untimed step still counts as on time or late above, but no interval starts or ends at it.
    if (!s.timed) {
      previous = nullptr;
      continue;
    }
    if (previous != nullptr) {
      ++c.intervals;
      const auto refreshes = static_cast<std::int64_t>(*s.frame - *previous->frame);
      if (refreshes != planned_refreshes) {
        ++c.intervals_off;
        // Frames 100 and then 104 with a plan of 3 are off by one. If the second step was 1 late,
        // it was planned for 103 and the program missed it; if it was 0 late, 104 was the plan and
        // the interval counts as planned so.
        const auto planned = static_cast<std::int64_t>((*s.frame - late) -
                                                       (*previous->frame - previous->frames_late.value_or(0)));
        if (planned != planned_refreshes) ++c.intervals_off_planned;
        if (c.off.size() < 8) c.off.push_back(refreshes);
      }
    }
    previous = &s;
  }
  return c;
}

SeenRefreshes CountSeenRefreshes(const std::vector<Nanoseconds>& onsets, double refresh_ms,
                                 std::int64_t planned_refreshes) {
  SeenRefreshes seen;
  // Starting from the planned length means that the first interval cannot complete a
  // long-then-short pair.
  std::int64_t previous = planned_refreshes;
  for (std::size_t i = 1; i < onsets.size(); ++i) {
    // Onsets at 0, 50, 116.7 and 150 ms with a refresh of 16.666 ms give 3, 4 and 2 refreshes.
    // Against a plan of 3 that is two off, at intervals 2 and 3, and one long-then-short pair.
    const std::int64_t refreshes = std::llround(Ms(onsets[i] - onsets[i - 1]) / refresh_ms);
    ++seen.intervals;
    ++seen.counts[refreshes];
    if (refreshes != planned_refreshes) {
      ++seen.off;
      if (seen.off_at.size() < 8) seen.off_at.push_back(i);
      if (previous == planned_refreshes + 1 && refreshes == planned_refreshes - 1) ++seen.long_then_short;
    }
    previous = refreshes;
  }
  return seen;
}

std::vector<Nanoseconds> RunOnsets(const DamageLog& log, double nominal_ms) {
  if (log.marks.empty()) throw std::runtime_error("the damage log has no mark: Enter was never sent");
  // Without a second mark the run is open-ended and takes in all later damage.
  const Nanoseconds end = log.marks.size() > 1 ? log.marks[1] : std::numeric_limits<Nanoseconds>::max();
  return BurstOnsets(log.damages, log.marks[0], end, static_cast<Nanoseconds>(nominal_ms * 1e6 / 4));
}

ShownVsSeen CompareShownWithSeen(const std::vector<RecordedStep>& steps, const std::vector<Nanoseconds>& onsets,
                                 double guess_window_ms, double window_ms) {
  ShownVsSeen result;
  if (steps.empty() || onsets.empty()) {
    result.unmatched = steps.size();
    return result;
  }
  // Pairs each step with the nearest onset to shown + offset; returns onset − shown of each pair.
  auto pair = [&](double offset_ms, double window, std::vector<double>* offsets) {
    std::size_t unmatched = 0;
    std::vector<bool> used(onsets.size(), false);
    offsets->clear();
    for (const RecordedStep& s : steps) {
      const double want = s.shown_ms + offset_ms;
      // The binary search needs the onsets in rising order. It finds the first one not before
      // `want`, so the nearest is either that one or its predecessor.
      const auto at = std::lower_bound(onsets.begin(), onsets.end(), want,
                                       [](Nanoseconds onset, double ms) { return Ms(onset) < ms; });
      auto best = onsets.end();
      if (at != onsets.end()) best = at;
      // With onsets at 100 and 150 and 120 wanted, the search gives 150 and this moves back to
      // 100. On a tie the later onset stays.
      if (at != onsets.begin() && (best == onsets.end() || std::fabs(Ms(*(at - 1)) - want) < std::fabs(Ms(*at) - want))) {
        best = at - 1;
      }
      const auto index = static_cast<std::size_t>(best - onsets.begin());
      // The test against end() has to come before `used[index]`, which would be out of range
      // there. If the nearest onset is already taken, the step stays unmatched; the next nearest
      // is not tried.
      if (best != onsets.end() && !used[index] && std::fabs(Ms(*best) - want) <= window) {
        used[index] = true;
        offsets->push_back(Ms(*best) - s.shown_ms);
      } else {
        ++unmatched;
      }
    }
    return unmatched;
  };
  std::vector<double> offsets;
  // Shown times count from Enter and onsets are absolute, so the first of each gives a rough
  // offset. That rests on a single pair, so the median of the first pass replaces it before the
  // narrow window is applied. If nothing paired, the rough offset stays.
  double offset = Ms(onsets.front()) - steps.front().shown_ms;
  pair(offset, guess_window_ms, &offsets);
  if (!offsets.empty()) offset = Median(offsets);
  result.unmatched = pair(offset, window_ms, &offsets);
  result.matched = offsets.size();
  if (offsets.empty()) return result;
  result.offset_ms = Median(offsets);
  // Taking off the median removes any constant delay between record and recorder, so the residuals
  // show only the variation from step to step.
  for (double o : offsets) result.residuals_ms.push_back(o - result.offset_ms);
  return result;
}

std::vector<LateStep> LateSteps(const std::vector<Nanoseconds>& step_onsets, double nominal_ms,
                                double threshold_ms) {
  std::vector<LateStep> late;
  for (std::size_t i = 1; i < step_onsets.size(); ++i) {
    // Measured from the actual onset before, not from a fixed grid: with 50 ms steps, onsets at 0,
    // 50, 115 and 165 ms give 0, 15 and 0 ms, so one stall makes one late step.
    const double lateness = Ms(step_onsets[i] - step_onsets[i - 1]) - nominal_ms;
    if (lateness > threshold_ms) late.push_back(LateStep{step_onsets[i], lateness});
  }
  return late;
}

std::vector<ProbeStall> ReadProbeLog(std::istream& in) {
  std::vector<ProbeStall> stalls;
  std::string line;
  for (int line_no = 1; std::getline(in, line); ++line_no) {
    std::istringstream fields(line);
    std::string kind, rest;
    // Blank lines fail the extraction and are skipped. After a successful one `kind` is not empty,
    // so looking at its first character is valid.
    if (!(fields >> kind) || kind[0] == '#') continue;
    ProbeStall s;
    // The last condition succeeds only if something follows the two numbers, so extra fields are
    // refused as well.
    if (kind != "late" || !(fields >> s.time >> s.lateness) || fields >> rest) {
      throw std::runtime_error("probe log line " + std::to_string(line_no) + " cannot be read: " + line);
    }
    stalls.push_back(s);
  }
  return stalls;
}

std::size_t LateStepsWithAProbeStall(const std::vector<LateStep>& late, const std::vector<ProbeStall>& stalls,
                                     Nanoseconds min_stall) {
  std::size_t explained = 0;
  for (const LateStep& step : late) {
    // The moment the step was due. An onset at 115 ms that was 15 ms late gives the span 100 to
    // 115, and a stall that woke at 112 after 6 ms overlaps it; one that woke exactly at 100 does
    // not.
    const auto from = step.onset - static_cast<Nanoseconds>(step.lateness_ms * 1e6);
    for (const ProbeStall& s : stalls) {
      if (s.lateness >= min_stall && s.time - s.lateness < step.onset && s.time > from) {
        ++explained;
        // Leaving at the first match counts each step at most once, while one long stall may
        // explain several steps.
        break;
      }
    }
  }
  return explained;
}

}  // namespace bench
