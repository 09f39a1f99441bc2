// Presents on the display's refresh through platform/linux/x11/present_path in a plain X window
// and prints what the display reported, for test_present_path.sh (and for measuring a display by
// hand). Lines on stdout:
//   unavailable REASON                               the server offers no Present path (exit 3)
//   frame MSC UST_US                                 the refreshes measured at start
//   period NS spread_ms MS trusted 0|1 samples N     the refresh period they give
//   present N target MSC shown MSC ust UST_US mode MODE late FRAMES latency_us US
//   held target MSC shown MSC late FRAMES mode MODE  a present submitted after its target had passed
// Arguments: [presents (5)] [frames between presents (2)].
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/frame_schedule.h"
#include "platform/linux/x11/present_path.h"

using namespace platform;

namespace {

long long Us(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

constexpr auto kWait = std::chrono::milliseconds(1000);

// Reads the path's events until `done` gives an answer or `kWait` has passed.
template <typename Answer>
auto WaitFor(PresentPath& path, Answer answer) -> decltype(answer()) {
  const TimePoint end = SteadyClock::now() + kWait;
  while (true) {
    path.ReadPending();
    if (auto got = answer()) return got;
    const auto remaining = end - SteadyClock::now();
    if (remaining <= SteadyClock::duration::zero()) return {};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd fd{path.Socket(), POLLIN, 0};
    ppoll(&fd, 1, &ts, nullptr);
  }
}

// Refresh `msc` (0: the current one), as the display reports it.
std::optional<Frame> WaitForFrame(PresentPath& path, std::uint64_t msc) {
  path.AskForFrame(msc);
  return WaitFor(path, [&path]() -> std::optional<Frame> {
    auto frames = path.TakeFrames();
    if (frames.empty()) return std::nullopt;
    return frames.back();
  });
}

// The completion of the one present in flight.
// The completion of the one present in flight (none: given up on, or not come within kWait).
std::optional<PresentCompletion> WaitCompletion(PresentPath& path) {
  const auto outcome = WaitFor(path, [&path]() -> std::optional<PresentOutcome> {
    auto done = path.TakeOutcomes(SteadyClock::now());
    if (done.empty()) return std::nullopt;
    return done.back();
  });
  if (!outcome) return std::nullopt;
  return outcome->shown;
}

// Submits as the backend does: again, once the server has read what it was given before (Submit
// never waits for it).
bool SubmitWhenFree(PresentPath& path, const Surface& surface, Rect area, std::uint64_t target) {
  return WaitFor(path, [&]() -> std::optional<bool> {
           if (path.Submit(surface, area, target, 1, SteadyClock::now())) return true;
           return std::nullopt;
         }).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const int presents = argc > 1 ? std::atoi(argv[1]) : 5;
  const int step = argc > 2 ? std::atoi(argv[2]) : 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "present_probe: cannot open the X display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0,
                                              BlackPixel(display, screen));
  XStoreName(display, window, "present_probe");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent ev;;) {
    XNextEvent(display, &ev);
    if (ev.type == MapNotify) break;
  }

  std::string why;
  auto path = PresentPath::Open(window, width, height, &why);
  if (!path) {
    std::printf("unavailable %s\n", why.c_str());
    XCloseDisplay(display);
    return 3;
  }

  // The refresh period from a dozen refreshes in a row.
  RefreshPeriod period;
  auto frame = WaitForFrame(*path, 0);
  for (int i = 0; frame && i < 12; ++i) {
    std::printf("frame %llu %lld\n", static_cast<unsigned long long>(frame->count), Us(frame->time));
    period.Add(*frame);
    frame = WaitForFrame(*path, frame->count + 1);
  }
  if (!frame || !period.Period()) {
    std::printf("no refresh reported\n");
    return 1;
  }
  std::printf("period %lld spread_ms %.4f trusted %d samples %zu\n", static_cast<long long>(period.Period()->count()),
              period.SpreadMs(), period.Trustworthy(std::nullopt) ? 1 : 0, period.Samples());
  std::fflush(stdout);

  // Presents `step` refreshes apart, each a new colour over the whole window.
  Surface surface(width, height);
  std::uint64_t target = frame->count + static_cast<std::uint64_t>(step);
  for (int i = 0; i < presents; ++i) {
    surface.Fill(surface.Bounds(), (i % 2 == 0) ? 0x00FF0000u : 0x000000FFu);
    if (!SubmitWhenFree(*path, surface, surface.Bounds(), target)) return 1;
    const auto done = WaitCompletion(*path);
    const TimePoint read = SteadyClock::now();
    if (!done) {
      std::printf("present %d target %llu no completion\n", i, static_cast<unsigned long long>(target));
      return 1;
    }
    std::printf("present %d target %llu shown %llu ust %lld mode %s late %llu latency_us %lld\n", i,
                static_cast<unsigned long long>(target), static_cast<unsigned long long>(done->msc), Us(done->ust),
                PresentModeName(done->mode), static_cast<unsigned long long>(FramesLate(target, done->msc)),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(read - done->ust).count()));
    target = done->msc + static_cast<std::uint64_t>(step);
  }

  // A present held back past its target: the display shows it at the next refresh, late.
  const auto now = WaitForFrame(*path, 0);
  if (!now) return 1;
  const std::uint64_t held_target = now->count + 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // six refreshes at 60 Hz
  surface.Fill(Rect{0, 0, width / 2, height / 2}, 0x0000FF00u);
  if (!SubmitWhenFree(*path, surface, Rect{0, 0, width / 2, height / 2}, held_target)) return 1;
  const auto held = WaitCompletion(*path);
  if (!held) {
    std::printf("held target %llu no completion\n", static_cast<unsigned long long>(held_target));
    return 1;
  }
  std::printf("held target %llu shown %llu late %llu mode %s\n", static_cast<unsigned long long>(held_target),
              static_cast<unsigned long long>(held->msc),
              static_cast<unsigned long long>(FramesLate(held_target, held->msc)), PresentModeName(held->mode));
  std::fflush(stdout);
  path.reset();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
