// The stimulus window and the error box as SDL2 windows on X11. X events are read alongside SDL's
// own (SDL_SYSWMEVENT) for the exposed areas and for the window a key was pressed in.
#include "platform/linux/x11/x11_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/box_controller.h"
#include "platform/event_queue.h"
#include "platform/interrupt.h"
#include "platform/keys.h"
#include "platform/linux/x11/present_path.h"
#include "platform/linux/x11/x_put.h"
#include "platform/linux/x11/server_time.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"

namespace platform {
namespace {

// How late a wake-up from ppoll comes, at worst in ordinary running (the application polls
// through this last stretch before a deadline).
constexpr auto kWakeLateness = std::chrono::microseconds(1500);
// The longest single sleep: a signal that SDL turns into a quit request lands between two.
constexpr auto kLongestSleep = std::chrono::milliseconds(100);
// Presenting at once, SDL's image of the window (as large as the screen: some ms to make) is made
// once the first present is up and nothing is due for at least this long.
constexpr auto kRoomForWindowImage = std::chrono::milliseconds(100);

// How long the server may take to report a present on the refresh (several refreshes even at 24
// Hz): past it the present is reported as unreported, and the loop never waits for it.
constexpr auto kPresentWait = std::chrono::milliseconds(200);
// How long before its refresh a step is handed to the server. It covers the handler's drawing
// (0.05–0.5 ms for these programs' steps), copying the changed area into the shared image (up to
// 2 ms for a whole 1920 × 1080 screen) and the server taking the request, with room for a
// wake-up that comes late (see kWakeLateness): bench/results.md has the measurements.
constexpr auto kDrawBudget = std::chrono::milliseconds(4);
// The display's reports needed before its timing is judged.
constexpr std::size_t kReportsToJudge = 60;

// Xft.dpi from the X resources (what desktops set for the screen's scale), else 96.
int PixelsPerInchOfDisplay() {
  int ppi = 96;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return ppi;
  XrmInitialize();
  if (const char* resources = XResourceManagerString(display)) {
    XrmDatabase db = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
      double dpi = std::strtod(value.addr, nullptr);
      if (dpi >= 1.0 && dpi < 10000.0) ppi = static_cast<int>(std::lround(dpi));
    }
    XrmDestroyDatabase(db);
  }
  XCloseDisplay(display);
  return ppi;
}

::Window XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

Display* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Asks the window manager, before the window is mapped, to show it full screen and above the
// others. (SDL's own full-screen flag waits 100 ms in SDL_ShowWindow for a window manager's
// answer, even when there is none.)
void AskForFullScreenAbove(SDL_Window* window) {
  Display* display = XDisplayOf(window);
  const ::Window xwindow = XWindowOf(window);
  if (display == nullptr || xwindow == 0) return;
  Atom states[] = {XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                   XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), 2);
  // A compositing window manager is asked to leave the window to the display itself (unredirected),
  // so that what is presented goes to the screen on the refresh rather than through the compositor.
  long bypass = 1;
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&bypass), 1);
}

// Sleeps until the X connection (or the present path's, `present_socket` when not -1) has input
// or `timeout` passes. SDL's own waits are not used: each of them has a second connection send a
// wake-up message to the newest window, which races with destroying that window (the error box)
// and ends the process with an X error.
void WaitForX(Display* display, int present_socket, SteadyClock::duration timeout) {
  if (XEventsQueued(display, QueuedAfterFlush) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {present_socket, POLLIN, 0}};
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  ppoll(fds, present_socket >= 0 ? 2 : 1, &ts, nullptr);
}

// What SDL's start does that these programs never use, left out (bench/results.md has the split
// of the start-up): the input method's compose table (thousands of lines read at every start; the
// programs take keys, never text), and, where no session bus runs, starting one for SDL's input
// method and screen saver questions (libdbus would run dbus-launch, which leaves a bus behind).
void SkipUnusedStartUp() {
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || access((std::string(runtime) + "/bus").c_str(), F_OK) != 0) {
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
  }
}

