// POSIX signals that end a session: SIGINT, SIGTERM, SIGHUP. The handler stores the number (an
// atomic store, safe in a signal handler) and passes the signal on to the handler it replaced when
// that was a function (the window library's own, which turns it into a quit request too).
#include <signal.h>

#include <atomic>

#include "platform/interrupt.h"

namespace platform {
namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction replaced[3];

void OnSignal(int signal) {
  int none = 0;
  caught.compare_exchange_strong(none, signal);
  for (std::size_t i = 0; i < 3; ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& before = replaced[i];
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(signal);
    }
  }
}

}  // namespace

void CatchInterrupts() {
  for (std::size_t i = 0; i < 3; ++i) {
    struct sigaction before {};
    if (sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    replaced[i] = before;
    struct sigaction mine {};
    mine.sa_handler = OnSignal;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &mine, nullptr);
  }
}

int InterruptSignal() { return caught.load(); }

std::string InterruptName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT (Ctrl+C)";
    case SIGTERM: return "SIGTERM (kill)";
    case SIGHUP: return "SIGHUP (the terminal closed)";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace platform
