// Program entry of the programs that open a window: the standard streams connected, the command
// line handled, then the application created on the real window system, priority taken for the
// run, the form created, run. main is one call:
//
//   int main(int argc, char** argv) { return platform::RunProgram<TForm1>(argc, argv); }
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/console.h"
#include "platform/default_backend.h"
#include "platform/realtime.h"

namespace platform {

// What a program does with its command line before any window exists: nothing (no value), and the
// window opens; or an exit code, and the program ends with it.
using CommandLine = std::function<std::optional<int>(int argc, const char* const* argv)>;

template <class Form>
int RunProgram(int argc, char** argv, const CommandLine& command_line = {}) {
  // First of all: what the command line writes (the report of --check) must reach the console.
  ConnectToParentConsole();
  if (command_line) {
    if (const std::optional<int> exit_code = command_line(argc, argv)) return *exit_code;
  }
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
    return 1;
  }
}

}  // namespace platform
