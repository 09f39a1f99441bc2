// Headless backend: virtual time moves only when the application waits.
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/message_box.h"
#include "platform/text_renderer.h"

namespace platform {

// The form's canvas on the virtual screen: each operation is recorded, then drawn as usual.
class HeadlessBackend::RecordingCanvas final : public TCanvas {
 public:
  // The canvas holds a reference to the backend, so the backend must outlive each canvas it makes.
  RecordingCanvas(HeadlessBackend& backend, Surface& surface, TextRenderer& text, int pixels_per_inch)
      : TCanvas(surface, text, pixels_per_inch), backend_(backend) {}

  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    DrawOp op = Current(DrawOp::Kind::Rectangle);
    op.X1 = X1, op.Y1 = Y1, op.X2 = X2, op.Y2 = Y2;
    // Recording comes before drawing, so an OnDraw callback sees the surface without this
    // operation on it.
    backend_.Record(op);
    TCanvas::Rectangle(X1, Y1, X2, Y2);
  }
  void TextOut(int X, int Y, const std::string& Text) override {
    DrawOp op = Current(DrawOp::Kind::Text);
    op.X1 = X, op.Y1 = Y;
    op.Text = Text;
    backend_.Record(op);
    TCanvas::TextOut(X, Y, Text);
  }

 private:
  // Copies the brush, pen and font as they stand at the call, so a later change of colour or size
  // leaves the recorded operation alone. The coordinates stay 0 for the caller to fill in.
  DrawOp Current(DrawOp::Kind kind) const {
    DrawOp op;
    op.kind = kind;
    op.Brush = Brush.Color, op.Pen = Pen.Color, op.FontColor = Font.Color;
    op.FontSize = Font.Size, op.FontStyle = Font.Style;
    return op;
  }

  HeadlessBackend& backend_;
};

// clock_ starts as a copy of start_, so start_ must stay declared before it in the class; Elapsed
// is then 0 at construction.
HeadlessBackend::HeadlessBackend(TScreen screen)
    : screen_(screen),
      start_(TimePoint{} + std::chrono::hours(1)),
      clock_(start_),
      presented_(screen.Width, screen.Height, clBlack) {}

std::unique_ptr<TCanvas> HeadlessBackend::MakeCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch) {
  return std::make_unique<RecordingCanvas>(*this, surface, text, pixels_per_inch);
}

// The callback runs even when KeepOps is off. The stamp is cut to whole milliseconds: an operation
// at 16.7 ms is kept as 16.
void HeadlessBackend::Record(const DrawOp& op) {
  if (OnDraw) OnDraw(op);
  if (keep_ops_) ops_.push_back(TimedOp{Elapsed(), op});
}

void HeadlessBackend::OpenWindow(const std::string&) {}

void HeadlessBackend::ShowWindow() {
  Event ev;
  ev.kind = EventKind::Repaint;
  ev.area = Rect{0, 0, screen_.Width, screen_.Height};
  // The first repaint comes before anything scripted.
  script_.push_front(Scripted{clock_.Now(), ev, std::nullopt});
}

void HeadlessBackend::Schedule(TimePoint at, Event ev, std::optional<std::pair<int, int>> click) {
  // Keep the script ordered by time; equal times keep the order they were scripted in.
  auto pos = std::upper_bound(script_.begin(), script_.end(), at,
                              [](TimePoint t, const Scripted& s) { return t < s.at; });
  // upper_bound finds the first entry later than `at`, so with entries at 10, 20 and 20 ms a new
  // one for 20 goes last.
  script_.insert(pos, Scripted{at, ev, click});
}

void HeadlessBackend::PressKey(Word key, std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::Key;
  ev.key = key;
  Schedule(clock_.Now() + after, ev);
}

void HeadlessBackend::Repaint(Rect area, std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::Repaint;
  ev.area = area;
  Schedule(clock_.Now() + after, ev);
}

void HeadlessBackend::RepaintAll(std::chrono::milliseconds after) {
  Repaint(Rect{0, 0, screen_.Width, screen_.Height}, after);
}

// Whether a box is up is decided when the event is delivered, not here, so this can be scripted
// before the box appears.
void HeadlessBackend::DismissBox(std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::BoxDismissed;
  Schedule(clock_.Now() + after, ev);
}

void HeadlessBackend::Click(int x, int y, std::chrono::milliseconds after) {
  // The empty Event is never read: Deliver looks at the click first.
  Schedule(clock_.Now() + after, Event{}, std::pair(x, y));
}

std::optional<Rect> HeadlessBackend::BoxOkButton() const {
  if (!box_.Up()) return std::nullopt;
  TextRenderer text;
  const BoxTexts& box = box_.Current();
  return LayOutMessageBox(text, screen_, box.caption_cp932, box.message_cp932).OkOnScreen();
}

