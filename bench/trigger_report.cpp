// Rows of the results table for one run with --trigger on the trigger box stand-in: the codes it
// logged against the record's trigger column; when each step's code arrived against the step's
// shown time (Enter's code putting the record's times and the stand-in's on one clock); the record's
// trigger_ms against its planned_ms; with the damage recorder's log of the same run, the arrivals
// against the screen changes it saw; and the program's own trigger summary.
//
// usage: bench_trigger_report RECORD_CSV TRIGGER_LOG LABEL [--damage DAMAGE_LOG NOMINAL_MS]
#include <algorithm>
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
#include "bench/triggers.h"

namespace {

// An arrival is paired with a screen change at most half a refresh of Xvfb's 60 Hz from it.
constexpr double kPairWindowMs = 16.666 / 2;

template <typename Read>
auto ReadFile(const std::string& path, Read read) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return read(in);
}

// "median +0.12 ms, p99 +0.30 ms, max +0.45 ms (min −0.05 ms; 181 codes)"
std::string Figures(const std::vector<double>& values, const std::string& what) {
  if (values.empty()) return "none";
  const bench::Summary s = bench::Summarize(values);
  double least = values.front();
  for (double v : values) least = std::min(least, v);
  return "median " + bench::Ms(s.median, 2, true) + ", p99 " + bench::Ms(s.p99, 2, true) + ", max " +
         bench::Ms(s.max, 2, true) + " (min " + bench::Ms(least, 2, true) + "; " + std::to_string(s.count) + " " +
         what + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    std::cerr << "usage: bench_trigger_report RECORD_CSV TRIGGER_LOG LABEL [--damage DAMAGE_LOG NOMINAL_MS]\n";
    return 2;
  }
  try {
    const std::string label = argv[3];
    std::optional<std::string> damage_path;
    double nominal_ms = 0;
    if (argc == 7) {
      if (std::string(argv[4]) != "--damage") throw std::invalid_argument(std::string("unknown argument ") + argv[4]);
      damage_path = argv[5];
      nominal_ms = std::atof(argv[6]);
    }
    auto row = [&](const std::string& measurement, const std::string& result, const std::string& target,
                   std::optional<bool> met) {
      bench::WriteRow(std::cout, {measurement, label, result, target, met ? bench::Verdict(*met) : ""});
    };

    const bench::TriggerRecord record = ReadFile(argv[1], bench::ReadTriggerRecord);
    const std::vector<bench::PortByte> log = ReadFile(argv[2], bench::ReadTriggerBoxLog);
    const bench::TriggerTimes times = bench::CompareTriggers(record.codes, log);
    {
      std::string result = std::to_string(times.logged) + " codes logged, " + std::to_string(times.recorded) +
                           " in the record";
      if (times.first_difference) {
        const std::size_t at = *times.first_difference;
        result += "; they part at code " + std::to_string(at + 1);
      } else {
        result += ", the same in the same order";
      }
      row("trigger codes on the port (the stand-in's log) against the record's trigger column", result, "the same",
          !times.first_difference && times.logged > 0);
    }
    if (times.first_difference) return 0;  // no pairs to time
    if (!times.has_enter) {
      row("trigger arrival − the step's shown_ms", "not measured: no code for Enter in the record", "", std::nullopt);
      return 0;
    }
    row("trigger arrival at the port − the step's shown_ms (clocks joined at Enter's code)",
        Figures(times.arrival_minus_shown_ms, "codes"), "", std::nullopt);
    row("the record's trigger_ms − planned_ms", Figures(times.sent_minus_planned_ms, "codes"), "", std::nullopt);
    if (damage_path) {
      const bench::DamageLog damage = ReadFile(*damage_path, bench::ReadDamageLog);
      const bench::ArrivalsVsSeen seen =
          bench::CompareArrivalsWithSeen(times.step_arrivals, bench::RunOnsets(damage, nominal_ms), kPairWindowMs);
      std::string result = Figures(seen.arrival_minus_onset_ms, "paired");
      if (seen.unmatched > 0) {
        result += "; " + std::to_string(seen.unmatched) + " codes with no screen change within half a refresh";
      }
      row("trigger arrival at the port − the step's screen change seen by the recorder", result, "", std::nullopt);
    }
    row("the program's trigger summary (the record's trigger row, as on stderr)",
        record.summary.empty() ? "none written" : record.summary, "", std::nullopt);
  } catch (const std::exception& e) {
    std::cerr << "bench_trigger_report: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
