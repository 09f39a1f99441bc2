// Program entry of the programs that open a window: the standard streams connected, the command
// line handled, then the application created on the real window system, priority taken for the
// run, the form created, run. main is one call:
//
//   int main(int argc, char** argv) { return platform::RunProgram<TForm1>(argc, argv, kUsage); }
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "platform/application.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/default_backend.h"
#include "platform/realtime.h"

namespace platform {

// What --check does instead of a run: writes its report and gives its exit code.
using DataCheck = std::function<int()>;

template <class Form>
int RunProgram(int argc, char** argv, const ProgramUsage& usage, const DataCheck& check = {}) {
  // First of all: what the command line writes (help, the report of --check) must reach the console.
  ConnectToParentConsole();
  const CommandLine line = StartCommandLine(argc, argv, usage);
  if (line.exit_code) return *line.exit_code;
  if (line.options.check && check) return check();
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  std::string title = Application::TitleFromPath(argv0 ? argv0 : "program");
  try {
    auto backend = CreateDefaultBackend();
    // On the thread that runs the event loop, once the window system is connected.
    const std::string note = RaisePriorityForRun(title);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    Application application(*backend, title);
    Form form(application);
    application.Start(form);
    return application.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), e.what());
    return kExitCannotStart;
  }
}

}  // namespace platform
