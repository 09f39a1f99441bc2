// A probe of the machine itself: sleeps to absolute wake-ups every PERIOD_US on CLOCK_MONOTONIC and
// logs each wake-up that came more than THRESHOLD_US late, as "late TIME LATENESS" (ns), until
// SIGTERM or SIGINT. Run above everything measured (real-time priority, one per core): when the
// whole virtual machine is held up, the probe is too; when only a program is, the probe is not.
//
// usage: bench_sleep_probe LOG [PERIOD_US [THRESHOLD_US]]
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

void OnSignal(int) { stop = 1; }

long long Ns(const timespec& ts) { return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: bench_sleep_probe LOG [PERIOD_US [THRESHOLD_US]]\n");
    return 2;
  }
  const long long period = (argc > 2 ? std::atoll(argv[2]) : 1000) * 1000LL;
  const long long threshold = (argc > 3 ? std::atoll(argv[3]) : 1000) * 1000LL;
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr || period <= 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::vector<std::pair<long long, long long>> late;  // written at the end: no file I/O while timing
  late.reserve(100000);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long next = Ns(now) + period;
  long long wakeups = 0;
  while (!stop) {
    const timespec at{static_cast<time_t>(next / 1000000000LL), static_cast<long>(next % 1000000000LL)};
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) continue;
    clock_gettime(CLOCK_MONOTONIC, &now);
    ++wakeups;
    const long long woke = Ns(now);
    if (woke - next > threshold && late.size() < late.capacity()) late.emplace_back(woke, woke - next);
    next += period;
    if (next < woke) next = woke + period - (woke - next) % period;  // skip the wake-ups missed
  }
  std::fprintf(log, "# bench_sleep_probe: %lld wake-ups every %lld us, those over %lld us late\n", wakeups,
               period / 1000, threshold / 1000);
  for (const auto& [woke, lateness] : late) std::fprintf(log, "late %lld %lld\n", woke, lateness);
  return std::fclose(log) == 0 ? 0 : 1;
}
