// A page cannot change its priority: the note says so, and the session's facts keep it.
#include "platform/realtime.h"

namespace platform {

RunPriority RaisePriorityForRun(const std::string& program) {
  return {program + ": in a browser: the page runs at the browser's own priority (no real-time priority)",
          "browser's own priority"};
}

}  // namespace platform
