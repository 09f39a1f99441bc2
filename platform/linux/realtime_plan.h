// Linux: the plan for a run's priority, as plain logic over what the account may do (capabilities,
// resource limits: the RLIMIT_RTPRIO the lab's limits.d file grants), and the start-up note that
// says how to grant real-time priority when it could not be had. platform/linux/realtime.cpp reads
// the rights and applies the plan.
#pragma once

#include <string>

namespace platform {

// What the process may do, as read from the system (soft limits already raised to the hard ones).
struct SchedulingRights {
  bool may_set_any_priority = false;  // the administrator, or the right to raise priorities
  bool may_lock_any_memory = false;   // the administrator, or the right to lock memory
  long realtime_limit = 0;            // highest real-time priority the account may take (0: none)
  long nice_limit = 0;                // how far the account may lower its nice value: to 20 - nice_limit
  long long lock_limit_bytes = 0;     // memory the account may lock; negative: no limit
  long long mapped_bytes = 0;         // the process's address space now
  int nice = 0;                       // the nice value now
  int lowest_realtime = 1, highest_realtime = 99;
};

struct SchedulingPlan {
  bool lock_memory = false;
  int realtime_priority = 0;  // 0: no real-time priority
  int nice = 0;               // used when the real-time priority is 0 or cannot be had
};

// Real-time priority in the middle of the range (below a display server at a higher one), capped by
// the account's limit; memory locked when the account may lock all of it with room to spare, and never
// a huge address space (a sanitizer's shadow memory); the lowest nice value allowed as the fallback.
SchedulingPlan PlanScheduling(const SchedulingRights& rights);

// What a plan gave, once applied.
struct SchedulingOutcome {
  bool memory_locked = false;
  int realtime_priority = 0;  // 0: none could be had
  int nice = 0;
};

// The limits file that grants real-time priority to a group, as the Debian package installs it,
// and where it lies in the sources.
inline constexpr char kInstalledLimitsFile[] = "/usr/share/doc/stimulus-programs/stimulus-realtime.conf";
inline constexpr char kSourceLimitsFile[] = "packaging/limits.d/stimulus-realtime.conf";

// What the run got, in short: "fifo 50, memory locked", "normal, nice -10, memory not locked: no limits
// file" (the account's rtprio limit is 0), "normal, nice 0, memory locked: refused".
std::string SchedulingSummary(const SchedulingRights& rights, const SchedulingOutcome& outcome);

// The one note for stderr at start-up when real-time priority could not be had, with how to grant
// it (empty when it was had). `program` names the program.
std::string SchedulingNote(const std::string& program, const SchedulingRights& rights,
                           const SchedulingOutcome& outcome);

}  // namespace platform
