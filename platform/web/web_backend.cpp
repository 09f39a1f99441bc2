// The stimulus window in a browser: the page's canvas, animation frames and keys. The page's host
// object (web/shell.js, `Module.stimulus`) owns the DOM side: the canvas, the listeners, the
// animation-frame loop with its timestamps and counts, the gate; this file asks it for each thing
// through the functions below. Waiting gives the page back to the browser (Asyncify), so that the
// application's loop runs as it does on the desktop.
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/event_queue.h"
#include "platform/message_box.h"
#include "platform/text_renderer.h"

namespace platform {
namespace {

// --- The page's side ---

// clang-format off
EM_JS(int, stimulus_screen_width, (), { return Module.stimulus.screen().width; });
EM_JS(int, stimulus_screen_height, (), { return Module.stimulus.screen().height; });
EM_JS(double, stimulus_pixel_ratio, (), { return Module.stimulus.screen().ratio; });
EM_JS(void, stimulus_show_window, (), { Module.stimulus.showWindow(); });
// Waits until the page has an event for the program or `wake_ms` (performance.now()) has come;
// a negative wake waits for an event only.
EM_ASYNC_JS(void, stimulus_wait, (double wake_ms), { await Module.stimulus.wait(wake_ms); });
// The page's next event into out[0..2]: kind (0: none, 1: key, 2: the page to repaint, 3: the box
// dismissed, 4: quit), the key's keyCode, its timeStamp.
EM_JS(void, stimulus_take_event, (double* out), {
  const e = Module.stimulus.takeEvent();
  HEAPF64[(out >> 3)] = e ? e.kind : 0;
  HEAPF64[(out >> 3) + 1] = e && e.key ? e.key : 0;
  HEAPF64[(out >> 3) + 2] = e && e.at ? e.at : 0;
});
// The animation frames the page saw since the last call, as (count, timestamp) pairs, at most max.
EM_JS(int, stimulus_take_frames, (double* out, int max), {
  const frames = Module.stimulus.takeFrames(max);
  for (let i = 0; i < frames.length; ++i) {
    HEAPF64[(out >> 3) + 2 * i] = frames[i].count;
    HEAPF64[(out >> 3) + 2 * i + 1] = frames[i].time;
  }
  return frames.length;
});
// Draws the area (x, y, w, h) of the 0x00RRGGBB pixels at `pixels` (`stride` pixels a row) into the
// canvas in the first animation frame at or after `draw_at_ms` (negative: the next one), then waits
// for the frame after it; out[0..2]: that frame's timestamp and count, and the count of the frame
// it was drawn in (-1 each when the page was hidden and it was drawn at once).
EM_ASYNC_JS(void, stimulus_present, (const std::uint32_t* pixels, int stride, int x, int y, int w, int h,
                                     double draw_at_ms, double* out), {
  const r = await Module.stimulus.present(HEAPU32, pixels >> 2, stride, x, y, w, h, draw_at_ms);
  HEAPF64[(out >> 3)] = r.shown;
  HEAPF64[(out >> 3) + 1] = r.count;
  HEAPF64[(out >> 3) + 2] = r.drawn;
});
EM_JS(void, stimulus_show_box, (const std::uint32_t* pixels, int w, int h, int ok_x, int ok_y, int ok_w,
                                int ok_h), {
  Module.stimulus.showBox(HEAPU32, pixels >> 2, w, h, {x: ok_x, y: ok_y, w: ok_w, h: ok_h});
});
EM_JS(double, stimulus_clock_resolution_ms, (), { return Module.stimulus.clockResolution(); });
EM_JS(char*, stimulus_browser, (), { return allocateUTF8(Module.stimulus.browser()); });
// clang-format on

// --- This side ---

constexpr Word kOtherKey = 0xFF;

// The virtual key of a keydown's keyCode: the browsers number the keys the programs tell apart as
// the Windows virtual keys; the others are one other key, as on the desktop.
Word VirtualKey(int key_code) {
  const bool letter = key_code >= 'A' && key_code <= 'Z';
  const bool digit = key_code >= '0' && key_code <= '9';
  const bool function = key_code >= 112 && key_code <= 123;  // F1..F12
  const bool keypad = key_code >= 96 && key_code <= 105;     // keypad 0..9
  const bool other = key_code == VK_RETURN || key_code == VK_ESCAPE || key_code == 32 || key_code == 8 ||
                     key_code == 9 || (key_code >= 16 && key_code <= 18) || (key_code >= 33 && key_code <= 40) ||
                     key_code == 45 || key_code == 46;
  return letter || digit || function || keypad || other ? static_cast<Word>(key_code) : kOtherKey;
}

TimePoint FromMs(double ms) {
  return TimePoint(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ms)));
}
double ToMs(TimePoint t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// performance.now(): the clock of the animation frames' and the events' timestamps.
class PageClock final : public Clock {
 public:
  TimePoint Now() const override { return FromMs(emscripten_get_now()); }
};

// A wait's lateness at worst: the browser's timers run late by a few milliseconds, more when the
// page is busy; a step's present waits for its animation frame anyway.
constexpr auto kWakeLateness = std::chrono::milliseconds(1);
// Before the animation frame a step is drawn in, the time its handler runs: the timers' own
// lateness and the time to draw a screen, with room.
constexpr auto kDrawAhead = std::chrono::milliseconds(6);

}  // namespace

