// What a program's entry knows when the record a user asked for (--record) is opened: the
// program, its options and arguments, the screen, the priority the run got, where the times come
// from, when the session started, and what the page that started it left out of its query.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"
#include "shell/command_line.h"

namespace shell {

struct SessionStart {
  const ProgramUsage& usage;
  const Options& options;
  std::vector<std::string> command_line;  // the program's arguments as given (the system's encoding)
  platform::TScreen screen;
  std::string priority_note;     // empty: the run got real-time priority
  std::string priority;          // the priority the run got, in short ("fifo 50, memory locked")
  std::string key_time_source;   // where the key times come from
  platform::TimePoint started;   // the session's start on the loop's clock
  std::tm local_time{};          // the same moment on the wall clock
  // The parameters of the page's query that the program ignored (page_query.h); nothing when no
  // page started the program (the desktop).
  std::optional<std::vector<std::string>> page_query_ignored;
  // With --trigger: the table of codes the trigger line goes by, and where it came from, as the
  // facts give it (TriggerCodesFact).
  std::string trigger_codes;
};

// The wall clock's date and time now, local time.
inline std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  return local ? *local : std::tm{};
}

}  // namespace shell
