// Turns the damage logs of one onset comparison (the reference client and a program, same step
// interval, same Xvfb) into rows of the results table, with the program's targets.
//
// usage: bench_onset_report NOMINAL_MS EXPECTED_STEPS REFERENCE_LOG PROGRAM PROGRAM_LOG
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/damage_log.h"
#include "bench/rows.h"
#include "bench/stats.h"

namespace {

// What the programs must reach; spreads are compared with the reference client's.
constexpr double kMaxBiasMs = 1.0;
constexpr double kMaxSpreadRatio = 1.5;
constexpr double kMaxStartScreenMs = 150.0;
constexpr double kMaxPeakRssMb = 40.0;

bench::OnsetRun Analyse(const std::string& path, double nominal_ms) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return bench::AnalyseOnsetRun(bench::ReadDamageLog(in), nominal_ms);
}

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Rows for one run; `reference` is given for a program, and brings the targets.
void Report(const std::string& name, double nominal_ms, std::size_t expected, const bench::OnsetRun& run,
            const bench::OnsetRun* reference) {
  const std::string label = name + ", " + Fixed(nominal_ms, 0) + " ms steps";
  auto row = [&](const std::string& measurement, const std::string& result, const std::string& target,
                 std::optional<bool> met) {
    bench::WriteRow(std::cout, {measurement, label, result, reference ? target : "",
                                reference && met ? bench::Verdict(*met) : ""});
  };

  row("steps seen", std::to_string(run.steps_seen) + " of " + std::to_string(expected), "all",
      run.steps_seen == expected);
  if (run.intervals_ms.empty()) {
    row("onset interval", "no intervals seen", "", false);
  } else {
    const bench::Spread spread = bench::SpreadOf(run.intervals_ms);
    const double bias = spread.median - nominal_ms;
    row("onset bias (median interval − nominal)", bench::Ms(bias, 2, true), "≤ " + Fixed(kMaxBiasMs, 0) + " ms",
        bias <= kMaxBiasMs && bias >= -kMaxBiasMs);
    const std::string result = "SD " + Fixed(spread.sd, 2) + ", p99 " + Fixed(spread.p99_abs_dev, 2) + ", max " +
                               Fixed(spread.max_abs_dev, 2) + " ms";
    std::string target;
    std::optional<bool> met;
    if (reference != nullptr && reference->intervals_ms.size() > 1) {
      const bench::Spread floor = bench::SpreadOf(reference->intervals_ms);
      target = "SD ≤ " + Fixed(kMaxSpreadRatio * floor.sd, 2) + ", p99 ≤ " +
               Fixed(kMaxSpreadRatio * floor.p99_abs_dev, 2) + " ms (1.5 × reference)";
      met = spread.sd <= kMaxSpreadRatio * floor.sd && spread.p99_abs_dev <= kMaxSpreadRatio * floor.p99_abs_dev;
    }
    row("onset spread: SD; p99 and max of the deviation from the median", result, target, met);
  }
  if (run.start_screen_ms) {
    row("launch to start screen", Fixed(*run.start_screen_ms, 1) + " ms", "≤ " + Fixed(kMaxStartScreenMs, 0) + " ms",
        *run.start_screen_ms <= kMaxStartScreenMs);
  } else {
    row("launch to start screen", "not seen", "≤ " + Fixed(kMaxStartScreenMs, 0) + " ms", false);
  }
  if (run.peak_rss_mb) {
    row("peak RSS", Fixed(*run.peak_rss_mb, 1) + " MB", "≤ " + Fixed(kMaxPeakRssMb, 0) + " MB",
        *run.peak_rss_mb <= kMaxPeakRssMb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::cerr << "usage: bench_onset_report NOMINAL_MS EXPECTED_STEPS REFERENCE_LOG PROGRAM PROGRAM_LOG "
                 "[PROGRAM_VISIBLE_STEPS]\n";
    return 2;
  }
  try {
    const double nominal_ms = std::atof(argv[1]);
    const auto expected = static_cast<std::size_t>(std::atol(argv[2]));
    const bench::OnsetRun reference = Analyse(argv[3], nominal_ms);
    const bench::OnsetRun program = Analyse(argv[5], nominal_ms);
    Report("reference client", nominal_ms, expected, reference, nullptr);
    // A step that changes no pixel (a blank drawn on a field that is already blank) sends nothing
    // to the screen, so it cannot be seen from outside.
    const auto visible = argc == 7 ? static_cast<std::size_t>(std::atol(argv[6])) : expected;
    Report(argv[4], nominal_ms, visible, program, &reference);
  } catch (const std::exception& e) {
    std::cerr << "bench_onset_report: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
