// The floor of the onset benchmark: a plain Xlib client that does what the programs do on screen
// (a start screen, Enter, then steps of a full clear and a text-sized block) but sleeps to
// absolute deadlines with clock_nanosleep, each step drawn by the X server itself. Escape quits.
//
// usage: bench_reference_client INTERVAL_MS STEPS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/prctl.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Where the programs draw their 96-point trial text, and how large it is, in screen pixels.
constexpr int kTextX = 345, kTextY = 295, kCharWidth = 128, kTextHeight = 128;

timespec Plus(timespec t, long long ns) {
  ns += t.tv_nsec;
  t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}

struct Stage {
  Display* display;
  Window window;
  GC black, white;
  int width, height;

  void Clear() const { XFillRectangle(display, window, black, 0, 0, width, height); }

  void StartScreen() const {
    Clear();
    XFillRectangle(display, window, white, 95, 345, 33 * 24, 48);  // the start message's band
    XFlush(display);
  }

  // Step k (1-based) of the blank / fixation / word cycle.
  void Step(long k) const {
    Clear();
    switch ((k - 1) % 3) {
      case 1:  // a cross between two blank characters
        XFillRectangle(display, window, white, kTextX + kCharWidth + 56, kTextY + 20, 16, 88);
        XFillRectangle(display, window, white, kTextX + kCharWidth + 20, kTextY + 56, 88, 16);
        break;
      case 2:  // a three-character word
        XFillRectangle(display, window, white, kTextX + 8, kTextY + 16, 3 * kCharWidth - 16, kTextHeight - 32);
        break;
      default:
        break;
    }
    XFlush(display);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_reference_client INTERVAL_MS STEPS\n");
    return 2;
  }
  const long long interval_ns = std::atoll(argv[1]) * 1000000LL;
  const long steps = std::atol(argv[2]);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // wake at the deadline, not up to 50 µs after it

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_reference_client: cannot open the X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
  Stage s{display, 0, nullptr, nullptr, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  s.window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 0,
                           CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XGCValues values{};
  values.foreground = BlackPixel(display, screen);
  s.black = XCreateGC(display, s.window, GCForeground, &values);
  values.foreground = WhitePixel(display, screen);
  s.white = XCreateGC(display, s.window, GCForeground, &values);
  XMapRaised(display, s.window);

  bool started = false;
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      XSetInputFocus(display, s.window, RevertToParent, CurrentTime);
    } else if (event.type == Expose && event.xexpose.count == 0 && !started) {
      s.StartScreen();
    } else if (event.type == KeyPress) {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      if (key == XK_Escape) break;
      if ((key == XK_Return || key == XK_KP_Enter) && !started) {
        started = true;
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        s.Clear();
        XFlush(display);
        for (long k = 1; k <= steps; ++k) {
          const timespec deadline = Plus(start, k * interval_ns);
          while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
          }
          s.Step(k);
        }
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
