// Headless backend: virtual time moves only when the application waits.
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/application.h"

namespace platform {

HeadlessBackend::HeadlessBackend(ScreenMetrics screen)
    : screen_(screen),
      start_(TimePoint{} + std::chrono::hours(1)),
      now_(start_),
      presented_(screen.Width, screen.Height, clBlack) {}

void HeadlessBackend::CreateWindow(const std::string&) {}

void HeadlessBackend::ShowWindow() {
  shown_ = true;
  Event ev;
  ev.kind = EventKind::Repaint;
  ev.area = Rect{0, 0, screen_.Width, screen_.Height};
  // The first repaint comes before anything scripted.
  script_.push_front(Scripted{now_, ev});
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
  Schedule(now_ + after, ev);
}

void HeadlessBackend::Repaint(Rect area, std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::Repaint;
  ev.area = area;
  Schedule(now_ + after, ev);
}

void HeadlessBackend::RepaintAll(std::chrono::milliseconds after) {
  Repaint(Rect{0, 0, screen_.Width, screen_.Height}, after);
}

void HeadlessBackend::DismissBox(std::chrono::milliseconds after) {
  Event ev;
  ev.kind = EventKind::BoxDismissed;
  Schedule(now_ + after, ev);
}

std::optional<Event> HeadlessBackend::Next(std::optional<TimePoint> deadline, TimePoint until) {
  while (!script_.empty() && script_.front().at <= until && (!deadline || script_.front().at <= *deadline)) {
    Scripted next = script_.front();
    script_.pop_front();
    now_ = std::max(now_, next.at);
    if (next.event.kind == EventKind::BoxDismissed) {
      if (open_boxes_ == 0) continue;  // no box to close
      --open_boxes_;
    }
    return next.event;
  }
  if (deadline && *deadline <= until) {
    now_ = std::max(now_, *deadline);
    return Event{};
  }
  return std::nullopt;
}

Event HeadlessBackend::WaitEvent(std::optional<TimePoint> deadline) {
  // On a virtual screen nothing can happen once the script and the timer are exhausted.
  if (auto ev = Next(deadline, TimePoint::max())) return *ev;
  Event quit;
  quit.kind = EventKind::Quit;
  return quit;
}

void HeadlessBackend::Present(const Surface& surface, Rect area) {
  area = area.Intersect(presented_.Bounds());
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::copy(surface.Row(y) + area.Left, surface.Row(y) + area.Right, presented_.Row(y) + area.Left);
  }
}

void HeadlessBackend::ShowMessageBox(TextRenderer&, const std::string& caption_cp932,
                                     const std::string& message_cp932) {
  ++open_boxes_;
  boxes_.push_back(Box{Elapsed(), caption_cp932, message_cp932});
}

void HeadlessBackend::OnDraw(const DrawOp& op) {
  if (keep_ops_) ops_.push_back(TimedOp{Elapsed(), op});
}

int HeadlessBackend::RunFor(Application& app, std::chrono::milliseconds span) {
  const TimePoint until = now_ + span;
  while (!app.Terminated()) {
    auto ev = Next(app.NextDeadline(), until);
    if (!ev) break;
    app.Dispatch(*ev);
  }
  if (app.Terminated()) return 0;
  now_ = std::max(now_, until);
  return -1;
}

}  // namespace platform