// Copies `area` of `src` (0x00RRGGBB) into the window's surface and updates that part on screen.
void CopyToWindow(SDL_Window* window, const Surface& src, Rect area) {
  SDL_Surface* dst = SDL_GetWindowSurface(window);  // re-created by SDL when it was invalidated
  if (dst == nullptr) throw std::runtime_error(std::string("cannot draw to the window: ") + SDL_GetError());
  area = area.Intersect(src.Bounds()).Intersect(Rect{0, 0, dst->w, dst->h});
  if (area.Empty()) return;
  const int w = area.Right - area.Left, h = area.Bottom - area.Top;
  if (SDL_MUSTLOCK(dst)) SDL_LockSurface(dst);
  auto* dst_origin = static_cast<std::uint8_t*>(dst->pixels) + static_cast<std::ptrdiff_t>(area.Top) * dst->pitch;
  const std::uint32_t* src_origin = src.Row(area.Top) + area.Left;
  const int src_pitch = src.width * 4;
  const Uint32 format = dst->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = 0; y < h; ++y) {
      std::memcpy(dst_origin + static_cast<std::ptrdiff_t>(y) * dst->pitch + area.Left * 4,
                  src_origin + static_cast<std::ptrdiff_t>(y) * src.width, static_cast<std::size_t>(w) * 4);
    }
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, src_origin, src_pitch, format,
                      dst_origin + area.Left * dst->format->BytesPerPixel, dst->pitch);
  }
  if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  const SDL_Rect rect{area.Left, area.Top, w, h};
  if (SDL_UpdateWindowSurfaceRects(window, &rect, 1) != 0) {
    throw std::runtime_error(std::string("cannot update the window: ") + SDL_GetError());
  }
}

}  // namespace

struct X11Backend::Impl {
  // The window of the box up (its keys, click and queue are the controller's).
  struct Box {
    MessageBoxOnScreen layout;
    SDL_Window* window = nullptr;
    ::Window xwindow = 0;
  };

  TScreen screen;
  SystemClock clock;
  SDL_Window* window = nullptr;
  ::Window xwindow = 0;
  Display* display = nullptr;  // SDL's connection
  EventQueue ready;  // events for the caller
  BoxController boxes;  // the error boxes: whether one is up, what dismisses it
  std::optional<Box> box;  // the window of the box up
  // The box's text face, opened for the first box: drawing the box is this backend's own work.
  std::unique_ptr<TextRenderer> box_text;
  // Presenting on the display's refresh: asked for, and the path once the window is there (none:
  // presents go out at once, and `present_why` says why).
  bool present_on_refresh = true;
  std::unique_ptr<PresentPath> present_path;
  std::string present_why = "--present immediate";
  // The display's refresh, from what it reports (its notifications and the presents' completions),
  // for the note on its timing and the session's facts; and its mode's rate (none: not known).
  RefreshPeriod refresh;
  // Each present in flight: when it was handed over, and how many of the caller's presents it
  // carries (more than one when those came while no pixmap was idle), oldest first.
  struct InFlight {
    TimePoint handed_over;
    int presents = 1;
  };
  std::deque<InFlight> presents_in_flight;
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
  std::optional<Waiting> waiting;
  std::optional<FrameDuration> nominal_period;
  bool timing_judged = false;
  ::Window last_key_xwindow = 0;
  std::optional<std::uint32_t> last_key_server_time;  // the X server's stamp of that key
  bool cursor_shown = true;
  // Presenting at once, the first present (the whole screen) goes through the connection, not
  // through SDL's image of the window (see PutThroughConnection); none once it has gone, or when
  // the window's pixels are not the canvas's.
  GC first_put_gc = nullptr;
  bool window_image_wanted = false;  // that present has gone, and SDL's image is not made yet

