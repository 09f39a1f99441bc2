// The events a window system has turned out, waiting for the application, oldest first. A repaint
// request queued right behind another folds into it: a burst of exposes makes one repaint.
#pragma once

#include <deque>
#include <optional>

#include "platform/backend.h"

namespace platform {

class EventQueue {
 public:
  // Queues a repaint of `area` clipped to `bounds` (the screen); nothing when that is empty.
  void PushRepaint(Rect area, Rect bounds) {
    area = area.Intersect(bounds);
    if (area.Empty()) return;
    if (!events_.empty() && events_.back().kind == EventKind::Repaint) {
      events_.back().area = events_.back().area.Union(area);
    } else {
      Event e = Event::Of(EventKind::Repaint);
      e.area = area;
      events_.push_back(e);
    }
  }
  // Queues any other event.
  void Push(const Event& e) { events_.push_back(e); }
  std::optional<Event> Pop() {
    if (events_.empty()) return std::nullopt;
    Event e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::deque<Event> events_;
};

}  // namespace platform
