// Time to draw one step and to put it on the real window at the display's size, as a tick of the
// programs does: a full clear, a 96-point word, and the present of the changed area; and the
// drawing alone, for comparison. The present goes out at once (--present immediate): this is the
// work of a step; on the display's refresh the same present is handed over a draw budget before
// its refresh and then waits for it, which is the refresh's time, not the step's work. Google Benchmark times one step a repetition; the medians and the
// largest times are also written as rows of the results table.
//
// usage: bench_draw_present ROWS_FILE [--benchmark_... flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "bench/rows.h"
#include "bench/stats.h"
#include "platform/canvas.h"
#include "platform/linux/x11/x11_backend.h"
#include "platform/text_renderer.h"

namespace {

constexpr int kRepetitions = 100;
constexpr double kTargetMedianMs = 2.0;  // for a 1920 × 1080 screen

// "リンゴ", "ミカン", "ブドウ" (apple, mandarin, grape).
const std::string kWords[] = {"\x83\x8a\x83\x93\x83\x53", "\x83\x7e\x83\x4a\x83\x93", "\x83\x75\x83\x68\x83\x45"};

// The programs' drawing set-up on a full-screen window: the canvas at (−5, −5), black brush,
// white pen, 96-point bold text.
struct Stage {
  platform::X11Backend backend{/*present_immediately=*/true};
  platform::TScreen screen = backend.Screen();
  platform::Surface surface{screen.Width, screen.Height};
  platform::TextRenderer text;
  platform::TCanvas canvas{surface, text, screen.PixelsPerInch};
  int step = 0;

  Stage() {
    canvas.SetView(-5, -5, surface.Bounds());
    canvas.Brush.Color = platform::clBlack;
    canvas.Pen.Color = platform::clWhite;
    canvas.Font.Size = 96;
    backend.OpenWindow("bench");
    backend.ShowWindow();
    // Take the window's first repaint and whatever else the mapping brings.
    while (backend.WaitEvent(platform::SteadyClock::now() + std::chrono::milliseconds(200))) {
    }
  }

  platform::Rect Draw() {
    canvas.Rectangle(0, 0, screen.Width + 10, screen.Height + 10);
    canvas.TextOut(350, 300, kWords[step++ % 3]);
    return canvas.TakeDirty();
  }
};

Stage* stage = nullptr;

void DrawStep(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(stage->Draw());
}

void DrawPresentStep(benchmark::State& state) {
  for (auto _ : state) stage->backend.Present(stage->surface, stage->Draw(), std::nullopt);
}

double P99(const std::vector<double>& v) { return bench::Percentile(v, 99); }
double Largest(const std::vector<double>& v) { return bench::Max(v); }

// Prints as usual (without colours) and keeps the aggregates of each benchmark.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_None) {}

  std::map<std::string, std::map<std::string, double>> aggregates;  // name → statistic → ms

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        aggregates[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_draw_present ROWS_FILE [--benchmark_... flags]\n";
    return 2;
  }
  std::ofstream rows(argv[1]);
  if (!rows) {
    std::cerr << "bench_draw_present: cannot write " << argv[1] << '\n';
    return 2;
  }
  argv[1] = argv[0];
  int bench_argc = argc - 1;
  benchmark::Initialize(&bench_argc, argv + 1);
  try {
    static Stage s;
    stage = &s;
  } catch (const std::exception& e) {
    std::cerr << "bench_draw_present: " << e.what() << '\n';
    return 1;
  }
  const std::string size = std::to_string(stage->screen.Width) + "x" + std::to_string(stage->screen.Height);
  const std::string draw = "draw/" + size, draw_present = "draw+present/" + size;
  for (const auto& [name, fn] : {std::pair{draw, &DrawStep}, std::pair{draw_present, &DrawPresentStep}}) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p99", P99)
        ->ComputeStatistics("max", Largest);
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const std::string screen = std::to_string(stage->screen.Width) + " × " + std::to_string(stage->screen.Height);
  for (const auto& [name, measurement] :
       {std::pair{draw, "draw one step (clear + 96-point word): median / p99 / max"},
        std::pair{draw_present, "draw + present one step (--present immediate): median / p99 / max"}}) {
    auto& a = collector.aggregates[name];
    char result[96];
    std::snprintf(result, sizeof result, "%.2f / %.2f / %.2f ms", a["median"], a["p99"], a["max"]);
    bench::Row row{measurement, screen, result, "", ""};
    if (name == draw_present && stage->screen.Width == 1920 && stage->screen.Height == 1080) {
      row.target = "median ≤ 2 ms";
      row.verdict = bench::Verdict(a["median"] <= kTargetMedianMs);
    }
    bench::WriteRow(rows, row);
  }
  return 0;
}
