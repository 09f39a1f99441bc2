// The error box's keys, click and queue.
#include "platform/box_controller.h"

#include <utility>

#include "platform/keys.h"

namespace platform {
namespace {

// Right and Bottom are exclusive: with Left 10 and Right 20, x = 19 is inside and 20 is not.
bool Inside(Rect r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

bool BoxController::Open(BoxTexts texts) {
  boxes_.push_back(std::move(texts));
  return boxes_.size() == 1;
}

BoxController::Outcome BoxController::Key(Word code, KeyTarget target) {
  if (!Up()) return Outcome::Window;
  if (target == KeyTarget::Box && (code == kKeyEnter || code == kKeySpace || code == kKeyEscape)) return Dismiss();
  return Outcome::Taken;
}

BoxController::Outcome BoxController::Press(int x, int y, Rect ok_button) {
  if (!Up()) return Outcome::Window;
  pressed_on_ok_ = Inside(ok_button, x, y);
  return Outcome::Taken;
}

// The exchange clears the press even when the release misses OK, so a later release needs a new
// press on OK.
BoxController::Outcome BoxController::Release(int x, int y, Rect ok_button) {
  if (!Up()) return Outcome::Window;
  if (std::exchange(pressed_on_ok_, false) && Inside(ok_button, x, y)) return Dismiss();
  return Outcome::Taken;
}

BoxController::Outcome BoxController::Close() { return Up() ? Dismiss() : Outcome::Window; }

// Callers check Up() first, since pop_front on an empty deque is undefined. Clearing the press
// keeps one begun on this box from dismissing the next.
BoxController::Outcome BoxController::Dismiss() {
  boxes_.pop_front();
  pressed_on_ok_ = false;
  return Outcome::Dismissed;
}

}  // namespace platform