std::optional<Event> HeadlessBackend::Deliver(const Scripted& input) {
  BoxController::Outcome outcome = BoxController::Outcome::Window;
  if (input.click) {
    const auto ok = BoxOkButton();
    if (!ok) return std::nullopt;  // a click on the stimulus window: nothing acts on it
    const auto [x, y] = *input.click;
    box_.Press(x, y, *ok);
    outcome = box_.Release(x, y, *ok);
  } else if (input.event.kind == EventKind::Key) {
    // The box has the focus while it is up: the key goes to it.
    outcome = box_.Key(input.event.key, BoxController::KeyTarget::Box);
  } else if (input.event.kind == EventKind::BoxDismissed) {
    outcome = box_.Close();
    if (outcome == BoxController::Outcome::Window) return std::nullopt;  // no box up
  }
  switch (outcome) {
    case BoxController::Outcome::Window: return input.event;
    case BoxController::Outcome::Taken: return std::nullopt;
    case BoxController::Outcome::Dismissed: break;
  }
  if (box_.Up()) BoxUp();
  return Event::Of(EventKind::BoxDismissed);
}

void HeadlessBackend::BoxUp() {
  boxes_.push_back(Box{Elapsed(), box_.Current().caption_cp932, box_.Current().message_cp932});
}

void HeadlessBackend::SetRefresh(FrameDuration period, SteadyClock::duration draw_budget) {
  period_ = period;
  draw_budget_ = draw_budget;
  // Refreshes count from the clock's start, whenever this is called. Those already past are
  // skipped, one due right now is kept: with a period of 10 ms, the next is 3 at 25 ms and 2 at 20
  // ms.
  next_refresh_ = 0;
  while (RefreshTime(next_refresh_) < clock_.Now()) ++next_refresh_;
}

void HeadlessBackend::HoldUp(std::chrono::milliseconds after, std::chrono::milliseconds span) {
  // Fixed as absolute times; a second call replaces a hold-up not yet reached.
  hold_up_ = std::pair(clock_.Now() + after, clock_.Now() + after + span);
}

TimePoint HeadlessBackend::RefreshTime(std::uint64_t count) const {
  return TimeOfFrame(Frame{0, start_}, period_.value_or(FrameDuration(0)), count);
}

void HeadlessBackend::AdvanceTo(TimePoint t) {
  // With a hold-up from 100 to 150 ms, a move to 90 is untouched, one to 120 ends at 150 and one
  // to 200 stays 200. It is used once, then dropped.
  if (hold_up_ && t >= hold_up_->first) {
    t = std::max(t, hold_up_->second);
    hold_up_.reset();
  }
  clock_.AdvanceTo(t);
}

std::optional<Event> HeadlessBackend::WaitEvent(std::optional<TimePoint> wake) {
  while (true) {
    // The display's next refresh, when it comes before anything scripted.
    if (period_) {
      const TimePoint refresh = RefreshTime(next_refresh_);
      // At equal times a scripted event goes before the refresh, and the refresh before the
      // wake-up. So a Shown event, scheduled for its refresh's own time, arrives before that
      // refresh is reported.
      if ((!wake || refresh <= *wake) && (script_.empty() || refresh < script_.front().at)) {
        AdvanceTo(refresh);
        Event ev;
        ev.kind = EventKind::Refresh;
        // Carries the time the refresh was due, which a hold-up can leave behind the clock.
        ev.refresh = Frame{next_refresh_, refresh};
        // A hold-up passes refreshes unreported, as a process that was stopped misses them.
        while (RefreshTime(next_refresh_) <= clock_.Now()) ++next_refresh_;
        return ev;
      }
    }
    if (script_.empty() || (wake && script_.front().at > *wake)) break;
    // Copied, since pop_front destroys the entry, and removed before delivery so that it is
    // handled once.
    Scripted next = script_.front();
    script_.pop_front();
    AdvanceTo(next.at);
    if (auto ev = Deliver(next)) return ev;  // else the box took it
  }
  if (wake) {
    // A deadline already past leaves the clock where it is and returns at once.
    AdvanceTo(*wake);
    return std::nullopt;
  }
  // On a virtual screen nothing can happen once the script and the timer are exhausted.
  Event quit;
  // Reached only without a refresh period: with one set and no deadline, refreshes keep coming.
  quit.kind = EventKind::Quit;
  return quit;
}

PresentReporting HeadlessBackend::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  // The pixels are copied at once, so Screenshot shows them before the refresh they are reported
  // for.
  area = area.Intersect(presented_.Bounds());
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::copy(surface.Row(y) + area.Left, surface.Row(y) + area.Right, presented_.Row(y) + area.Left);
  }
  if (!period_) return PresentReporting::Never;  // at once, on the virtual clock
  // The first refresh it reaches: handed over the draw budget before it.
  std::uint64_t shown = refresh.value_or(0);
  while (RefreshTime(shown) < clock_.Now() + draw_budget_) ++shown;
  // With a 10 ms period and a 4 ms budget, a present for refresh 2 (20 ms) handed over at 16 ms is
  // shown on 2; at 17 ms it moves to 3. Without a requested refresh the search starts at 0 and
  // finds the first within reach.
  Event ev;
  ev.kind = EventKind::Shown;
  ev.shown.refresh = Frame{shown, RefreshTime(shown)};
  ev.shown.mode = "copy";
  Schedule(RefreshTime(shown), ev);
  return PresentReporting::Later;
}

std::string HeadlessBackend::PresentSource() const {
  return period_ ? "the virtual display's refresh" : "at once (the time the present returned)";
}

void HeadlessBackend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  // Returns without waiting for the user. A box that Open does not bring up now is not recorded
  // here; Deliver does that once it is up.
  if (box_.Open(BoxTexts{caption_cp932, message_cp932})) BoxUp();
}

}  // namespace platform
