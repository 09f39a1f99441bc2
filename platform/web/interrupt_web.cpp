// A page has no signals: a session in a browser ends by Escape, the end screen, or the page being
// closed (which ends the program with it). Nothing asks the loop to quit from outside.
#include <string>

#include "platform/interrupt.h"

namespace platform {

void CatchInterrupts() {}

int InterruptSignal() { return 0; }

std::string InterruptName(int signal) { return "signal " + std::to_string(signal); }

}  // namespace platform
