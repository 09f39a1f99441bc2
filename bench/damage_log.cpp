// Reading damage logs and turning screen changes into step onsets.
#include "bench/damage_log.h"

#include <istream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

double Milliseconds(Nanoseconds ns) { return static_cast<double>(ns) / 1e6; }

[[noreturn]] void Malformed(int line_no, const std::string& line) {
  throw std::runtime_error("damage log line " + std::to_string(line_no) + " cannot be read: " + line);
}

}  // namespace

DamageLog ReadDamageLog(std::istream& in) {
  DamageLog log;
  std::string line;
  for (int line_no = 1; std::getline(in, line); ++line_no) {
    std::istringstream fields(line);
    std::string kind;
    // A blank line yields no word and is skipped like a comment, yet line_no still counts it, so
    // an error names the line's real place in the log.
    if (!(fields >> kind) || kind[0] == '#') continue;
    Nanoseconds time = 0;
    if (!(fields >> time)) Malformed(line_no, line);
    bool ok = true;
    if (kind == "launch") {
      log.launch = time;
    } else if (kind == "mark") {
      log.marks.push_back(time);
    } else if (kind == "exit") {
      log.exit = time;
      ok = static_cast<bool>(fields >> log.exit_code >> log.peak_rss_kib);
    } else if (kind == "damage") {
      Damage d;
      d.time = time;
      ok = static_cast<bool>(fields >> d.x >> d.y >> d.width >> d.height);
      log.damages.push_back(d);
    } else {
      ok = false;
    }
    std::string rest;
    // A line must hold exactly the fields of its kind: a missing or non-numeric one clears ok, an
    // unknown kind does too, and a leftover word is refused.
    if (!ok || fields >> rest) Malformed(line_no, line);
  }
  return log;
}

std::vector<Nanoseconds> BurstOnsets(const std::vector<Damage>& damages, Nanoseconds from, Nanoseconds until,
                                     Nanoseconds gap) {
  std::vector<Nanoseconds> onsets;
  std::optional<Nanoseconds> previous;
  for (const Damage& d : damages) {
    if (d.time < from || d.time >= until) continue;
    // The gap runs from the change just before, not from the burst's onset, so a long burst stays
    // one. With a gap of 12.5 ms, changes at 0, 10, 20 and 50 ms give the onsets 0 and 50.
    if (!previous || d.time - *previous > gap) onsets.push_back(d.time);
    previous = d.time;
  }
  return onsets;
}

OnsetRun AnalyseOnsetRun(const DamageLog& log, double nominal_ms) {
  if (log.marks.empty()) throw std::runtime_error("the damage log has no mark: Enter was never sent");
  OnsetRun run;
  const Nanoseconds start = log.marks[0];
  const Nanoseconds end = log.marks.size() > 1 ? log.marks[1] : std::numeric_limits<Nanoseconds>::max();
  const auto gap = static_cast<Nanoseconds>(nominal_ms * 1e6 / 4);
  const std::vector<Nanoseconds> onsets = BurstOnsets(log.damages, start, end, gap);
  if (onsets.size() > 1) {
    run.steps_seen = onsets.size() - 1;
    // Starts at 2 because the span from onset 0 to onset 1 begins at Enter's clear, which is no
    // step: five onsets give four steps and three intervals.
    for (std::size_t i = 2; i < onsets.size(); ++i) run.intervals_ms.push_back(Milliseconds(onsets[i] - onsets[i - 1]));
  }
  if (log.launch) {
    std::optional<Nanoseconds> last;
    for (const Damage& d : log.damages) {
      // Overwritten by later matches, so the last one in log order stays; with none,
      // start_screen_ms is left empty.
      if (d.time >= *log.launch && d.time < start) last = d.time;
    }
    if (last) run.start_screen_ms = Milliseconds(*last - *log.launch);
  }
  // KiB to millions of bytes: 50000 KiB becomes 51.2.
  if (log.exit) run.peak_rss_mb = static_cast<double>(log.peak_rss_kib) * 1024.0 / 1e6;
  return run;
}

}  // namespace bench
