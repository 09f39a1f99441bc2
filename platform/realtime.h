// Scheduling for a run: the program's memory kept resident and its event loop at real-time
// priority where the system allows it, else at the best ordinary priority allowed. Each system
// reads what the account may do and applies its own plan (platform/linux/realtime.cpp with
// platform/linux/realtime_plan.h; platform/win32/realtime.cpp).
#pragma once

#include <string>

namespace platform {

// What a run got: the note for stderr (empty when the priority wanted was had) and the same in
// short for the record's facts ("fifo 50, memory locked", "normal, nice 0: no limits file").
struct RunPriority {
  std::string note;
  std::string summary;
};

// Applies the plan for the rights this process has, once, at start-up, on the thread that runs the
// event loop; sets up the guard that drops real-time priority should the program ever run for a
// second without pause. `program` names the program in the note.
RunPriority RaisePriorityForRun(const std::string& program);

}  // namespace platform
