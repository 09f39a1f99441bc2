// The stimulus window as an SDL2 window on X11: SDL's start, the window, its events and keys, the
// waits. X events are read alongside SDL's own (SDL_SYSWMEVENT) for the exposed areas and for the
// window a key was pressed in. The error box's window is box_window.h; the presents, on the
// refresh or at once, present_routes.h.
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
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/box_controller.h"
#include "platform/event_queue.h"
#include "platform/interrupt.h"
#include "platform/keys.h"
#include "platform/linux/x11/box_window.h"
#include "platform/linux/x11/present_routes.h"
#include "platform/linux/x11/sdl_window.h"
#include "platform/linux/x11/server_time.h"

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

}  // namespace

struct X11Backend::Impl {
  TScreen screen;
  SystemClock clock;
  SDL_Window* window = nullptr;
  ::Window xwindow = 0;
  Display* display = nullptr;  // SDL's connection
  EventQueue ready;  // events for the caller
  BoxController boxes;  // the error boxes: whether one is up, what dismisses it
  BoxWindow box;  // the window of the box up
  // How presents reach the screen (made with the backend; opened with the window).
  std::unique_ptr<PresentRoutes> presents;
  ::Window last_key_xwindow = 0;
  std::optional<std::uint32_t> last_key_server_time;  // the X server's stamp of that key
  bool cursor_shown = true;

  ~Impl() {
    presents.reset();  // the server's resources on the window go before the window
    box.Close();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  void QueueRepaint(Rect area) { ready.PushRepaint(area, ScreenRect()); }

  // Opens the window of the controller's box up, in front with the focus.
  void OpenBox() { box.Show(boxes.Current(), screen, window); }

  // What the controller made of an input to the box: a dismissal closes its window, reports it
  // and opens the next box waiting.
  void Follow(BoxController::Outcome outcome) {
    if (outcome != BoxController::Outcome::Dismissed) return;
    if (window != nullptr) SDL_SetWindowInputFocus(window);  // before the box goes, so focus never drops to none
    box.Close();
    ready.Push(Event::Of(EventKind::BoxDismissed));
    if (boxes.Up()) OpenBox();
  }

  void HandleX(const XEvent& x) {
    if (x.type == Expose) {
      const Rect area{x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width, x.xexpose.y + x.xexpose.height};
      if (x.xexpose.window == xwindow) {
        QueueRepaint(area);
      } else {
        box.Exposed(x.xexpose.window, area);
      }
    } else if (x.type == KeyPress) {
      last_key_xwindow = x.xkey.window;
      last_key_server_time = static_cast<std::uint32_t>(x.xkey.time);
    }
  }

  bool IsBoxEvent(Uint32 window_id) const {
    return box.Open() && (box.Is(window_id) || window_id != SDL_GetWindowID(window));
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const bool in_box = box.Open() && (last_key_xwindow != 0 ? last_key_xwindow != xwindow : IsBoxEvent(key.windowID));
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
    if (button.button != SDL_BUTTON_LEFT || !box.Is(button.windowID)) return;
    const Rect ok = box.OkButton();  // the click is in the box window's pixels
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
        if (box.Is(e.window.windowID)) {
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
    presents->Follow();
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
  std::optional<FrameDuration> nominal_period;
  if (mode.refresh_rate > 0) nominal_period = FrameDuration(std::llround(1e9 / mode.refresh_rate));
  impl_->presents = std::make_unique<PresentRoutes>(impl_->ready, impl_->clock, !present_immediately, nominal_period);
}

X11Backend::~X11Backend() = default;

TScreen X11Backend::Screen() const { return impl_->screen; }

const Clock& X11Backend::Time() const { return impl_->clock; }

std::string X11Backend::KeyTimeSource() const {
  return "the X server's event time (1 ms steps, on the loop's clock), else when the program took the key";
}

SteadyClock::duration X11Backend::WakeLateness() const { return kWakeLateness; }

void X11Backend::OpenWindow(const std::string& caption_utf8) {
  const TScreen& screen = impl_->screen;
  impl_->window = SDL_CreateWindow(caption_utf8.c_str(), 0, 0, screen.Width, screen.Height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  if (impl_->window == nullptr) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
  impl_->xwindow = XWindowOf(impl_->window);
  impl_->display = XDisplayOf(impl_->window);
  AskForFullScreenAbove(impl_->window);
  SDL_ShowCursor(SDL_DISABLE);
  impl_->cursor_shown = false;
  impl_->presents->Open(impl_->window, impl_->display, impl_->xwindow, screen.Width, screen.Height);
}

void X11Backend::ShowWindow() {
  SDL_Window* window = impl_->window;
  SDL_ShowWindow(window);  // returns once the window is mapped
  impl_->presents->WindowShown();
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);  // with no window manager, keys go where the X focus is
  impl_->box.Focus();  // a box opened while the window was hidden stays in front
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
    if (d.presents->WindowImageWanted() && (!wake || sleep >= kRoomForWindowImage)) {
      d.presents->MakeWindowImage();
      continue;
    }
    if (d.display != nullptr) {
      WaitForX(d.display, d.presents->Socket(), sleep);
    } else {
      SDL_Delay(1);  // no window yet, so nothing to wait for but time
    }
  }
}

SteadyClock::duration X11Backend::DrawBudget() const { return impl_->presents->DrawBudget(); }

std::string X11Backend::PresentSource() const { return impl_->presents->Source(impl_->window != nullptr); }

std::optional<FrameDuration> X11Backend::NominalRefresh() const { return impl_->presents->NominalPeriod(); }

PresentReporting X11Backend::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  if (impl_->window == nullptr) return PresentReporting::Never;
  return impl_->presents->Present(surface, area, refresh);
}

void X11Backend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  Impl& d = *impl_;
  if (d.boxes.Open(BoxTexts{caption_cp932, message_cp932})) d.OpenBox();
}

}  // namespace platform
