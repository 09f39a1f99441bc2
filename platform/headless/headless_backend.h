// A virtual screen, clock and keyboard for tests: events are scripted at virtual times, the clock
// moves only while the application waits, and what was drawn is kept as pixels and as a list of
// operations.
//
// Implemented: the screen given at construction; a virtual clock (deadlines are met exactly, no
// lateness); scripted keys, repaints, clicks and box dismissals; the error box's behaviour (its
// keys and its OK button, one at a time: BoxController); the first repaint after ShowWindow; the
// presented pixels (Screenshot); the error boxes' captions and texts with their times; the drawing
// operations the form issued, with their times (through the canvas it makes); a virtual display
// with a refresh (SetRefresh): each refresh reported as it comes, a present shown and reported at
// the refresh it asked for (or the next one it can reach), and the machine held up (HoldUp).
// Not implemented: a window (OpenWindow does nothing), drawn error boxes (they are recorded,
// not drawn), events nobody scripted: with nothing scripted and no deadline, WaitEvent asks to quit.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/box_controller.h"
#include "platform/canvas.h"

namespace platform {

// One drawing operation as the program issued it (client coordinates).
struct DrawOp {
  enum class Kind { Rectangle, Text } kind = Kind::Rectangle;
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // Text: X1, Y1 only
  std::string Text;                    // cp932
  TColor Brush = 0, Pen = 0, FontColor = 0;
  int FontSize = 0;  // points
  TFontStyles FontStyle = 0;
};

// A clock that moves only when told to.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(TimePoint start) : now_(start) {}
  TimePoint Now() const override { return now_; }
  // Moves the clock to `t` (never back).
  void AdvanceTo(TimePoint t) {
    if (t > now_) now_ = t;
  }

 private:
  TimePoint now_;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(TScreen screen = TScreen{1024, 768, 96});

  // --- Backend ---
  TScreen Screen() const override { return screen_; }
  const Clock& Time() const override { return clock_; }
  SteadyClock::duration WakeLateness() const override { return SteadyClock::duration::zero(); }
  void OpenWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override;
  SteadyClock::duration DrawBudget() const override { return draw_budget_; }
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override;
  std::string PresentSource() const override;
  void ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) override;
  // A canvas that draws as usual and records every operation, stamped with the virtual time.
  std::unique_ptr<TCanvas> MakeCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch) override;

  // --- scripting (all at the current virtual time unless a delay is given) ---
  void PressKey(Word key, std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void Repaint(Rect area, std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void RepaintAll(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  // The user closes the box up then (its close, as a window manager's): nothing when none is up.
  void DismissBox(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  // A click (press and release of the main button) at (x, y) on the screen: on the box's OK
  // button it dismisses the box, as laid out by platform/message_box.h and centred on the screen.
  void Click(int x, int y, std::chrono::milliseconds after = std::chrono::milliseconds(0));
  // A display that refreshes every `period` from the clock's start (refresh 0 then): each refresh
  // is reported as it comes, and a present handed over before the refresh it asks for (by at
  // least `draw_budget`) is shown on it, else on the next it can reach, and reported then.
  void SetRefresh(FrameDuration period, SteadyClock::duration draw_budget = std::chrono::milliseconds(4));
  // The machine is held up at `after` from now for `span`: the clock jumps over it when the loop
  // next waits past it (nothing runs meanwhile).
  void HoldUp(std::chrono::milliseconds after, std::chrono::milliseconds span);
  // The time of refresh `count` on the virtual display.
  TimePoint RefreshTime(std::uint64_t count) const;

  // --- inspection ---
  struct TimedOp {
    std::chrono::milliseconds at;  // since the start of the virtual clock
    DrawOp op;
  };
  struct Box {
    std::chrono::milliseconds at;  // when it came up
    std::string caption;  // cp932
    std::string message;  // cp932
  };
  std::vector<TimedOp>& Ops() { return ops_; }
  // Whether Ops keeps the operations (it does unless told otherwise).
  void KeepOps(bool keep) { keep_ops_ = keep; }
  // Called with every drawing operation as it is issued, kept or not.
  std::function<void(const DrawOp&)> OnDraw;
  // The boxes that came up, in order.
  const std::vector<Box>& Boxes() const { return boxes_; }
  // The window as last presented (screen pixels).
  const Surface& Screenshot() const { return presented_; }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start_);
  }

 private:
  class RecordingCanvas;
  struct Scripted {
    TimePoint at;
    Event event;
    std::optional<std::pair<int, int>> click;  // a click at this point of the screen (`event` unused)
  };
  // A scripted input as the box controller has it: the event to return (none: the box took it).
  std::optional<Event> Deliver(const Scripted& input);
  void BoxUp();
  // The OK button of the box up, on the screen (none: no box is up).
  std::optional<Rect> BoxOkButton() const;
  void Schedule(TimePoint at, Event ev, std::optional<std::pair<int, int>> click = std::nullopt);
  void Record(const DrawOp& op);
  // Moves the clock to `t`, over a hold-up it reaches.
  void AdvanceTo(TimePoint t);

  TScreen screen_;
  TimePoint start_;
  VirtualClock clock_;
  bool keep_ops_ = true;
  std::deque<Scripted> script_;
  std::vector<TimedOp> ops_;
  std::vector<Box> boxes_;
  BoxController box_;
  Surface presented_;
  std::optional<FrameDuration> period_;
  SteadyClock::duration draw_budget_{0};
  std::uint64_t next_refresh_ = 0;  // the next refresh to report
  std::optional<std::pair<TimePoint, TimePoint>> hold_up_;  // from, to
};

}  // namespace platform
