// Showing the window's pixels on the display's refresh with the X Present extension, and learning
// when they were shown: the changed area goes into a pixmap of the window's size in shared memory
// (MIT-SHM), PresentPixmap shows it at a target refresh count (msc), and PresentCompleteNotify says
// on which refresh it was shown, when (ust: microseconds of CLOCK_MONOTONIC, the clock of
// std::chrono::steady_clock here) and how (a flip, a copy, skipped).
//
// Implemented: its own X connection (the window id works across connections, and SDL's event
// handling never sees the Present events); the shared pixmap (the server's shared pixmaps when it
// offers them in the window's format, else an ordinary pixmap filled with XShmPutImage); one
// present at a time with the area as its update region, shown by a copy (the server is asked never
// to flip the pixmap: with a single pixmap, a flipped one would be the screen itself while the
// next step is written into it), waited for with a bounded wait; the current refresh and a future
// one (PresentNotifyMSC), waited for or told as they come, for measuring the refresh period.
// Not implemented: more than one present in flight (the pixmap is written only once the last
// present completed); flips (they need two pixmaps taken in turn, each reused only after its
// PresentIdleNotify); following a change of the window's size (the pixmap keeps the size it was
// made with); visuals other than 24-bit TrueColor or DirectColor with 0xRRGGBB masks (reported
// unavailable).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/frame_schedule.h"
#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

// How the server put a present on the screen (PresentCompleteNotify's mode).
enum class PresentMode { Copy, Flip, Skip, SuboptimalCopy };
const char* PresentModeName(PresentMode mode);

struct PresentCompletion {
  std::uint64_t msc = 0;  // the refresh it was shown on
  TimePoint ust;          // when that refresh happened, on the steady clock
  PresentMode mode = PresentMode::Copy;
};

class PresentPath {
 public:
  // Opens a connection of its own to the display and prepares presenting into `window` (an X
  // window id), `width` × `height` pixels. nullptr when it cannot, with the reason in `why`: no
  // display, no Present or MIT-SHM extension on the server, a visual it does not handle.
  static std::unique_ptr<PresentPath> Open(unsigned long window, int width, int height, std::string* why);
  ~PresentPath();
  PresentPath(const PresentPath&) = delete;
  PresentPath& operator=(const PresentPath&) = delete;

  // The refresh the display is on now (its count and time); nullopt when no answer came within
  // `timeout`.
  std::optional<Frame> CurrentFrame(std::chrono::milliseconds timeout);
  // Waits for refresh `msc` (or returns the current one at once, when it has passed) and returns
  // it; nullopt when no answer came within `timeout`.
  std::optional<Frame> WaitForFrame(std::uint64_t msc, std::chrono::milliseconds timeout);

  // The refreshes the display reports without waiting for them: AskForFrame asks to be told of
  // refresh `msc` (0, or one that has passed: the current one), unless an answer to an earlier
  // question is still to come; ReadPending reads what the server sent without waiting (call it
  // when Socket() is readable); TakeFrames hands over the refreshes told since.
  void AskForFrame(std::uint64_t msc);
  bool Asking() const;
  void ReadPending();
  std::vector<Frame> TakeFrames();
  int Socket() const;

  // Copies `area` of `surface` into the pixmap and asks the server to show that area at refresh
  // `target_msc` (0, or one that has passed: the next refresh). Returns once the request is sent;
  // false when a present is still in flight. An empty area changes nothing on screen; its
  // completion still says which refresh came.
  bool Submit(const Surface& surface, Rect area, std::uint64_t target_msc);
  // Waits, at most `timeout`, for the completion of the present submitted last; nullopt when it
  // did not come (the present stays in flight) or nothing was submitted.
  std::optional<PresentCompletion> WaitCompletion(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  explicit PresentPath(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