  ~Impl() {
    present_path.reset();  // its connection's resources on the window go before the window
    if (first_put_gc != nullptr) XFreeGC(display, first_put_gc);
    if (box && box->window != nullptr) SDL_DestroyWindow(box->window);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  void QueueRepaint(Rect area) { ready.PushRepaint(area, ScreenRect()); }

  // SDL's image of the window, for presenting at once, filled with the button face: the cost of
  // first touching it is paid here, not by a present.
  void MakeWindowImage() {
    window_image_wanted = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw std::runtime_error(std::string("cannot draw to the window: ") + SDL_GetError());
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, RedOf(clBtnFace), GreenOf(clBtnFace), BlueOf(clBtnFace)));
  }

  // Draws the controller's box up and opens its window, in front with the focus.
  void OpenBox() {
    if (!box_text) box_text = std::make_unique<TextRenderer>();
    const BoxTexts& texts = boxes.Current();
    box = Box{LayOutMessageBox(*box_text, screen, texts.caption_cp932, texts.message_cp932)};
    const Surface& face = box->layout.image.pixels;
    const Rect place = box->layout.place;
    box->window = SDL_CreateWindow(Cp932ToUtf8(texts.caption_cp932).c_str(), place.Left, place.Top, face.width,
                                   face.height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                       SDL_WINDOW_SKIP_TASKBAR);
    if (box->window == nullptr) throw std::runtime_error(std::string("cannot open the error box: ") + SDL_GetError());
    box->xwindow = XWindowOf(box->window);
    SDL_SetWindowModalFor(box->window, window);
    SDL_ShowWindow(box->window);
    FocusBox();
    CopyToWindow(box->window, face, face.Bounds());
  }

  void FocusBox() {
    SDL_RaiseWindow(box->window);
    SDL_SetWindowInputFocus(box->window);
  }

  // What the controller made of an input to the box: a dismissal closes its window, reports it
  // and opens the next box waiting.
  void Follow(BoxController::Outcome outcome) {
    if (outcome != BoxController::Outcome::Dismissed) return;
    if (window != nullptr) SDL_SetWindowInputFocus(window);  // before the box goes, so focus never drops to none
    SDL_DestroyWindow(box->window);
    box.reset();
    ready.Push(Event::Of(EventKind::BoxDismissed));
    if (boxes.Up()) OpenBox();
  }

  void HandleX(const XEvent& x) {
    if (x.type == Expose) {
      const Rect area{x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width, x.xexpose.y + x.xexpose.height};
      if (x.xexpose.window == xwindow) {
        QueueRepaint(area);
      } else if (box && x.xexpose.window == box->xwindow) {
        CopyToWindow(box->window, box->layout.image.pixels, area);
      }
    } else if (x.type == KeyPress) {
      last_key_xwindow = x.xkey.window;
      last_key_server_time = static_cast<std::uint32_t>(x.xkey.time);
    }
  }

  bool IsBoxEvent(Uint32 window_id) const {
    return box && (window_id == SDL_GetWindowID(box->window) || window_id != SDL_GetWindowID(window));
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const bool in_box = box && (last_key_xwindow != 0 ? last_key_xwindow != xwindow : IsBoxEvent(key.windowID));
    last_key_xwindow = 0;
    const auto server_time = std::exchange(last_key_server_time, std::nullopt);
    const Word code = KeyFromName(SDL_GetKeyName(key.keysym.sym));
    const auto outcome = boxes.Key(code, in_box ? BoxController::KeyTarget::Box : BoxController::KeyTarget::Window);
    if (outcome != BoxController::Outcome::Window) return Follow(outcome);
    Event ev = Event::Of(EventKind::Key);
    ev.key = code;
    if (server_time) ev.at = FromServerTime(*server_time, clock.Now());
    ready.Push(ev);
  }

  void HandleButton(const SDL_MouseButtonEvent& button) {
    if (button.button != SDL_BUTTON_LEFT || !box || button.windowID != SDL_GetWindowID(box->window)) {
      return;
    }
    const Rect ok = box->layout.image.ok_button;  // the click is in the box window's pixels
    Follow(button.type == SDL_MOUSEBUTTONDOWN ? boxes.Press(button.x, button.y, ok)
                                              : boxes.Release(button.x, button.y, ok));
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_SYSWMEVENT:
        if (e.syswm.msg->subsystem == SDL_SYSWM_X11) HandleX(e.syswm.msg->msg.x11.event);
        break;
      case SDL_KEYDOWN: HandleKey(e.key); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: HandleButton(e.button); break;
      case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) break;
        if (box && e.window.windowID == SDL_GetWindowID(box->window)) {
          Follow(boxes.Close());
        } else if (window != nullptr && e.window.windowID == SDL_GetWindowID(window)) {
          ready.Push(Event::Of(EventKind::Quit));
        }
        break;
      case SDL_QUIT: ready.Push(Event::Of(EventKind::Quit)); break;
      default: break;  // everything else is SDL's business or nobody's
    }
  }

  void HandlePending() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    UpdateCursor();
    FollowRefresh();
  }

  // Reads the display's reports of its refreshes and asks for the next one, so that the plan the
  // steps go by stays measured while the program waits (one report per refresh); the presents'
  // completions become Shown events, and a present not reported within kPresentWait is given up.
  void FollowRefresh() {
    if (!present_path) return;
    present_path->ReadPending();
    for (const Frame& frame : present_path->TakeFrames()) Report(frame);
    for (const PresentCompletion& done : present_path->TakeCompletions()) {
      const int presents = presents_in_flight.empty() ? 1 : presents_in_flight.front().presents;
      if (!presents_in_flight.empty()) presents_in_flight.pop_front();
      refresh.Add(Frame{done.msc, done.ust});
      Event ev = Event::Of(EventKind::Shown);
      ev.shown.refresh = Frame{done.msc, done.ust};
      ev.shown.mode = PresentModeName(done.mode);
      for (int i = 0; i < presents; ++i) ready.Push(ev);  // each present it carried, on its refresh
    }
    const TimePoint now = clock.Now();
    while (!presents_in_flight.empty() && now - presents_in_flight.front().handed_over > kPresentWait) {
      const int presents = presents_in_flight.front().presents;
      presents_in_flight.pop_front();
      present_path->GiveUpOldest();
      Event ev = Event::Of(EventKind::Shown);
      ev.shown.given_up = now;
      ev.shown.mode = "unreported";
      for (int i = 0; i < presents; ++i) ready.Push(ev);
    }
    SubmitWaiting(now);
    if (!present_path->Asking()) present_path->AskForFrame(refresh.Last() ? refresh.Last()->count + 1 : 0);
    JudgeTiming();
  }

  // The presents waiting for an idle pixmap go out in one as soon as one is idle. Where none comes
  // within kPresentWait (the server holds both), they are put up at once, reported as not on a
  // refresh, so the screen never stays behind what the program drew.
  void SubmitWaiting(TimePoint now) {
    if (!waiting) return;
    if (present_path->Submit(*waiting->surface, waiting->area, waiting->refresh)) {
      presents_in_flight.push_back(InFlight{now, waiting->presents});
    } else if (now - waiting->since > kPresentWait && present_path->PutNow(*waiting->surface, waiting->area)) {
      Event ev = Event::Of(EventKind::Shown);
      ev.shown.given_up = now;
      ev.shown.mode = "unreported";
      for (int i = 0; i < waiting->presents; ++i) ready.Push(ev);
    } else {
      return;
    }
    waiting.reset();
  }

  void Report(const Frame& frame) {
    refresh.Add(frame);
    Event ev = Event::Of(EventKind::Refresh);
    ev.refresh = frame;
    ready.Push(ev);
  }

  // Once enough reports are in: a note when their spread or rate says their times are not exact.
  void JudgeTiming() {
    if (timing_judged || refresh.Samples() < kReportsToJudge) return;
    timing_judged = true;
    if (refresh.Trustworthy(nominal_period, 0.5, kReportsToJudge)) return;
    const auto grid = refresh.Grid();
    const auto period = grid ? std::optional(grid->period) : refresh.Period();
    std::fprintf(stderr,
                 "note: the display's refresh reports are not exact to the millisecond (period %.3f ms, spread %.2f "
                 "ms%s): steps are still shown on the refresh planned for them, but their times are the display's "
                 "reports\n",
                 period ? std::chrono::duration<double, std::milli>(*period).count() : 0.0, refresh.SpreadMs(),
                 nominal_period ? (", mode " + FormatMs(*nominal_period) + " ms").c_str() : "");
  }

  static std::string FormatMs(FrameDuration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(d).count());
    return text;
  }

  // The pointer is hidden over the stimulus window and shown over an error box. (SDL gives all
  // its windows the same cursor, so it follows the window the pointer is in.)
  void UpdateCursor() {
    SDL_Window* under = SDL_GetMouseFocus();
    const bool show = under != nullptr && under != window;
    if (show == cursor_shown) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    cursor_shown = show;
  }
};