struct WebBackend::Impl {
  PageClock clock;
  TScreen screen;
  double pixel_ratio = 1;
  bool present_on_frame = true;
  bool shown = false;
  EventQueue ready;
  RefreshPeriod refresh;
  std::optional<Rect> box;  // the error box's place while it is up
  std::unique_ptr<TextRenderer> box_text;

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  void TakeFrames() {
    double frames[2 * 64];
    while (true) {
      const int n = stimulus_take_frames(frames, 64);
      for (int i = 0; i < n; ++i) {
        refresh.Add(Frame{static_cast<std::uint64_t>(frames[2 * i]), FromMs(frames[2 * i + 1])});
      }
      if (n < 64) return;
    }
  }

  // Moves the page's events into the queue.
  void TakeEvents() {
    while (true) {
      double e[3];
      stimulus_take_event(e);
      switch (static_cast<int>(e[0])) {
        case 0: return;
        case 1: {
          if (box) break;  // the page dismisses the box by its keys; none reaches the program meanwhile
          Event ev{EventKind::Key, VirtualKey(static_cast<int>(e[1])), {}, {}};
          ev.at = FromMs(e[2]);
          ready.Push(ev);
          break;
        }
        case 2: ready.PushRepaint(ScreenRect(), ScreenRect()); break;
        case 3:
          if (!box) break;
          ready.Push(Event{EventKind::BoxDismissed, 0, {}, {}});
          ready.PushRepaint(*box, ScreenRect());  // the canvas under the box, as a window system repaints it
          box.reset();
          break;
        case 4: ready.Push(Event{EventKind::Quit, 0, {}, {}}); break;
        default: break;
      }
    }
  }

  std::optional<FrameGrid> Grid() {
    TakeFrames();
    return refresh.Grid();
  }
};

WebBackend::WebBackend(bool present_immediately) : impl_(std::make_unique<Impl>()) {
  impl_->present_on_frame = !present_immediately;
  impl_->pixel_ratio = stimulus_pixel_ratio();
  impl_->screen = TScreen{stimulus_screen_width(), stimulus_screen_height(),
                          static_cast<int>(std::lround(96 * impl_->pixel_ratio))};
}

WebBackend::~WebBackend() = default;

TScreen WebBackend::Screen() const { return impl_->screen; }
const Clock& WebBackend::Time() const { return impl_->clock; }
SteadyClock::duration WebBackend::WakeLateness() const { return kWakeLateness; }

void WebBackend::CreateWindow(const std::string&) {}

void WebBackend::ShowWindow() {
  stimulus_show_window();
  impl_->shown = true;
  impl_->ready.PushRepaint(impl_->ScreenRect(), impl_->ScreenRect());
}

