// The application object: owns the canvas surface, the text renderer and the canvas; holds the
// form's place and decides what the canvas may draw on; runs the event loop that calls the form's
// handlers one at a time and keeps the timer's deadlines; decides what reaches the screen; reports
// exceptions that escape the handlers in error boxes (the backend shows them one at a time,
// platform/box_controller.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/canvas.h"
#include "platform/form.h"
#include "platform/marker.h"
#include "platform/frame_plan.h"
#include "platform/present_ledger.h"
#include "platform/session.h"
#include "platform/surface.h"
#include "platform/text_renderer.h"

namespace platform {

// The clock the form's timer counts by: the backend's, except that while a tick's handler runs it
// reads no earlier than the tick's deadline. A step run ahead of its deadline (to reach the
// display's refresh nearest it) thus counts its next interval from the deadline, as a step run on
// time does; a step run late sees the time it runs, as always.
class HandlerClock final : public Clock {
 public:
  explicit HandlerClock(const Clock& base) : base_(base) {}
  TimePoint Now() const override {
    const TimePoint now = base_.Now();
    return floor_ && *floor_ > now ? *floor_ : now;
  }
  void HoldAtLeast(std::optional<TimePoint> floor) { floor_ = floor; }

 private:
  const Clock& base_;
  std::optional<TimePoint> floor_;
};

class Application {
 public:
  // title: the program's name, as shown in the caption of its error boxes.
  Application(Backend& backend, std::string title);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const TScreen& Screen() const { return screen_; }
  TCanvas& Canvas() { return *canvas_; }
  // The clock the form's timer counts by (see HandlerClock); the backend's own is Backend::Time.
  const Clock& TimerClock() const { return handler_clock_; }

  // Creates the window (hidden), runs the form's start-up handler, then shows the window; its
  // first repaint runs the start-up handler again.
  void Start(TForm& form);
  // Runs the event loop until the quit request: the loop waits in the backend (WaitEvent) until
  // the next event or NextWake, then takes Turn until it has nothing more to do, over and over.
  void Run();
  // Runs the event loop until the quit request (true), or until `end` has come with nothing more
  // due at or before it (false): for a virtual clock, which moves only while the loop waits.
  bool RunUntil(TimePoint end);
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Whether an error box was shown in this session (the program's exit code tells a launch script).
  bool ErrorBoxShown() const { return box_shown_; }

  // --- the loop one turn at a time: Run's, and a system's that owns the loop and calls the
  // program (a browser's animation frames and events: it cannot block). Neither call waits. ---
  // When a turn is next due without an event: the time the timer's next step runs, on the
  // backend's clock (none: only an event brings one). Call Turn then, or at the next event.
  std::optional<TimePoint> NextWake() const;
  // The refresh period the plan goes by (none until enough reports are in): what a system that
  // tells the refreshes by their times alone (a browser's animation frames) numbers the refreshes
  // it missed by.
  std::optional<FrameDuration> PlannedPeriod() const;
  // One turn: the event the loop's wait brought or the backend has pending (a poll), else the
  // timer's step once its time has come; the handler, then the present of what changed (a step on
  // the refresh the plan gives it). False when there was neither: the listener was told the loop
  // is idle, a moment to write the record. False too once the application has quit: the turns
  // whose reports are still to come are then told as they are.
  bool Turn();

  // Who is told what the session does (none: nobody; the default). Set before Start.
  void SetListener(SessionListener* listener) { listener_ = listener; }
  // What the handler running now shows, for the listener (dropped when there is none).
  void Mark(SessionMark mark);
  bool HasListener() const { return listener_ != nullptr; }
  // The light sensor's patch (--marker): flipped in the present of every turn that marks a step.
  void SetMarker(MarkerSpec spec) { marker_.emplace(spec); }

  // How the session's presents reached the screen, for its end (stderr, the record): counts of
  // presents on the display's refresh and of late ones, and how the backend presents. Empty when
  // the backend reported none (it presents at once).
  std::string PresentSummary() const;

  // The form's place on the screen (screen pixels): set by the form's constructor and setters.
  void PlaceForm(Rect place);
  Rect FormPlace() const { return place_; }

  // The caption of the error box for a program file path ('/' or '\\' between folders): the file's
  // name up to its first dot, first character unchanged, the rest in lower case.
  static std::string TitleFromPath(const std::string& path);
  // The error box's text for an exception message: "." appended when the last byte sorts above ".".
  static std::string BoxText(const std::string& message);

 private:
  // The timer's next step as the plan has it (none while the timer is off).
  std::optional<StepPlan> PlanTick() const;
  // Turn until there is nothing to do, then Wait, until the quit request (true) or `end` (false).
  bool Loop(std::optional<TimePoint> end);
  // Waits in the backend until an event (kept in waited_ for the next turn) or the timer's step is
  // due (true), or until `end` has come with no step due by then (false).
  bool Wait(std::optional<TimePoint> end);
  // One turn: the event (none: the timer's step), then the present of what changed.
  void Take(const std::optional<Event>& event, const std::optional<StepPlan>& step);
  // A present's report: matched to its turn, counted, and the turns before it told.
  void Shown(const PresentReport& report);
  // A refresh the display reported, for the plan; once enough are in, a note on stderr when their
  // times are not exact to the millisecond (once a session).
  void Refreshed(const Frame& refresh);
  void Idle(const std::optional<StepPlan>& step);
  // Runs a handler; an exception that escapes it is reported and the program goes on.
  void RunHandler(const std::function<void()>& handler);
  // Runs the start-up handler with the start-up error rules (see startup_failed_).
  void RunStartup(const std::function<void()>& handler);
  void Report(const std::string& message, const std::string& detail);
  void Paint(Rect area);
  // Gives the canvas the form's origin and the clip: the form's place, within the repaint area
  // while a repaint runs.
  void UpdateView();
  void Present(const std::optional<StepPlan>& step);
  // Tells the listener the turns whose presents are reported, in order.
  void TellListener();

  Backend& backend_;
  HandlerClock handler_clock_;
  std::string title_;
  TScreen screen_;
  Surface surface_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<TCanvas> canvas_;
  TForm* form_ = nullptr;
  Rect place_;
  std::optional<Rect> paint_area_;
  // What the screen lost since the last present (the repaints' areas): presented whatever was
  // drawn on it.
  Rect exposed_;
  bool shown_ = false;
  bool terminated_ = false;
  SessionListener* listener_ = nullptr;
  std::optional<Marker> marker_;
  // The turn being handled, for the listener: what it marked, its deadline or key, its box.
  SessionTurn turn_;
  // The event the loop's wait took from the backend, for the turn after it.
  std::optional<Event> waited_;
  // What was presented and what the display said of it, turn by turn, and the session's tally.
  PresentLedger ledger_;
  // When each present goes out, kept by the display's reports.
  FramePlan plan_;
  // When the step being handled ran (on the backend's clock).
  TimePoint step_ran_;
  // Whether an error box was shown in this session: the exit code says so.
  bool box_shown_ = false;
  // Whether the display's reports were judged for the note on their timing.
  bool reports_judged_ = false;
  // A start-up that raised leaves the program on its start screen: timer off, only Escape acted
  // on, until a later start-up succeeds. The same start-up error is reported once.
  bool startup_failed_ = false;
  std::string last_startup_error_;
};

}  // namespace platform
