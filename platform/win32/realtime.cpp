// Windows: priority for a run as the system gives it to any account: the high priority class for
// the process and the multimedia class scheduler's "Games" task for the thread that runs the event
// loop (the one that calls this). The real-time priority class is not asked for: it needs the
// administrator's right, and above the system's own input and display threads it would stall them.
//
// The bound on spinning is the scheduler's: a thread of the "Games" task runs at a raised priority
// only for the part of each period that the system does not keep for other programs (the
// SystemResponsiveness share, 20 % by default), so a loop that never waited would not hold a
// processor, as the real-time CPU limit makes sure of on Linux; and the loop itself polls for under
// 2 ms a step (Win32Backend::WaitEvent).
#include <string>

#include "platform/realtime.h"
#include "platform/win32/windows_api.h"  // after the portable headers

#include <avrt.h>

namespace platform {
namespace {

// The note when neither could be had: what it means for the timing, and what a lab can check.
std::string WindowsSchedulingNote(const std::string& program, bool high_class, bool scheduler) {
  if (high_class || scheduler) return "";
  return "note (" + program +
         "): neither the high priority class nor the multimedia class scheduler could be had: steps can come "
         "milliseconds late while other programs keep the processor busy. Check that the Multimedia Class "
         "Scheduler service (MMCSS) runs and that no policy keeps this account from raising its priority.";
}

}  // namespace

RunPriority RaisePriorityForRun(const std::string& program) {
  const bool high_class = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0;
  DWORD task_index = 0;
  // Kept for the rest of the process: the task ends with the thread.
  const HANDLE task = AvSetMmThreadCharacteristicsW(L"Games", &task_index);
  std::string summary = high_class ? "high priority class" : "normal priority class";
  summary += task != nullptr ? ", MMCSS Games" : ", no MMCSS";
  return {WindowsSchedulingNote(program, high_class, task != nullptr), summary};
}

}  // namespace platform
