// The scheduling decision on Linux and the note that tells a lab how to grant real-time priority.
#include "platform/linux/realtime_plan.h"

#include <algorithm>

namespace platform {
namespace {

// Locked memory cannot be paged out; more than this much address space is not ours to lock (a
// sanitizer's shadow memory reserves terabytes), and a limited account keeps this much room for
// what the program maps later, since every later mapping is locked too and fails beyond the limit.
constexpr long long kMostToLock = 1LL << 30;
constexpr long long kRoomToGrow = 256LL << 20;

}  // namespace

SchedulingPlan PlanScheduling(const SchedulingRights& rights) {
  SchedulingPlan plan;
  const bool small_enough = rights.mapped_bytes >= 0 && rights.mapped_bytes <= kMostToLock;
  const bool lock_allowed = rights.may_lock_any_memory || rights.lock_limit_bytes < 0 ||
                            rights.lock_limit_bytes >= rights.mapped_bytes + kRoomToGrow;
  plan.lock_memory = small_enough && lock_allowed;

  const int middle = (rights.lowest_realtime + rights.highest_realtime) / 2;
  if (rights.may_set_any_priority) {
    plan.realtime_priority = middle;
  } else if (rights.realtime_limit >= rights.lowest_realtime) {
    plan.realtime_priority = static_cast<int>(std::min<long>(middle, rights.realtime_limit));
  }

  // Without a right to more, an account may only raise its nice value, never lower it.
  const long lowest_allowed = rights.may_set_any_priority ? -20 : 20 - std::clamp(rights.nice_limit, 0L, 40L);
  plan.nice = static_cast<int>(std::min<long>(rights.nice, lowest_allowed));
  return plan;
}

std::string SchedulingSummary(const SchedulingRights& rights, const SchedulingOutcome& outcome) {
  const std::string memory = outcome.memory_locked ? "memory locked" : "memory not locked";
  if (outcome.realtime_priority > 0) return "fifo " + std::to_string(outcome.realtime_priority) + ", " + memory;
  const bool allowed = rights.may_set_any_priority || rights.realtime_limit > 0;
  return "normal, nice " + std::to_string(outcome.nice) + ", " + memory + (allowed ? ": refused" : ": no limits file");
}

std::string SchedulingNote(const std::string& program, const SchedulingRights& rights,
                           const SchedulingOutcome& outcome) {
  if (outcome.realtime_priority > 0) return "";
  // Japanese for the lab first, English after it, on one line.
  std::string note = "注意 (" + program + "): リアルタイム優先度を得られませんでした。ほかのプログラムがプロセッサを"
                     "使っていると刺激が数ミリ秒遅れることがあります。" + std::string(kInstalledLimitsFile) +
                     " を /etc/security/limits.d/ にコピーし、実験用のアカウントをそのファイルが指定するグループに加え、"
                     "ログインし直すと得られます。 -- ";
  note += "note (" + program + "): no real-time priority";
  if (rights.may_set_any_priority || rights.realtime_limit > 0) {
    note += " (the system refused it)";
  } else {
    note += " (this account's rtprio limit is 0)";
  }
  note += ", nice " + std::to_string(outcome.nice);
  note += outcome.memory_locked ? ", memory locked" : ", memory not locked";
  note +=
      ": steps can come milliseconds late while other programs keep the processor busy. To grant it, "
      "copy " + std::string(kInstalledLimitsFile) + " (" + std::string(kSourceLimitsFile) +
      " in the sources) to /etc/security/limits.d/, add the experiment account to the group it names, and log in "
      "again.";
  return note;
}

}  // namespace platform
