// Headless backend: virtual time moves only when the application waits.
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/application.h"

namespace platform {

// The form's canvas on the virtual screen: each operation is recorded, then drawn as usual.
class HeadlessBackend::RecordingCanvas final : public TCanvas {
 public:
  RecordingCanvas(HeadlessBackend& backend, Surface& surface, TextRenderer& text, int pixels_per_inch)
      : TCanvas(surface, text, pixels_per_inch), backend_(backend) {}

  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    DrawOp op = Current(DrawOp::Kind::Rectangle);
    op.X1 = X1, op.Y1 = Y1, op.X2 = X2, op.Y2 = Y2;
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
  DrawOp Current(DrawOp::Kind kind) const {
    DrawOp op;
    op.kind = kind;
    op.Brush = Brush.Color, op.Pen = Pen.Color, op.FontColor = Font.Color;
    op.FontSize = Font.Size, op.FontStyle = Font.Style;
    return op;
  }

  HeadlessBackend& backend_;
};

HeadlessBackend::HeadlessBackend(TScreen screen)
    : screen_(screen),
      start_(TimePoint{} + std::chrono::hours(1)),
      clock_(start_),
      presented_(screen.Width, screen.Height, clBlack) {}

std::unique_ptr<TCanvas> HeadlessBackend::MakeCanvas(Surface& surface, TextRenderer& text, int pixels_per_inch) {
  return std::make_unique<RecordingCanvas>(*this, surface, text, pixels_per_inch);
}

void HeadlessBackend::Record(const DrawOp& op) {
  if (OnDraw) OnDraw(op);
  if (keep_ops_) ops_.push_back(TimedOp{Elapsed(), op});
}

void HeadlessBackend::CreateWindow(const std::string&) {}

void HeadlessBackend::ShowWindow() {
  Event ev;
  ev.kind = EventKind::Repaint;
  ev.area = Rect{0, 0, screen_.Width, screen_.Height};
  // The first repaint comes before anything scripted.
  script_.push_front(Scripted{clock_.Now(), ev});
}

void HeadlessBackend::Schedule(TimePoint at, Event ev) {
  // Keep the script ordered by time; equal times keep the order they were scripted in.
  auto pos = std::upper_bound(script_.begin(), script_.end(), at,
                              [](TimePoint t, const Scripted& s) { return t < s.at; });
  script_.insert(pos, Scripted{at, ev});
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

void HeadlessBackend::DismissBox(std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::BoxDismissed;
  Schedule(clock_.Now() + after, ev);
}

std::optional<Event> HeadlessBackend::WaitEvent(std::optional<TimePoint> wake) {
  if (!script_.empty() && (!wake || script_.front().at <= *wake)) {
    Scripted next = script_.front();
    script_.pop_front();
    clock_.AdvanceTo(next.at);
    return next.event;
  }
  if (wake) {
    clock_.AdvanceTo(*wake);
    return std::nullopt;
  }
  // On a virtual screen nothing can happen once the script and the timer are exhausted.
  Event quit;
  quit.kind = EventKind::Quit;
  return quit;
}

std::optional<PresentReport> HeadlessBackend::Present(const Surface& surface, Rect area, std::optional<Frame> /*frame*/) {
  area = area.Intersect(presented_.Bounds());
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::copy(surface.Row(y) + area.Left, surface.Row(y) + area.Right, presented_.Row(y) + area.Left);
  }
  return std::nullopt;  // at once, on the virtual clock
}

void HeadlessBackend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  boxes_.push_back(Box{Elapsed(), caption_cp932, message_cp932});
}

int HeadlessBackend::RunFor(Application& app, std::chrono::milliseconds span) {
  const TimePoint until = clock_.Now() + span;
  if (app.Terminated() || app.RunUntil(until)) return 0;
  clock_.AdvanceTo(until);
  return -1;
}

}  // namespace platform
