// Where the time from launch to the start screen goes: the program's start-up, phase by phase, on
// the real window backend, in the order the programs take it (shell/program.h and
// Application's constructor and Start): the process started and linked, the window system
// connected, priority and memory lock taken, the canvas made, the text face found and opened, the
// window made, shown, and its first present of the whole screen: handed over, then until the
// display reports it shown (presenting at once, the present returns once the server has it).
// Each launch is a fresh process (this program started again by itself); prints the median of
// each phase over the launches, one row of the results table a phase.
//
// usage: bench_launch_split LAUNCHES [--present immediate]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/rows.h"
#include "bench/stats.h"
#include "platform/default_backend.h"
#include "platform/realtime.h"
#include "platform/surface.h"
#include "platform/text_renderer.h"
#include "platform/types.h"

namespace {

const char* const kPhases[] = {
    "process started, libraries linked",
    "window system connected (SDL's start)",
    "priority and memory lock",
    "canvas made (a screen-sized image)",
    "text face found and opened (fontconfig, FreeType)",
    "window made (and the present path opened)",
    "window shown",
    "first present of the whole screen, handed over",
    "first present, until the display showed it",
};
constexpr int kPhaseCount = sizeof kPhases / sizeof kPhases[0];

long long Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One launch: prints the end of each phase (ns since `launched`) on one line of stdout.
int Child(long long launched, bool immediately) {
  std::vector<long long> ends{Now()};
  auto backend = platform::CreateDefaultBackend(immediately);
  ends.push_back(Now());
  platform::RaisePriorityForRun("bench_launch_split");
  ends.push_back(Now());
  const platform::TScreen screen = backend->Screen();
  platform::Surface surface(screen.Width, screen.Height, platform::clBlack);
  ends.push_back(Now());
  platform::TextRenderer text;
  ends.push_back(Now());
  backend->OpenWindow("Form1");
  ends.push_back(Now());
  backend->ShowWindow();
  ends.push_back(Now());
  surface.Fill(surface.Bounds(), platform::clBtnFace);
  const auto reporting = backend->Present(surface, surface.Bounds(), std::nullopt);
  ends.push_back(Now());
  if (reporting == platform::PresentReporting::Later) {
    const auto give_up = platform::SteadyClock::now() + std::chrono::seconds(2);
    bool shown = false;
    while (!shown && platform::SteadyClock::now() < give_up) {
      if (auto e = backend->WaitEvent(give_up)) shown = e->kind == platform::EventKind::Shown;
    }
    if (!shown) return 1;
  }
  ends.push_back(Now());
  for (long long end : ends) std::printf("%lld ", end - launched);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    return Child(std::atoll(argv[2]), argc >= 4 && std::string(argv[3]) == "immediate");
  }
  const int launches = argc >= 2 ? std::atoi(argv[1]) : 0;
  const bool immediately = argc >= 4 && std::string(argv[2]) == "--present" && std::string(argv[3]) == "immediate";
  if (launches < 1) {
    std::fprintf(stderr, "usage: bench_launch_split LAUNCHES [--present immediate]\n");
    return 2;
  }
  std::vector<std::vector<double>> phase_ms(kPhaseCount + 1);  // the last: the whole
  for (int i = 0; i < launches; ++i) {
    int out[2];
    if (pipe(out) != 0) return 1;
    const std::string launched = std::to_string(Now());
    const pid_t child = fork();
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", argv[0], "--child", launched.c_str(), immediately ? "immediate" : "refresh", nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream fields(line);
    std::vector<long long> ends;
    for (long long end; fields >> end;) ends.push_back(end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ends.size() != kPhaseCount) {
      std::fprintf(stderr, "bench_launch_split: launch %d failed\n", i + 1);
      return 1;
    }
    for (int p = 0; p < kPhaseCount; ++p) phase_ms[p].push_back((ends[p] - (p ? ends[p - 1] : 0)) / 1e6);
    phase_ms[kPhaseCount].push_back(ends.back() / 1e6);
  }
  const platform::TScreen screen = platform::CreateDefaultBackend(true)->Screen();
  const std::string run = std::string(immediately ? "--present immediate" : "on the refresh") + ", " +
                          std::to_string(screen.Width) + " × " + std::to_string(screen.Height) + ", median of " +
                          std::to_string(launches) + " launches";
  for (int p = 0; p <= kPhaseCount; ++p) {
    const double median = bench::Median(phase_ms[p]);
    bench::WriteRow(std::cout, {p < kPhaseCount ? std::string("launch: ") + kPhases[p] : "launch: the whole, to the start screen",
                                run, bench::Ms(median, 1), "", ""});
  }
  return 0;
}
