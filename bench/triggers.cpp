// The trigger codes logged by the stand-in against the program's record.
#include "bench/triggers.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "bench/frames.h"

namespace bench {
namespace {

double Ms(Nanoseconds ns) { return static_cast<double>(ns) / 1e6; }

// An empty cell gives no value, which keeps a missing time apart from a time of 0. The whole cell
// must be a number: for "12x" stod uses 2 of the 3 characters, so it is refused.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  const double v = std::stod(text, &used);
  if (used != text.size()) throw std::runtime_error("not a number in the record: " + text);
  return v;
}

}  // namespace

std::vector<PortByte> ReadTriggerBoxLog(std::istream& in) {
  std::vector<PortByte> log;
  std::string line;
  for (int line_no = 1; std::getline(in, line); ++line_no) {
    std::istringstream fields(line);
    PortByte b;
    std::string rest;
    if (!(fields >> b.time)) {
      // Only a blank line is passed over; other text without a leading time falls through to the
      // throw, as does a byte outside 0 to 255 or a third field.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    } else if (fields >> b.byte && !(fields >> rest) && b.byte >= 0 && b.byte <= 255) {
      log.push_back(b);
      continue;
    }
    throw std::runtime_error("trigger box log line " + std::to_string(line_no) + " cannot be read: " + line);
  }
  return log;
}

TriggerRecord ReadTriggerRecord(std::istream& in) {
  const RecordTable table(in);
  const std::size_t run = table.Column("run"), event = table.Column("event"), text = table.Column("text"),
                    key = table.Column("key"), shown = table.Column("shown_ms"), planned = table.Column("planned_ms"),
                    trigger = table.Column("trigger"), trigger_ms = table.Column("trigger_ms");
  TriggerRecord record;
  for (const std::vector<std::string>& f : table.Rows()) {
    // A row without a code can still supply the summary; with several "trigger" rows the last one
    // is kept.
    if (f[trigger].empty()) {
      if (f[event] == "trigger") record.summary = f[text];
      continue;
    }
    RecordedTrigger t;
    t.run = f[run];
    t.event = f[event];
    t.code = static_cast<int>(*Number(f[trigger]));
    if (const auto k = Number(f[key])) t.key = static_cast<int>(*k);
    t.trigger_ms = Number(f[trigger_ms]);
    t.shown_ms = Number(f[shown]);
    t.planned_ms = Number(f[planned]);
    record.codes.push_back(t);
  }
  return record;
}

TriggerTimes CompareTriggers(const std::vector<RecordedTrigger>& recorded, const std::vector<PortByte>& log) {
  TriggerTimes result;
  std::vector<PortByte> codes;
  for (const PortByte& b : log) {
    if (b.byte != 0) codes.push_back(b);
  }
  result.logged = codes.size();
  result.recorded = recorded.size();
  const std::size_t both = std::min(codes.size(), recorded.size());
  for (std::size_t i = 0; i < both && !result.first_difference; ++i) {
    if (codes[i].byte != recorded[i].code) result.first_difference = i;
  }
  // With 5 codes logged, 7 recorded and the first 5 equal, this gives 5, the index just past the
  // shorter list.
  if (!result.first_difference && codes.size() != recorded.size()) result.first_difference = both;
  // From here on both lists have the same length, so an index into one is valid in the other.
  if (result.first_difference) return result;

  const auto enter = std::find_if(recorded.begin(), recorded.end(),
                                  [](const RecordedTrigger& t) { return t.key == 13 && t.trigger_ms; });
  if (enter == recorded.end()) return result;
  result.has_enter = true;
  const auto at = static_cast<std::size_t>(enter - recorded.begin());
  // An Enter arriving at 5000 ms with a trigger_ms of 0.2 puts the origin at 4999.8; a code
  // arriving at 6000.3 for a step shown at 1000 then gives 0.5.
  const double origin_ms = Ms(codes[at].time) - *enter->trigger_ms;
  // Stops at the first row of another run, whose times count from a different Enter.
  for (std::size_t i = at + 1; i < recorded.size() && recorded[i].run == enter->run; ++i) {
    const RecordedTrigger& t = recorded[i];
    if (t.event == "key" || !t.shown_ms) continue;
    result.step_arrivals.push_back(codes[i].time);
    result.arrival_minus_shown_ms.push_back(Ms(codes[i].time) - origin_ms - *t.shown_ms);
    if (t.trigger_ms && t.planned_ms) result.sent_minus_planned_ms.push_back(*t.trigger_ms - *t.planned_ms);
  }
  return result;
}

ArrivalsVsSeen CompareArrivalsWithSeen(const std::vector<Nanoseconds>& arrivals, const std::vector<Nanoseconds>& onsets,
                                       double window_ms) {
  ArrivalsVsSeen result;
  std::vector<bool> used(onsets.size(), false);
  for (const Nanoseconds arrival : arrivals) {
    // The binary search needs the onsets in ascending order.
    const auto at = std::lower_bound(onsets.begin(), onsets.end(), arrival);
    auto best = at;
    // The end test must precede the read of *at. A tie goes to the later onset: 108 between 100
    // and 116 stays with 116.
    if (at != onsets.begin() && (at == onsets.end() || arrival - *(at - 1) < *at - arrival)) best = at - 1;
    const auto index = static_cast<std::size_t>(best - onsets.begin());
    // The end is reached only when there are no onsets, and is tested first because `used` is then
    // empty. If the nearest onset is taken, the arrival counts as unmatched; the next nearest is
    // not tried.
    if (best == onsets.end() || used[index] || std::fabs(Ms(arrival - *best)) > window_ms) {
      ++result.unmatched;
      continue;
    }
    used[index] = true;
    result.arrival_minus_onset_ms.push_back(Ms(arrival - *best));
  }
  return result;
}

}  // namespace bench
