// One run of a window program, from its form's start to its exit code: the backend, the trigger
// line, the record, the application and the form, owned together (shell/program.h makes one once
// the command line is handled). Its loop runs as the system runs loops (RunSession): on the
// desktop to its end at once (Start, Run, Finish); in a browser on the page's animation frames and
// events (Start, then Turn from each of the page's calls, Finish once the application has quit).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/form.h"
#include "platform/marker.h"
#include "platform/session.h"
#include "platform/trigger_line.h"
#include "shell/session_trigger.h"

namespace shell {

// What main gives back in a browser when the session goes on running on the page's calls: not an
// exit code (those are 0 and up); the page hears the exit code at the session's end.
inline constexpr int kExitRunning = -1;

// What a run is made of before its application, as the entry makes them from the options, in this
// order (each may use those before it); the session ends them in the reverse order.
struct RunParts {
  std::unique_ptr<platform::Backend> backend;
  std::unique_ptr<platform::TriggerLine> trigger_line;  // --trigger (none without)
  std::unique_ptr<platform::SessionListener> record;    // --record (none without)
  // With --trigger: told of the turns between the application and the record, which it tells on.
  std::unique_ptr<TriggerSession> trigger;
};

class ProgramSession {
 public:
  // The program's form, made on the application.
  using FormMaker = std::function<std::unique_ptr<platform::TForm>(platform::Application&)>;

  // The application on the parts' backend with `title` (its error boxes' caption, and the name its
  // lines on stderr begin with), telling the trigger session, else the record, of its turns (none:
  // nobody), with the light sensor's patch when `marker` is given; then the form.
  ProgramSession(RunParts parts, std::string title, std::optional<platform::MarkerSpec> marker,
                 const FormMaker& make_form);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  const std::string& Title() const { return title_; }

  // The form's start (the window opened, shown).
  void Start();
  // The loop until the quit request, waiting in the backend (a system whose loop may block).
  void Run();
  // One turn of the loop, and when the next is due without an event (Application::Turn, NextWake):
  // for a system that calls the program and waits itself.
  bool Turn();
  std::optional<platform::TimePoint> NextWake() const;
  std::optional<platform::FrameDuration> PlannedPeriod() const;  // Application::PlannedPeriod
  bool Ended() const;
  // Once the loop has ended: the presents' summary on stderr, the record's end, and the exit code.
  int Finish();

 private:
  RunParts parts_;
  std::string title_;
  platform::SessionListener* listener_;  // the trigger session, else the record (none: nobody)
  std::unique_ptr<platform::Application> application_;
  std::unique_ptr<platform::TForm> form_;
};

// Runs a session as the system runs loops, each system's in its own file: the desktop's
// (session_run.cpp) runs it to its end and gives its exit code; the browser's (web_session.cpp)
// starts it, hands it to the page, which calls its turns, and gives kExitRunning: its exit code
// reaches the page at its end.
int RunSession(std::unique_ptr<ProgramSession> session);

}  // namespace shell