X11Backend::X11Backend(bool present_immediately) : impl_(std::make_unique<Impl>()) {
  impl_->present_on_refresh = !present_immediately;
  SkipUnusedStartUp();
  // The GL-backed window surface re-creates the X window and makes the first presents slow.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    const std::string name = display ? std::string(" ") + display : "";
    // Japanese for the lab first, English after it.
    std::string message = "画面（X ディスプレイ" + name + "）を開けません。DISPLAY に動いている X サーバーを指定してください -- " +
                          "cannot open the X display" + name + ": " + SDL_GetError() +
                          "; set DISPLAY to a running X server";
    throw std::runtime_error(message);
  }
  SDL_StopTextInput();
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    throw std::runtime_error(std::string("cannot read the screen size: ") + SDL_GetError());
  }
  impl_->screen = TScreen{mode.w, mode.h, PixelsPerInchOfDisplay()};
  if (mode.refresh_rate > 0) impl_->nominal_period = FrameDuration(std::llround(1e9 / mode.refresh_rate));
}

X11Backend::~X11Backend() = default;

TScreen X11Backend::Screen() const { return impl_->screen; }

const Clock& X11Backend::Time() const { return impl_->clock; }

std::string X11Backend::KeyTimeSource() const {
  return "the X server's event time (1 ms steps, on the loop's clock), else when the program took the key";
}

