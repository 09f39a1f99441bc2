// Program entry: create the application on the real window system, take priority for the run,
// create the form, run.
#pragma once

#include <cstdio>
#include <exception>

#include "platform/application.h"
#include "platform/default_backend.h"
#include "platform/realtime.h"

namespace platform {

template <class Form>
int RunProgram(const char* argv0) {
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