std::optional<Event> WebBackend::WaitEvent(std::optional<TimePoint> wake) {
  impl_->TakeEvents();
  if (auto ev = impl_->ready.Pop()) return ev;
  // Even a poll gives the page back to the browser: its events reach the program only then.
  stimulus_wait(wake ? ToMs(*wake) : -1.0);
  impl_->TakeEvents();
  return impl_->ready.Pop();
}

std::optional<Frame> WebBackend::FrameFor(TimePoint deadline) {
  if (!impl_->present_on_frame) return std::nullopt;
  const std::optional<FrameGrid> grid = impl_->Grid();
  if (!grid) return std::nullopt;
  const std::uint64_t count = FrameNearest(grid->reference, grid->period, deadline);
  return Frame{count, TimeOfFrame(grid->reference, grid->period, count)};
}

SteadyClock::duration WebBackend::DrawBudget() const {
  // The step shown at a frame is drawn in the animation frame before it.
  const std::optional<FrameDuration> period = impl_->refresh.Period();
  return kDrawAhead + (period ? std::chrono::duration_cast<SteadyClock::duration>(*period)
                              : SteadyClock::duration::zero());
}

std::optional<PresentReport> WebBackend::Present(const Surface& surface, Rect area, std::optional<Frame> frame) {
  area = area.Intersect(surface.Bounds());
  if (area.Empty()) return std::nullopt;
  // The animation frame to draw in: the one before the frame planned for the step (half a
  // period's room for the timestamps' jitter); none: the next one.
  double draw_at = -1.0;
  const std::optional<FrameGrid> grid = impl_->present_on_frame ? impl_->Grid() : std::nullopt;
  if (frame && grid && frame->count > 0) {
    draw_at = ToMs(TimeOfFrame(grid->reference, grid->period, frame->count - 1) - grid->period / 2);
  }
  double out[3];
  stimulus_present(surface.pixels.data(), surface.width, area.Left, area.Top, area.Right - area.Left,
                   area.Bottom - area.Top, impl_->present_on_frame ? draw_at : -2.0, out);
  impl_->TakeFrames();
  if (out[1] < 0) {
    // Drawn at once: the page was hidden (no frames) or presents go out at once.
    if (!impl_->present_on_frame) return std::nullopt;
    return PresentReport{impl_->clock.Now(), 0, 0, "skip"};
  }
  const auto shown_count = static_cast<std::uint64_t>(out[1]);
  const std::uint64_t planned = frame ? frame->count : static_cast<std::uint64_t>(out[2]) + 1;
  return PresentReport{FromMs(out[0]), shown_count, FramesLate(planned, shown_count), "animation frame"};
}

std::string WebBackend::PresentSource() const {
  char* browser = stimulus_browser();
  std::string text = "the browser's animation frames: each step drawn into the canvas in the frame before the one "
                     "planned for it, shown_ms the timestamp of the frame after the one it was drawn in "
                     "(performance.now()'s clock, resolution " +
                     std::to_string(stimulus_clock_resolution_ms()) + " ms); " + browser +
                     "; devicePixelRatio " + std::to_string(impl_->pixel_ratio);
  std::free(browser);
  if (!impl_->present_on_frame) text = "at once (--present immediate); " + text;
  return text;
}

void WebBackend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  if (!impl_->box_text) impl_->box_text = std::make_unique<TextRenderer>();
  const MessageBoxImage image =
      DrawMessageBox(*impl_->box_text, impl_->screen.PixelsPerInch, caption_cp932, message_cp932);
  const Surface& face = image.pixels;
  impl_->box = CentredOnScreen(face.width, face.height, impl_->screen.Width, impl_->screen.Height);
  stimulus_show_box(face.pixels.data(), face.width, face.height, image.ok_button.Left, image.ok_button.Top,
                    image.ok_button.Right - image.ok_button.Left, image.ok_button.Bottom - image.ok_button.Top);
}

std::string WebBackend::KeyTimeSource() const {
  return "the keydown event's timeStamp (performance.now()'s clock, as the animation frames)";
}

}  // namespace platform
