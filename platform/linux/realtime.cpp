// Linux: reads what the account may do (capabilities, resource limits), then locks memory, takes
// SCHED_FIFO or the lowest nice value allowed, and sets the real-time CPU limit with its guard.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/realtime_plan.h"
#include "platform/realtime.h"

namespace platform {
namespace {

constexpr int kCapIpcLock = 14;
constexpr int kCapSysNice = 23;

// The real-time CPU limit: this long at real-time priority without once waiting is a fault (the
// event loop waits before every step), so the guard drops the program to normal priority; at the
// hard limit the system ends it, should even that fail.
constexpr rlim_t kRealtimeSoftLimitUs = 1'000'000;
constexpr rlim_t kRealtimeHardLimitUs = 3'000'000;

pid_t main_thread = 0;

void OnRealtimeLimit(int) {
  const sched_param normal{};
  sched_setscheduler(main_thread, SCHED_OTHER, &normal);
  static const char message[] =
      "the program ran for a second at real-time priority without waiting; it goes on at normal priority\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
}

// A line "Name:\tvalue" of /proc/self/status.
std::string StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return line.substr(name.size() + 1);
  }
  return "";
}

bool HasCapability(int cap) {
  std::uint64_t bits = 0;
  std::istringstream(StatusField("CapEff")) >> std::hex >> bits;
  return (bits >> cap) & 1U;
}

// Raises the soft limit to the hard one; returns the limit, or -1 for none.
long long RaisedLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(resource, &limit);
    getrlimit(resource, &limit);
  }
  return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long long>(limit.rlim_cur);
}

SchedulingRights ReadRights() {
  SchedulingRights rights;
  const bool root = geteuid() == 0;
  rights.may_set_any_priority = root || HasCapability(kCapSysNice);
  rights.may_lock_any_memory = root || HasCapability(kCapIpcLock);
  const long long rtprio = RaisedLimit(RLIMIT_RTPRIO);
  rights.realtime_limit = rtprio < 0 ? 99 : static_cast<long>(rtprio);
  const long long nice = RaisedLimit(RLIMIT_NICE);
  rights.nice_limit = nice < 0 ? 40 : static_cast<long>(nice);
  rights.lock_limit_bytes = RaisedLimit(RLIMIT_MEMLOCK);
  long long vm_kib = -1;
  std::istringstream(StatusField("VmSize")) >> vm_kib;
  rights.mapped_bytes = vm_kib < 0 ? -1 : vm_kib * 1024;
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  rights.nice = errno == 0 ? current : 0;
  rights.lowest_realtime = sched_get_priority_min(SCHED_FIFO);
  rights.highest_realtime = sched_get_priority_max(SCHED_FIFO);
  return rights;
}

bool TakeRealtime(int priority) {
  main_thread = static_cast<pid_t>(syscall(SYS_gettid));
  const rlimit cpu{kRealtimeSoftLimitUs, kRealtimeHardLimitUs};
  rlimit now{};
  // The limit may only be lowered; an account that already has a lower one keeps it.
  if (getrlimit(RLIMIT_RTTIME, &now) == 0 && (now.rlim_max == RLIM_INFINITY || now.rlim_max > cpu.rlim_max)) {
    setrlimit(RLIMIT_RTTIME, &cpu);
  }
  struct sigaction guard {};
  guard.sa_handler = OnRealtimeLimit;
  sigemptyset(&guard.sa_mask);
  guard.sa_flags = SA_RESTART;
  sigaction(SIGXCPU, &guard, nullptr);
  const sched_param param{priority};
  // Processes the program starts do not inherit the priority.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace

RunPriority RaisePriorityForRun(const std::string& program) {
  const SchedulingRights rights = ReadRights();
  const SchedulingPlan plan = PlanScheduling(rights);
  SchedulingOutcome outcome;
  outcome.memory_locked = plan.lock_memory && mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
  if (plan.realtime_priority > 0 && TakeRealtime(plan.realtime_priority)) {
    outcome.realtime_priority = plan.realtime_priority;
    outcome.nice = rights.nice;
  } else {
    if (plan.nice < rights.nice) setpriority(PRIO_PROCESS, 0, plan.nice);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    outcome.nice = errno == 0 ? nice : rights.nice;
    // Ordinary threads wake up to 50 µs after their deadline unless told otherwise.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
  return {SchedulingNote(program, rights, outcome), SchedulingSummary(rights, outcome)};
}

}  // namespace platform
