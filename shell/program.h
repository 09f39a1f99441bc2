// Program entry of the programs that open a window: the standard streams connected, the command
// line handled, then the application created on the real window system, priority taken for the
// run, the record a user asked for opened, the form created, run (a ProgramSession,
// shell/program_session.h: on the desktop to its end; in a browser main returns kExitRunning once
// the session has started, and the page calls its turns). main is one call:
//
//   int main(int argc, char** argv) { return shell::RunProgram<TForm1>(argc, argv, kUsage, {check, record}); }
//
// A record is closed when the run ends and, on a fatal error, as the stack unwinds (its owner's
// destructor): what was kept is written either way. With --trigger, the trigger line stands
// between the application and the record (shell/session_trigger.h). A run ended by a signal (platform/interrupt.h)
// ends as after Escape, with the signal's exit code and the signal named in the record.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/application.h"
#include "platform/console.h"
#include "platform/default_backend.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/random.h"
#include "platform/realtime.h"
#include "platform/session.h"
#include "platform/trigger_line.h"
#include "shell/command_line.h"
#include "shell/page_query.h"
#include "shell/program_session.h"
#include "shell/session_start.h"
#include "shell/session_trigger.h"
#include "shell/sha256.h"
#include "shell/trigger_codes.h"

namespace shell {

// What --check does instead of a run, with the options it was given: writes its report and gives
// its exit code.
using DataCheck = std::function<int(const Options&)>;
// Opens the record that --record asks for (throws with the user's message when it cannot).
using RecordOpener = std::function<std::unique_ptr<platform::SessionListener>(const SessionStart&)>;

// What a program adds to the entry: its data check, its record.
struct ProgramParts {
  DataCheck check;
  RecordOpener record;
};

template <class Form>
int RunProgram(int argc, char** argv, const ProgramUsage& usage, const ProgramParts& parts = {}) {
  // First of all: what the command line writes (help, the report of --check) must reach the console.
  platform::ConnectToParentConsole();
  const CommandLine line = StartCommandLine(argc, argv, usage);
  if (line.exit_code) return *line.exit_code;
  if (line.options.check && parts.check) return parts.check(line.options);
  if (line.options.seed) platform::FixRandomizeSeed(*line.options.seed);
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  std::string title = platform::Application::TitleFromPath(argv0 ? argv0 : "program");
  try {
    auto backend = platform::CreateDefaultBackend(line.options.present_immediately);
    // On the thread that runs the event loop, once the window system is connected (after the
    // window library's own signal handlers, which the program's pass signals on to).
    platform::CatchInterrupts();
    const platform::RunPriority priority = platform::RaisePriorityForRun(title);
    if (!priority.note.empty()) std::fprintf(stderr, "%s\n", priority.note.c_str());
    // The trigger line before the record and the window: a port that cannot be opened or a codes
    // file with errors ends the start with nothing written and nothing shown. Opened at the run's
    // priority, which its thread takes.
    std::unique_ptr<platform::TriggerLine> trigger_line;
    TriggerCodes codes = TriggerCodes::Defaults();
    std::string codes_fact;
    if (line.options.trigger) {
      std::string source = "the defaults";
      if (line.options.trigger_codes) {
        std::string bytes;
        codes = LoadTriggerCodes(*line.options.trigger_codes, &bytes);
        source = platform::SystemTextToUtf8(*line.options.trigger_codes) + " sha256 " + Sha256Hex(bytes) +
                 " over the defaults";
      }
      codes_fact = TriggerCodesFact(codes, source);
      trigger_line = std::make_unique<platform::TriggerLine>(platform::OpenTriggerPort(*line.options.trigger),
                                                             std::chrono::milliseconds(line.options.trigger_pulse_ms));
    }
    std::unique_ptr<platform::SessionListener> record;
    if (line.options.record && parts.record) {
      SessionStart start{usage, line.options, {argv + 1, argv + argc}, backend->Screen(), priority.note,
                         priority.summary, backend->KeyTimeSource(), backend->Time().Now(), LocalTimeNow(),
                         PageQueryIgnored(), codes_fact};
      record = parts.record(start);
    }
    std::unique_ptr<TriggerSession> trigger;
    if (trigger_line) {
      trigger = std::make_unique<TriggerSession>(*trigger_line, codes, title,
                                                 platform::SystemTextToUtf8(*line.options.trigger), backend->Time(),
                                                 record.get());
    }
    return RunSession(std::make_unique<ProgramSession>(
        RunParts{std::move(backend), std::move(trigger_line), std::move(record), std::move(trigger)}, title,
        line.options.marker, [](platform::Application& application) { return std::make_unique<Form>(application); }));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), e.what());
    return kExitCannotStart;
  }
}

}  // namespace shell
