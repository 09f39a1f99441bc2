// Turns the damage logs of one onset comparison (the reference client and a program, same step
// interval, same Xvfb) into rows of the results table, with the program's targets.
//
// usage: bench_onset_report NOMINAL_MS EXPECTED_STEPS REFERENCE_LOG PROGRAM PROGRAM_LOG VISIBLE_STEPS
//                           WIDTH HEIGHT [CONDITION [SPREAD_TARGET [without-reference]]]
//   VISIBLE_STEPS  the program's steps that change the screen (a blank on a blank field does not)
//   CONDITION      added to the run's name, e.g. "both cores busy"
//   SPREAD_TARGET  relative (the default: within 1.5 × the reference client, or p99 under 1 ms),
//                  none, P99,SD in ms, or sd:RATIO: SD within RATIO × the reference's, where the
//                  reference is another build of the same program (the Windows build under Wine
//                  against the Linux one); its launch and memory, another system's, then carry no target
//   without-reference  no rows for the reference client (its run was reported beside another program)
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
#include "bench/targets.h"

namespace {

// What the programs must reach besides their spread.
constexpr double kMaxBiasMs = 1.0;
constexpr double kMaxStartScreenMs = 100.0;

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

struct Setting {
  double nominal_ms = 0;
  int width = 0, height = 0;
  std::string condition;
  bench::SpreadTarget spread;
};

// Rows for one run; `reference` is given for a program, and brings the targets.
void Report(const std::string& name, const Setting& setting, std::size_t expected, const bench::OnsetRun& run,
            const bench::OnsetRun* reference) {
  const std::string label = name + ", " + Fixed(setting.nominal_ms, 0) + " ms steps, " +
                            std::to_string(setting.width) + " × " + std::to_string(setting.height) +
                            (setting.condition.empty() ? "" : ", " + setting.condition);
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
    const double bias = spread.median - setting.nominal_ms;
    row("onset bias (median interval − nominal)", bench::Ms(bias, 2, true), "≤ " + Fixed(kMaxBiasMs, 0) + " ms",
        bias <= kMaxBiasMs && bias >= -kMaxBiasMs);
    const std::string result = "SD " + Fixed(spread.sd, 2) + ", p99 " + Fixed(spread.p99_abs_dev, 2) + ", max " +
                               Fixed(spread.max_abs_dev, 2) + " ms";
    std::optional<bench::Spread> floor;
    if (reference != nullptr && reference->intervals_ms.size() > 1) floor = bench::SpreadOf(reference->intervals_ms);
    const bench::Judgement judged = bench::JudgeSpread(setting.spread, spread, floor ? &*floor : nullptr);
    row("onset spread: SD; p99 and max of the deviation from the median", result, judged.target, judged.met);
  }
  if (setting.spread.kind == bench::SpreadTarget::Kind::SdRatio) {
    if (run.start_screen_ms) row("launch to start screen", Fixed(*run.start_screen_ms, 1) + " ms", "", std::nullopt);
    return;
  }
  if (run.start_screen_ms) {
    row("launch to start screen", Fixed(*run.start_screen_ms, 1) + " ms", "≤ " + Fixed(kMaxStartScreenMs, 0) + " ms",
        *run.start_screen_ms <= kMaxStartScreenMs);
  } else {
    row("launch to start screen", "not seen", "≤ " + Fixed(kMaxStartScreenMs, 0) + " ms", false);
  }
  if (run.peak_rss_mb) {
    const double most = bench::PeakRssTargetMb(setting.width, setting.height);
    row("peak RSS", Fixed(*run.peak_rss_mb, 1) + " MB", "≤ " + Fixed(most, 0) + " MB", *run.peak_rss_mb <= most);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9 || argc > 12 || (argc == 12 && std::string(argv[11]) != "without-reference")) {
    std::cerr << "usage: bench_onset_report NOMINAL_MS EXPECTED_STEPS REFERENCE_LOG PROGRAM PROGRAM_LOG "
                 "VISIBLE_STEPS WIDTH HEIGHT [CONDITION [relative|none|P99,SD|sd:RATIO [without-reference]]]\n";
    return 2;
  }
  try {
    Setting setting;
    setting.nominal_ms = std::atof(argv[1]);
    setting.width = std::atoi(argv[7]);
    setting.height = std::atoi(argv[8]);
    if (argc > 9) setting.condition = argv[9];
    if (argc > 10) setting.spread = bench::ParseSpreadTarget(argv[10]);
    const auto expected = static_cast<std::size_t>(std::atol(argv[2]));
    const bench::OnsetRun reference = Analyse(argv[3], setting.nominal_ms);
    const bench::OnsetRun program = Analyse(argv[5], setting.nominal_ms);
    // Another build of the program as the reference has its own rows already.
    if (setting.spread.kind != bench::SpreadTarget::Kind::SdRatio && argc < 12) {
      Report("reference client", setting, expected, reference, nullptr);
    }
    // A step that changes no pixel (a blank drawn on a field that is already blank) sends nothing
    // to the screen, so it cannot be seen from outside.
    Report(argv[4], setting, static_cast<std::size_t>(std::atol(argv[6])), program, &reference);
  } catch (const std::exception& e) {
    std::cerr << "bench_onset_report: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