SteadyClock::duration X11Backend::WakeLateness() const { return kWakeLateness; }

void X11Backend::CreateWindow(const std::string& caption_utf8) {
  const TScreen& screen = impl_->screen;
  impl_->window = SDL_CreateWindow(caption_utf8.c_str(), 0, 0, screen.Width, screen.Height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  if (impl_->window == nullptr) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
  impl_->xwindow = XWindowOf(impl_->window);
  impl_->display = XDisplayOf(impl_->window);
  AskForFullScreenAbove(impl_->window);
  SDL_ShowCursor(SDL_DISABLE);
  impl_->cursor_shown = false;
  if (impl_->present_on_refresh) {
    if (impl_->display != nullptr) XSync(impl_->display, False);  // the window exists on the server
    std::string why = "no X window";
    if (impl_->xwindow != 0) impl_->present_path = PresentPath::Open(impl_->xwindow, screen.Width, screen.Height, &why);
    if (!impl_->present_path) {
      impl_->present_why = why;
      std::fprintf(stderr, "note: cannot present on the display's refresh (%s); presenting at once\n", why.c_str());
    }
  }
  // The window shows the button face, the colour the system erases windows to, until the first
  // repaint draws: the server paints it (the window's background). SDL's image of the window is
  // made only for presenting at once: where the first present goes through the connection, once
  // that present is up (WaitEvent), else now, as SDL puts it up at show.
  const bool canvas_pixels = impl_->present_path != nullptr ||
                             (impl_->display != nullptr && CanvasVisual(impl_->display, impl_->xwindow, nullptr) != nullptr);
  if (canvas_pixels) XSetWindowBackground(impl_->display, impl_->xwindow, clBtnFace);
  if (impl_->present_path) return;
  if (canvas_pixels) {
    impl_->first_put_gc = XCreateGC(impl_->display, impl_->xwindow, 0, nullptr);
  } else {
    impl_->MakeWindowImage();
  }
}

void X11Backend::ShowWindow() {
  SDL_Window* window = impl_->window;
  SDL_ShowWindow(window);  // returns once the window is mapped
  // Without a background of the button face's pixel, SDL's image (the face) is put up instead.
  if (!impl_->present_path && impl_->first_put_gc == nullptr) SDL_UpdateWindowSurface(window);
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);  // with no window manager, keys go where the X focus is
  if (impl_->box) impl_->FocusBox();  // a box opened while the window was hidden stays in front
  // The exposes of the mapping are all in once the server has answered; they fold into this one repaint.
  impl_->QueueRepaint(impl_->ScreenRect());
  if (impl_->display != nullptr) XSync(impl_->display, False);
  impl_->HandlePending();
}

