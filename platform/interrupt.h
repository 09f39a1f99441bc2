// A session ended from outside: Ctrl+C in the terminal, `kill` (SIGTERM), the terminal or console
// closed. The handler only notes which signal came; the window backend's wait wakes for it and
// hands the loop a quit request, and the program's entry ends the session as after Escape — the
// record written to the end, its last row naming the signal — with exit code 128 + its number,
// so that a launch script can tell such a session from one ended with Escape.
#pragma once

#include <string>

namespace platform {

// Takes the signals for the rest of the process, on the thread that runs the event loop, after the
// window system is connected. A signal the process was started to ignore stays ignored.
void CatchInterrupts();

// The signal that asked the program to end (0: none yet). Safe to call from any thread.
int InterruptSignal();

// The signal in words for the record and stderr: "SIGINT (Ctrl+C)", "SIGTERM (kill)".
std::string InterruptName(int signal);

// The exit code of a session ended by `signal`.
inline int InterruptExitCode(int signal) { return 128 + signal; }

}  // namespace platform
