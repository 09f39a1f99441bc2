// A program in the browser never waits: the page calls its turns on each animation frame, after
// each event and at the wake the last call gave (shell/web_session.cpp), and the turns only poll.
#include "platform/web/page_wait.h"

namespace platform {

void WaitForPage(std::optional<TimePoint>) {}

}  // namespace platform
