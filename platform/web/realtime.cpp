// A page cannot change its priority: the note says so, and the session's facts keep it.
#include "platform/realtime.h"

namespace platform {

std::string RaisePriorityForRun(const std::string& program) {
  return program + ": in a browser: the page runs at the browser's own priority (no real-time priority)";
}

}  // namespace platform
