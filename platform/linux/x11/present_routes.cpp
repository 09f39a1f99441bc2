// The stimulus window's presents: on the display's refresh through X Present, or at once.
#include "platform/linux/x11/present_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/linux/x11/present_path.h"
#include "platform/linux/x11/sdl_window.h"
#include "platform/linux/x11/x_put.h"

namespace platform {
namespace {

// How long before its refresh a step is handed to the server. It covers the handler's drawing
// (0.05–0.5 ms for these programs' steps), copying the changed area into the shared image (up to
// 2 ms for a whole 1920 × 1080 screen) and the server taking the request, with room for a
// wake-up that comes late (the backend's wake lateness): bench/results.md has the measurements.
constexpr auto kDrawBudget = std::chrono::milliseconds(4);

}  // namespace

PresentRoutes::PresentRoutes(EventQueue& ready, const Clock& clock, bool on_refresh,
                             std::optional<FrameDuration> nominal_period)
    : ready_(ready), clock_(clock), on_refresh_(on_refresh), nominal_period_(nominal_period) {}

PresentRoutes::~PresentRoutes() {
  path_.reset();  // its connection's resources on the window go before the window
  if (first_put_gc_ != nullptr) XFreeGC(display_, first_put_gc_);
}

void PresentRoutes::Open(SDL_Window* window, Display* display, ::Window xwindow, int width, int height) {
  window_ = window;
  display_ = display;
  xwindow_ = xwindow;
  if (on_refresh_) {
    if (display_ != nullptr) XSync(display_, False);  // the window exists on the server
    std::string why = "no X window";
    if (xwindow_ != 0) path_ = PresentPath::Open(xwindow_, width, height, &why);
    if (!path_) {
      why_ = why;
      std::fprintf(stderr, "note: cannot present on the display's refresh (%s); presenting at once\n", why.c_str());
    }
  }
  // The window shows the button face, the colour the system erases windows to, until the first
  // repaint draws: the server paints it (the window's background). SDL's image of the window is
  // made only for presenting at once: where the first present goes through the connection, once
  // that present is up (the backend's wait), else now, as SDL puts it up at show.
  const bool canvas_pixels =
      path_ != nullptr || (display_ != nullptr && CanvasVisual(display_, xwindow_, nullptr) != nullptr);
  if (canvas_pixels) XSetWindowBackground(display_, xwindow_, clBtnFace);
  if (path_) return;
  if (canvas_pixels) {
    first_put_gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
  } else {
    MakeWindowImage();
  }
}

void PresentRoutes::WindowShown() {
  if (!path_ && first_put_gc_ == nullptr) SDL_UpdateWindowSurface(window_);
}

int PresentRoutes::Socket() const { return path_ ? path_->Socket() : -1; }

// SDL's image of the window, for presenting at once, filled with the button face: the cost of
// first touching it is paid here, not by a present.
void PresentRoutes::MakeWindowImage() {
  window_image_wanted_ = false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) throw std::runtime_error(std::string("cannot draw to the window: ") + SDL_GetError());
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, RedOf(clBtnFace), GreenOf(clBtnFace), BlueOf(clBtnFace)));
}

// Reads the display's reports of its refreshes and asks for the next one, so that the plan the
// steps go by stays measured while the program waits (one report per refresh); the presents'
// completions, and the presents the path gave up on (kPresentWait), become Shown events.
void PresentRoutes::Follow() {
  if (!path_) return;
  path_->ReadPending();
  for (const Frame& frame : path_->TakeFrames()) Report(frame);
  const TimePoint now = clock_.Now();
  for (const PresentOutcome& outcome : path_->TakeOutcomes(now)) {
    if (!outcome.shown) {
      TellUnreported(now, outcome.presents);
      continue;
    }
    const PresentCompletion& done = *outcome.shown;
    last_refresh_ = std::max(last_refresh_.value_or(0), done.msc);
    PresentReport shown;
    shown.refresh = Frame{done.msc, done.ust};
    shown.mode = PresentModeName(done.mode);
    Tell(shown, outcome.presents);
  }
  SubmitWaiting(now);
  if (!path_->Asking()) path_->AskForFrame(last_refresh_ ? *last_refresh_ + 1 : 0);
}

// The presents waiting for an idle pixmap (and for the server to have read the shared image) go
// out in one as soon as there is one. Where none comes within kPresentWait (the server holds
// both), they are put up at once, reported as not on a refresh, so the screen never stays behind
// what the program drew.
void PresentRoutes::SubmitWaiting(TimePoint now) {
  if (!waiting_) return;
  const Waiting& w = *waiting_;
  if (!path_->Submit(*w.surface, w.area, w.refresh, w.presents, now)) {  // else in flight: the path reports it
    if (now - w.since <= kPresentWait || !path_->PutNow(*w.surface, w.area)) return;
    TellUnreported(now, w.presents);
  }
  waiting_.reset();
}

void PresentRoutes::Tell(const PresentReport& shown, int presents) {
  Event ev = Event::Of(EventKind::Shown);
  ev.shown = shown;
  for (int i = 0; i < presents; ++i) ready_.Push(ev);  // each present it carried, on its refresh
}

void PresentRoutes::TellUnreported(TimePoint now, int presents) {
  PresentReport shown;
  shown.given_up = now;
  shown.mode = "unreported";
  Tell(shown, presents);
}

void PresentRoutes::Report(const Frame& frame) {
  last_refresh_ = std::max(last_refresh_.value_or(0), frame.count);
  Event ev = Event::Of(EventKind::Refresh);
  ev.refresh = frame;
  ready_.Push(ev);
}

SteadyClock::duration PresentRoutes::DrawBudget() const {
  return path_ ? SteadyClock::duration(kDrawBudget) : SteadyClock::duration::zero();
}

std::string PresentRoutes::Source(bool window_open) const {
  if (!on_refresh_ || (window_open && !path_)) {
    return "at once (" + why_ + "): the time the present returned";
  }
  return "the display's refresh that showed the step (X Present's report, CLOCK_MONOTONIC)";
}

PresentReporting PresentRoutes::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  // Into an idle pixmap at the refresh given (0: the server's next one). With both pixmaps still
  // to be shown, or the shared image of the present before not yet read by the server, it waits
  // for them (Follow), joined by any present that comes
  // meanwhile: presents reach the screen in the order they were made, and one never goes out at
  // once under a copy still to come that would land over it.
  if (path_) {
    if (waiting_) {
      waiting_->area = waiting_->area.Union(area);
      waiting_->refresh = std::max(waiting_->refresh, refresh.value_or(0));
      ++waiting_->presents;
      return PresentReporting::Later;
    }
    const TimePoint now = clock_.Now();
    if (path_->Submit(surface, area, refresh.value_or(0), 1, now)) return PresentReporting::Later;
    waiting_ = Waiting{&surface, area, refresh.value_or(0), 1, now};
    return PresentReporting::Later;
  }
  if (first_put_gc_ != nullptr) {
    PutThroughConnection(display_, first_put_gc_, xwindow_, surface, area);
    XSync(display_, False);  // as SDL's put returns: once the server has it
    XFreeGC(display_, first_put_gc_);
    first_put_gc_ = nullptr;
    window_image_wanted_ = true;  // made once nothing is due (the backend's wait)
    return PresentReporting::Never;
  }
  window_image_wanted_ = false;  // made by this present, if not made yet
  CopyToWindow(window_, surface, area);
  return PresentReporting::Never;
}

}  // namespace platform
