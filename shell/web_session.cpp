// A session in a browser: the page owns the loop (its animation frames and events), so main starts
// the session and returns to the page; the page then calls stimulus_turn on each animation frame,
// after each event it queues for the program, and at the wake the last call gave. Once the
// application has quit, the session's end runs once and its exit code goes to the page.
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "shell/command_line.h"
#include "shell/program_session.h"

namespace shell {
namespace {

// The turns one call takes at most: steps whose handlers outlast their intervals are always due,
// and the page must get its frames and events in between.
constexpr int kTurnsPerCall = 64;

// clang-format off
// The page calls stimulus_turn from now on (page/host.js), and numbers the animation frames it
// missed by stimulus_refresh_period.
EM_JS(void, stimulus_drive, (), {
  Module.stimulus.drive(() => Module._stimulus_turn(), () => Module._stimulus_refresh_period());
});
// The session has ended with `code`: the page's turns stop and it ends the program.
EM_JS(void, stimulus_ended, (int code), { Module.stimulus.ended(code); });
// clang-format on

// The session the page drives, from main's start to its end.
std::unique_ptr<ProgramSession>& Running() {
  static std::unique_ptr<ProgramSession> session;
  return session;
}

double Ms(platform::TimePoint t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// Ends the session with `code`, once.
void End(int code) {
  Running().reset();  // the record closed (what was kept is written), the backend last
  stimulus_ended(code);
}

}  // namespace

int RunSession(std::unique_ptr<ProgramSession> session) {
  session->Start();
  Running() = std::move(session);
  stimulus_drive();
  return kExitRunning;
}

}  // namespace shell

// The refresh period the program's plan goes by, in ms (0: none yet): the page numbers the
// animation frames the browser skipped by it, and counts one a frame until there is one.
extern "C" EMSCRIPTEN_KEEPALIVE double stimulus_refresh_period() {
  const auto& session = shell::Running();
  const auto period = session ? session->PlannedPeriod() : std::nullopt;
  return period ? std::chrono::duration<double, std::milli>(*period).count() : 0.0;
}

// The session's turns that are due now; what the page calls. Returns when to call again without an
// event or a frame, on performance.now()'s clock in ms (+infinity: only at the next event or frame;
// a time that has passed: at once, more turns are due).
extern "C" EMSCRIPTEN_KEEPALIVE double stimulus_turn() {
  auto& session = shell::Running();
  if (!session) return INFINITY;
  try {
    for (int i = 0; i < shell::kTurnsPerCall; ++i) {
      if (session->Turn()) continue;
      if (session->Ended()) {
        shell::End(session->Finish());
        return INFINITY;
      }
      const auto wake = session->NextWake();
      return wake ? shell::Ms(*wake) : INFINITY;
    }
    return 0.0;
  } catch (const std::exception& e) {
    // As on the desktop, where the exception ends the program's entry.
    std::fprintf(stderr, "%s: %s\n", session->Title().c_str(), e.what());
    shell::End(shell::kExitCannotStart);
    return INFINITY;
  }
}
