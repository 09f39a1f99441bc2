// Windows: the console's Ctrl+C, Ctrl+Break and close, for a program started from a console (the
// window programs share their parent's console). The console runs the handler on a thread of its
// own: it notes the event as the signal a POSIX system would send (Ctrl+C and Ctrl+Break: SIGINT,
// 2; the console closed: SIGHUP, 1) and wakes the event loop's thread with a message. For a closed
// console the handler then waits: the system ends the process once it returns, and the program's
// exit (the record written) ends it first.
#include <atomic>
#include <string>

#include "platform/interrupt.h"
#include "platform/win32/windows_api.h"  // after the portable headers

namespace platform {
namespace {

constexpr int kSigHup = 1;
constexpr int kSigInt = 2;

std::atomic<int> caught{0};
std::atomic<DWORD> loop_thread{0};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  int signal = 0;
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) signal = kSigInt;
  if (type == CTRL_CLOSE_EVENT) signal = kSigHup;
  if (signal == 0) return FALSE;
  int none = 0;
  caught.compare_exchange_strong(none, signal);
  PostThreadMessageW(loop_thread.load(), WM_NULL, 0, 0);
  if (type == CTRL_CLOSE_EVENT) Sleep(4500);  // the system's grace is 5 s
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  loop_thread = GetCurrentThreadId();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptSignal() { return caught.load(); }

std::string InterruptName(int signal) {
  switch (signal) {
    case kSigInt: return "SIGINT (Ctrl+C)";
    case kSigHup: return "SIGHUP (the console closed)";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace platform
