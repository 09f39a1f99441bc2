// How late the timer's ticks reach their handler, against their deadlines, on the real window
// backend and the application's event loop, presenting at once (--present immediate): on the
// display's refresh the loop wakes a tick before its deadline on purpose, in time for the refresh
// nearest it, and how the steps land there is counted by the frame rows of the onset runs. Each tick clears the screen and draws a 96-point word,
// so every tick is followed by a present, as in the programs. Optionally every core is kept busy by
// spinning processes meanwhile. Prints one row of the results table.
//
// usage: bench_tick_lateness INTERVAL_MS TICKS BUSY_PROCESSES LABEL [TARGET_P99_MS]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rows.h"
#include "bench/stats.h"
#include "platform/application.h"
#include "platform/realtime.h"
#include "platform/linux/x11/x11_backend.h"

namespace {

// The first ticks come while caches and the window's buffers are still cold.
constexpr std::size_t kWarmUpTicks = 5;

// "リンゴ", "ミカン", "ブドウ" (apple, mandarin, grape).
const std::string kWords[] = {"\x83\x8a\x83\x93\x83\x53", "\x83\x7e\x83\x4a\x83\x93", "\x83\x75\x83\x68\x83\x45"};

class LatenessForm : public platform::TForm {
 public:
  LatenessForm(platform::Application& application, std::uint32_t interval_ms, std::size_t ticks)
      : TForm(application), interval_ms_(interval_ms), ticks_(ticks) {}

  const std::vector<double>& LatenessMs() const { return lateness_ms_; }

  void FormCreate() override {
    SetLeft(-5), SetTop(-5), SetWidth(Screen.Width + 10), SetHeight(Screen.Height + 10);
    Canvas.Brush.Color = platform::clBlack;
    Canvas.Rectangle(Left(), Top(), Width(), Height());
    Canvas.Font.Size = 96;
    Timer1.SetEnabled(false);
    Timer1.SetInterval(interval_ms_);
    if (++startups_ == 2) Arm();  // the first repaint: the window is on screen
  }

  void Timer1Timer() override {
    const auto now = platform::SteadyClock::now();
    Timer1.SetEnabled(false);
    if (++seen_ > kWarmUpTicks) {
      lateness_ms_.push_back(std::chrono::duration<double, std::milli>(now - due_).count());
    }
    Canvas.Rectangle(0, 0, Width(), Height());
    Canvas.TextOut(350, 300, kWords[seen_ % 3]);
    if (lateness_ms_.size() == ticks_) {
      Close();
      return;
    }
    Arm();
  }

 private:
  void Arm() {
    Timer1.SetEnabled(true);
    due_ = *Timer1.Deadline();
  }

  std::uint32_t interval_ms_;
  std::size_t ticks_;
  int startups_ = 0;
  std::size_t seen_ = 0;
  platform::TimePoint due_;
  std::vector<double> lateness_ms_;
};

std::vector<pid_t> StartSpinners(int count) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) asm volatile("");  // a loop the compiler must keep
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

void StopSpinners(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

std::string Fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: bench_tick_lateness INTERVAL_MS TICKS BUSY_PROCESSES LABEL [TARGET_P99_MS]\n";
    return 2;
  }
  const auto interval_ms = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const auto ticks = static_cast<std::size_t>(std::atol(argv[2]));
  const int busy = std::atoi(argv[3]);
  const std::string label = argv[4];

  // Before the X connection is opened, so that no spinner shares it.
  const std::vector<pid_t> spinners = StartSpinners(busy);
  std::vector<double> lateness;
  try {
    if (!spinners.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    platform::X11Backend backend(/*present_immediately=*/true);
    // As the programs do (shell/program.h).
    const std::string note = platform::RaisePriorityForRun("bench_tick_lateness").note;
    if (!note.empty()) std::cerr << note << '\n';
    platform::Application application(backend, "bench");
    LatenessForm form(application, interval_ms, ticks);
    application.Start(form);
    application.Run();
    lateness = form.LatenessMs();
  } catch (const std::exception& e) {
    StopSpinners(spinners);
    std::cerr << "bench_tick_lateness: " << e.what() << '\n';
    return 1;
  }
  StopSpinners(spinners);

  const bench::Summary s = bench::Summarize(lateness);
  bench::Row row{"timer tick lateness: median / p99 / max",
                 label + ", " + std::to_string(s.count) + " ticks at " + std::to_string(interval_ms) + " ms",
                 Fixed(s.median) + " / " + Fixed(s.p99) + " / " + Fixed(s.max) + " ms", "", ""};
  if (argc == 6) {
    const double target = std::atof(argv[5]);
    row.target = "p99 ≤ " + std::string(argv[5]) + " ms";
    row.verdict = bench::Verdict(s.p99 <= target);
  }
  bench::WriteRow(std::cout, row);
  return 0;
}
