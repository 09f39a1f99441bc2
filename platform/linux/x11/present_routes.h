// The two routes a present of the stimulus window takes. On the display's refresh (X Present,
// present_path.h): the area into an idle pixmap at the refresh the plan gives it, never waited
// for; a present that finds neither pixmap idle waits here for one, joined by those that follow;
// the completions, the presents the path gave up on (unreported) and the display's refreshes
// come back as Shown and Refresh events. At once
// (no Present, XFIXES or 24-bit 0xRRGGBB screen, or asked for): the first present of the whole
// screen through the connection, the others through SDL's image of the window, made only then.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/event_queue.h"
#include "platform/frame_schedule.h"
#include "platform/surface.h"

namespace platform {

class PresentPath;

class PresentRoutes {
 public:
  // Events go into `ready`, times from `clock`. `on_refresh` false: presents go out at once
  // (--present immediate). `nominal_period`: the display mode's, when known.
  PresentRoutes(EventQueue& ready, const Clock& clock, bool on_refresh, std::optional<FrameDuration> nominal_period);
  ~PresentRoutes();  // the server's resources on the window freed: before the window goes
  PresentRoutes(const PresentRoutes&) = delete;
  PresentRoutes& operator=(const PresentRoutes&) = delete;

  // Once the window exists (not yet shown): opens the route on the refresh when asked for and
  // the server has what it needs (else a note on stderr says why), and sets the window's
  // background to the button face where its pixels are the canvas's.
  void Open(SDL_Window* window, Display* display, ::Window xwindow, int width, int height);
  // Once the window is mapped: without a background of the button face's pixel, SDL's image (the
  // face) is put up instead.
  void WindowShown();
  // Reads what the display reported (the refreshes, the presents' completions, those given up)
  // into events, sends presents waiting for a pixmap, and asks for the next refresh's report.
  void Follow();
  // The present path's connection, to wait on alongside SDL's (-1: none).
  int Socket() const;
  // Presenting at once, SDL's image of the window is made once the first present is up and
  // nothing is due soon (MakeWindowImage).
  bool WindowImageWanted() const { return window_image_wanted_; }
  void MakeWindowImage();

  SteadyClock::duration DrawBudget() const;
  // How presents reach the screen; `window_open`: the window has been created.
  std::string Source(bool window_open) const;
  // The display mode's refresh period (none: not known).
  std::optional<FrameDuration> NominalPeriod() const { return nominal_period_; }
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh);

 private:
  void SubmitWaiting(TimePoint now);
  // A Shown event for each of the caller's `presents` one present on the screen carried; one
  // that no report came for (given up at `now`, or put up at once after waiting too long).
  void Tell(const PresentReport& shown, int presents);
  void TellUnreported(TimePoint now, int presents);
  void Report(const Frame& frame);

  EventQueue& ready_;
  const Clock& clock_;
  SDL_Window* window_ = nullptr;
  Display* display_ = nullptr;  // SDL's connection
  ::Window xwindow_ = 0;
  // Presenting on the display's refresh: asked for, and the path once the window is there (none:
  // presents go out at once, and `why_` says why).
  bool on_refresh_ = true;
  std::unique_ptr<PresentPath> path_;
  std::string why_ = "--present immediate";
  // The latest refresh the display reported (its notifications and the presents' completions), to
  // ask for the next one; the refreshes themselves go to the application as events, whose plan
  // keeps their period. The display mode's rate (none: not known).
  std::optional<std::uint64_t> last_refresh_;
  std::optional<FrameDuration> nominal_period_;
  // The caller's presents that came while neither pixmap was idle, waiting for one: what they
  // changed (the surface as the last of them left it), the latest refresh asked for, how many.
  // They go out together as soon as a pixmap is idle, after those in flight, never over them.
  struct Waiting {
    const Surface* surface = nullptr;
    Rect area;
    std::uint64_t refresh = 0;
    int presents = 0;
    TimePoint since;
  };
  std::optional<Waiting> waiting_;
  // Presenting at once, the first present (the whole screen) goes through the connection, not
  // through SDL's image of the window (see PutThroughConnection); none once it has gone, or when
  // the window's pixels are not the canvas's.
  GC first_put_gc_ = nullptr;
  bool window_image_wanted_ = false;  // that present has gone, and SDL's image is not made yet
};

}  // namespace platform
