// TEMPLATE — the window of a new system (platform_window): the Backend of platform/backend.h,
// CreateDefaultBackend, RaisePriorityForRun, and OpenTriggerPort. Copy to platform/<system>/ and fill in each stub;
// every stub says what it lacks. A program built on these stubs starts and stops at once with the
// stub's message.
#include <stdexcept>
#include <string>

#include "platform/backend.h"
#include "platform/box_controller.h"
#include "platform/default_backend.h"
#include "platform/interrupt.h"
#include "platform/realtime.h"
#include "platform/trigger_port.h"

namespace platform {
namespace {

[[noreturn]] void Lacks(const char* what) { throw std::runtime_error(std::string("this system lacks ") + what); }

class TemplateBackend final : public Backend {
 public:
  // The primary display's full size in pixels and its pixels per inch, read once.
  TScreen Screen() const override { Lacks("the screen's size (Backend::Screen)"); }

  // A monotonic clock with at least microsecond resolution: the timers' deadlines are on it.
  const Clock& Time() const override { return clock_; }

  // How late WaitEvent wakes up after the time it was given, at worst: the application polls
  // through this last stretch before a deadline (under 2 ms).
  SteadyClock::duration WakeLateness() const override { return std::chrono::milliseconds(1); }

  // A borderless window above all others covering the whole screen, hidden; the caption (UTF-8) is
  // what the task bar shows.
  void OpenWindow(const std::string&) override { Lacks("a window (Backend::OpenWindow)"); }

  // Shows the window with the keyboard focus; a Repaint of the whole screen is the next event.
  void ShowWindow() override { Lacks("showing the window (Backend::ShowWindow)"); }

  // The next window event (Key, Repaint, BoxDismissed, Quit; Refresh for each refresh the display
  // reports, Shown for each present reported later), or nothing once `wake` has come without one
  // (at once when it has passed: a poll). A system that owns the loop only ever gets polls: it
  // calls Application::Turn itself. A key's code comes from the key table (platform/keys.h:
  // KeyFromName, or KeyFromVirtualKey where the system numbers keys as Windows does), and goes
  // through boxes_.Key first: while a box is up it is the box's (Outcome::Dismissed: a BoxDismissed
  // event, and the next box waiting, boxes_.Current(), shown).
  std::optional<Event> WaitEvent(std::optional<TimePoint>) override {
    Lacks("window events and timed waits (Backend::WaitEvent)");
  }

  // Copies exactly the area of the canvas's pixels (0x00RRGGBB, the screen's size) to the window,
  // at the refresh given when the system can aim at one; never waits for the display. Says
  // whether a Shown event will tell how and when the display showed it. A system that presents on
  // the display's refresh reports its refreshes (Refresh events) and overrides DrawBudget.
  PresentReporting Present(const Surface&, Rect, std::optional<std::uint64_t>) override {
    Lacks("drawing into the window (Backend::Present)");
  }

  // The error box over the window: caption and message in cp932 (DecodeCp932 for Unicode; a
  // system without a box of its own draws one with a TextRenderer, as platform/message_box.h
  // does, and hands its keys and clicks to boxes_). Returns at once; the user's dismissal comes as
  // a BoxDismissed event. One box at a time: boxes_.Open says whether this one is up now.
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    if (boxes_.Open(BoxTexts{caption, message})) Lacks("an error box (Backend::ShowMessageBox)");
  }

 private:
  SystemClock clock_;
  BoxController boxes_;  // the boxes up and waiting; what dismisses one
};

}  // namespace

std::unique_ptr<Backend> CreateDefaultBackend(bool /*present_immediately*/) { return std::make_unique<TemplateBackend>(); }

// The best priority the account is allowed for the event loop's thread (and resident memory), with
// a guard should the loop ever stop waiting. Returns the one-line note for stderr when the priority
// could not be had, with what a lab can do about it.
RunPriority RaisePriorityForRun(const std::string& program) {
  return {"note (" + program + "): this system has no raised priority for a run yet: steps can come late.", "normal"};
}

// No signal ends a session on this system yet (platform/interrupt.h).
void CatchInterrupts() {}
int InterruptSignal() { return 0; }
std::string InterruptName(int signal) { return "signal " + std::to_string(signal); }

// The trigger box's serial port (platform/trigger_port.h): none on this system yet, which --trigger
// says before the window opens.
std::unique_ptr<TriggerPort> OpenTriggerPort(const std::string& name) {
  throw TriggerPortError("cannot open the trigger port " + name + ": this system has no serial port yet");
}

}  // namespace platform