std::optional<Event> X11Backend::WaitEvent(std::optional<TimePoint> wake) {
  Impl& d = *impl_;
  while (true) {
    // A signal (platform/interrupt.h) ends the session as a quit request does; it cuts the sleep short.
    if (InterruptSignal() != 0) return Event::Of(EventKind::Quit);
    d.HandlePending();
    if (auto e = d.ready.Pop()) return e;
    SteadyClock::duration sleep = kLongestSleep;
    if (wake) {
      const auto remaining = *wake - SteadyClock::now();
      if (remaining <= SteadyClock::duration::zero()) return std::nullopt;
      sleep = std::min(sleep, remaining);
    }
    if (d.window_image_wanted && (!wake || sleep >= kRoomForWindowImage)) {
      d.MakeWindowImage();
      continue;
    }
    if (d.display != nullptr) {
      WaitForX(d.display, d.present_path ? d.present_path->Socket() : -1, sleep);
    } else {
      SDL_Delay(1);  // no window yet, so nothing to wait for but time
    }
  }
}

SteadyClock::duration X11Backend::DrawBudget() const {
  return impl_->present_path ? SteadyClock::duration(kDrawBudget) : SteadyClock::duration::zero();
}

std::string X11Backend::PresentSource() const {
  const Impl& d = *impl_;
  if (!d.present_on_refresh || (d.window != nullptr && !d.present_path)) {
    return "at once (" + d.present_why + "): the time the present returned";
  }
  std::string text = "the display's refresh that showed the step (X Present's report, CLOCK_MONOTONIC)";
  if (const auto grid = d.refresh.Grid()) {
    text += "; refresh " + Impl::FormatMs(grid->period) + " ms, spread " + Impl::FormatMs(FrameDuration(
        std::llround(d.refresh.SpreadMs() * 1e6))) + " ms over " + std::to_string(d.refresh.Samples()) + " reports";
  }
  return text;
}

PresentReporting X11Backend::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  Impl& d = *impl_;
  if (d.window == nullptr) return PresentReporting::Never;
  // Into an idle pixmap at the refresh given (0: the server's next one). With both pixmaps still
  // to be shown it waits for one to be idle (WaitEvent), joined by any present that comes
  // meanwhile: presents reach the screen in the order they were made, and one never goes out at
  // once under a copy still to come that would land over it.
  if (d.present_path) {
    if (d.waiting) {
      d.waiting->area = d.waiting->area.Union(area);
      d.waiting->refresh = std::max(d.waiting->refresh, refresh.value_or(0));
      ++d.waiting->presents;
      return PresentReporting::Later;
    }
    if (d.present_path->Submit(surface, area, refresh.value_or(0))) {
      d.presents_in_flight.push_back(Impl::InFlight{d.clock.Now(), 1});
      return PresentReporting::Later;
    }
    d.waiting = Impl::Waiting{&surface, area, refresh.value_or(0), 1, d.clock.Now()};
    return PresentReporting::Later;
  }
  if (d.first_put_gc != nullptr) {
    PutThroughConnection(d.display, d.first_put_gc, d.xwindow, surface, area);
    XSync(d.display, False);  // as SDL's put returns: once the server has it
    XFreeGC(d.display, d.first_put_gc);
    d.first_put_gc = nullptr;
    d.window_image_wanted = true;  // made once nothing is due (WaitEvent)
    return PresentReporting::Never;
  }
  d.window_image_wanted = false;  // made by this present, if not made yet
  CopyToWindow(d.window, surface, area);
  return PresentReporting::Never;
}

void X11Backend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  Impl& d = *impl_;
  if (d.boxes.Open(BoxTexts{caption_cp932, message_cp932})) d.OpenBox();
}

}  // namespace platform
