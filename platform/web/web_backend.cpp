// The stimulus window in a browser: the page's canvas, animation frames and keys. The page's host
// object (web/page/host.js, `Module.stimulus`) owns the DOM side: the canvas, the listeners, the
// animation-frame loop with its timestamps and counts (the gate is the page's, page.js); this file
// asks it for each thing through the functions below. A program's module never waits: the page
// calls its turns (shell/web_session.cpp) with the page's events queued, and WaitEvent takes them;
// the contract's runner, whose loop blocks, waits through Asyncify (page_wait.h).
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/box_controller.h"
#include "platform/event_queue.h"
#include "platform/frame_schedule.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/text_renderer.h"
#include "platform/web/page_wait.h"

namespace platform {
namespace {

// --- The page's side ---

// clang-format off
EM_JS(int, stimulus_screen_width, (), { return Module.stimulus.screen().width; });
EM_JS(int, stimulus_screen_height, (), { return Module.stimulus.screen().height; });
EM_JS(double, stimulus_pixel_ratio, (), { return Module.stimulus.screen().ratio; });
EM_JS(void, stimulus_show_window, (), { Module.stimulus.showWindow(); });
// The page's next event into out[0..3]: kind (0: none, 1: a keydown, 2: the page to repaint, 4:
// quit, 5: an animation frame, 6: a present shown in a frame, 7: a present drawn at once, the page
// hidden, 8 and 9: the pointer's main button pressed and released on the canvas), its first value
// (the key's keyCode, the frame's count, the pointer's x in canvas pixels), its second (the
// pointer's y) and its timestamp.
EM_JS(void, stimulus_take_event, (double* out), {
  const e = Module.stimulus.takeEvent();
  HEAPF64[(out >> 3)] = e ? e.kind : 0;
  HEAPF64[(out >> 3) + 1] = e && e.a ? e.a : 0;
  HEAPF64[(out >> 3) + 2] = e && e.b ? e.b : 0;
  HEAPF64[(out >> 3) + 3] = e && e.at ? e.at : 0;
});
// Draws the area (x, y, w, h) of the 0x00RRGGBB pixels at `pixels` (`stride` pixels a row) into the
// canvas in the first animation frame counted `draw_in` or later (negative: the next one; -2: at
// once); its report comes as an event.
EM_JS(void, stimulus_present, (const std::uint32_t* pixels, int stride, int x, int y, int w, int h, double draw_in), {
  Module.stimulus.present(HEAPU32, pixels >> 2, stride, x, y, w, h, draw_in);
});
// Draws the box's w x h pixels at (x, y) on the canvas, kept above the presents until it is hidden.
EM_JS(void, stimulus_show_box, (const std::uint32_t* pixels, int w, int h, int x, int y), {
  Module.stimulus.showBox(HEAPU32, pixels >> 2, w, h, x, y);
});
// Takes the box off (what it covered is the program's to repaint).
EM_JS(void, stimulus_hide_box, (), { Module.stimulus.hideBox(); });
EM_JS(double, stimulus_clock_resolution_ms, (), { return Module.stimulus.clockResolution(); });
EM_JS(char*, stimulus_browser, (), { return allocateUTF8(Module.stimulus.browser()); });
// clang-format on

// --- This side ---

TimePoint FromMs(double ms) {
  return TimePoint(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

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
  EventQueue ready;
  BoxController boxes;  // the error boxes: whether one is up, what dismisses it
  std::optional<MessageBoxOnScreen> box;  // the box up on the canvas (its keys, click and queue are the controller's)
  std::unique_ptr<TextRenderer> box_text;

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  // Draws the controller's box up, centred on the canvas.
  void OpenBox() {
    if (!box_text) box_text = std::make_unique<TextRenderer>();
    const BoxTexts& texts = boxes.Current();
    box = LayOutMessageBox(*box_text, screen, texts.caption_cp932, texts.message_cp932);
    const Surface& face = box->image.pixels;
    stimulus_show_box(face.pixels.data(), face.width, face.height, box->place.Left, box->place.Top);
  }

  // What the controller made of an input: a dismissal takes the box off, reports it, has the
  // canvas under it repainted (as a window system repaints a window a box uncovers) and shows the
  // next box waiting.
  void Follow(BoxController::Outcome outcome) {
    if (outcome != BoxController::Outcome::Dismissed) return;
    stimulus_hide_box();
    ready.Push(Event::Of(EventKind::BoxDismissed));
    ready.PushRepaint(box->place, ScreenRect());
    box.reset();
    if (boxes.Up()) OpenBox();
  }

  // A keydown: the box's while one is up (the page has no other window the key could have gone to).
  void HandleKey(double key_code, double at) {
    const Word code = KeyFromVirtualKey(static_cast<unsigned>(key_code));
    const auto outcome = boxes.Key(code, BoxController::KeyTarget::Box);
    if (outcome != BoxController::Outcome::Window) return Follow(outcome);
    Event ev = Event::Of(EventKind::Key);
    ev.key = code;
    ev.at = FromMs(at);
    ready.Push(ev);
  }

  // The pointer's main button at (x, y) on the canvas: the box's.
  void HandleButton(bool pressed, double x, double y) {
    if (!box) return;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    const Rect ok = box->OkOnScreen();
    Follow(pressed ? boxes.Press(cx, cy, ok) : boxes.Release(cx, cy, ok));
  }

  // Moves the page's events into the queue.
  void TakeEvents() {
    while (true) {
      double e[4];
      stimulus_take_event(e);
      switch (static_cast<int>(e[0])) {
        case 0: return;
        case 1: HandleKey(e[1], e[3]); break;
        case 2: ready.PushRepaint(ScreenRect(), ScreenRect()); break;
        case 4: ready.Push(Event::Of(EventKind::Quit)); break;
        case 5: {
          Event ev = Event::Of(EventKind::Refresh);
          ev.refresh = Frame{static_cast<std::uint64_t>(e[1]), FromMs(e[3])};
          ready.Push(ev);
          break;
        }
        case 6: {
          Event ev = Event::Of(EventKind::Shown);
          ev.shown.refresh = Frame{static_cast<std::uint64_t>(e[1]), FromMs(e[3])};
          ev.shown.mode = "animation frame";
          ready.Push(ev);
          break;
        }
        case 7: {
          Event ev = Event::Of(EventKind::Shown);
          ev.shown.given_up = FromMs(e[3]);
          ev.shown.mode = "skip";
          ready.Push(ev);
          break;
        }
        case 8: HandleButton(true, e[1], e[2]); break;
        case 9: HandleButton(false, e[1], e[2]); break;
        default: break;
      }
    }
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

void WebBackend::OpenWindow(const std::string&) {}

void WebBackend::ShowWindow() {
  stimulus_show_window();
  impl_->ready.PushRepaint(impl_->ScreenRect(), impl_->ScreenRect());
}

std::optional<Event> WebBackend::WaitEvent(std::optional<TimePoint> wake) {
  impl_->TakeEvents();
  if (auto ev = impl_->ready.Pop()) return ev;
  // Where the module waits (page_wait.h), even a poll gives the page back to the browser: its
  // events reach the program only then. A program never waits: the page calls it with its events
  // queued.
  WaitForPage(wake);
  impl_->TakeEvents();
  return impl_->ready.Pop();
}

SteadyClock::duration WebBackend::DrawBudget() const {
  return impl_->present_on_frame ? SteadyClock::duration(kDrawAhead) : SteadyClock::duration::zero();
}

// The step shown at a refresh is drawn in the animation frame before it.
int WebBackend::DrawAheadRefreshes() const { return impl_->present_on_frame ? 1 : 0; }

PresentReporting WebBackend::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  area = area.Intersect(surface.Bounds());
  if (area.Empty()) return PresentReporting::Never;
  double draw_in = -1.0;  // the next animation frame
  if (!impl_->present_on_frame) {
    draw_in = -2.0;  // at once
  } else if (refresh && *refresh > 0) {
    draw_in = static_cast<double>(*refresh - 1);
  }
  stimulus_present(surface.pixels.data(), surface.width, area.Left, area.Top, area.Right - area.Left,
                   area.Bottom - area.Top, draw_in);
  return impl_->present_on_frame ? PresentReporting::Later : PresentReporting::Never;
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
  if (impl_->boxes.Open(BoxTexts{caption_cp932, message_cp932})) impl_->OpenBox();
}

std::string WebBackend::KeyTimeSource() const {
  return "the keydown event's timeStamp (performance.now()'s clock, as the animation frames)";
}

}  // namespace platform
