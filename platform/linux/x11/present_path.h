// Showing the window's pixels on the display's refresh with the X Present extension, and learning
// when they were shown: the changed area goes into a pixmap of the window's size (the display
// server's: on a real display, in the graphics card's memory), PresentPixmap shows it at a target
// refresh count (msc), and PresentCompleteNotify says on which refresh it was shown, when (ust:
// microseconds of CLOCK_MONOTONIC, the clock of std::chrono::steady_clock here) and how (a flip, a
// copy, skipped).
//
// Implemented: its own X connection (the window id works across connections, and SDL's event
// handling never sees the Present events); two pixmaps taken in turn, the area copied into one
// shared image (MIT-SHM) and put from there into the pixmap by the server (XShmPutImage; the image
// written again only once the server has read it, its ShmCompletion), or sent through the
// connection where the server cannot attach shared memory and for the first present (the whole
// screen; the server reads the whole shared image once, after that present is shown): one
// screen-sized image in this process, not one a pixmap (the program's memory is locked, so every
// such image stays resident); a pixmap written
// only once the server has said it is idle again (PresentIdleNotify), so a present still being
// copied is never written into; the area as the update region, shown by a copy (flips are one
// option away: with two pixmaps taken in turn a flipped one is never the one written, but copies
// stay the default); the completions and the refreshes asked for (PresentNotifyMSC) read as they
// come, never waited for; the presents in flight kept here alone, each with how many of the
// caller's presents it carries, and one whose completion has not come within kPresentWait given
// up on.
// Not implemented: following a change of the window's size (the pixmaps keep the size they were
// made with); visuals other than 24-bit TrueColor or DirectColor with 0xRRGGBB masks (reported
// unavailable).
#pragma once

#include <chrono>
#include <cstddef>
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

// How long the server may take to report a present on the refresh (several refreshes even at 24
// Hz): past it the present is given up on, and nothing waits for it.
constexpr auto kPresentWait = std::chrono::milliseconds(200);

// What became of a present in flight: shown (its completion), or given up on (none came within
// kPresentWait of its submit).
struct PresentOutcome {
  int presents = 1;  // how many of the caller's presents it carried
  std::optional<PresentCompletion> shown;
};

class PresentPath {
 public:
  // Opens a connection of its own to the display and prepares presenting into `window` (an X
  // window id), `width` × `height` pixels. nullptr when it cannot, with the reason in `why`: no
  // display, no Present or XFIXES extension on the server, a visual it does not handle.
  static std::unique_ptr<PresentPath> Open(unsigned long window, int width, int height, std::string* why);
  ~PresentPath();
  PresentPath(const PresentPath&) = delete;
  PresentPath& operator=(const PresentPath&) = delete;

  // The refreshes the display reports: AskForFrame asks to be told of refresh `msc` (0, or one
  // that has passed: the current one), unless an answer to an earlier question is still to come;
  // ReadPending reads what the server sent without waiting (call it when Socket() is readable);
  // TakeFrames hands over the refreshes told since.
  void AskForFrame(std::uint64_t msc);
  bool Asking() const;
  void ReadPending();
  std::vector<Frame> TakeFrames();
  int Socket() const;

  // Copies `area` of `surface` into an idle pixmap and asks the server to show that area at refresh
  // `target_msc` (0, or one that has passed: the next refresh); the present carries `presents` of
  // the caller's, handed over at `now`. Returns once the request is sent; false, never waiting,
  // when neither pixmap is idle or the server has not yet read the shared image of the present
  // before (the caller submits again once it has: its ShmCompletion arrives on Socket()). An empty
  // area changes nothing on screen; its completion still says which refresh came.
  bool Submit(const Surface& surface, Rect area, std::uint64_t target_msc, int presents, TimePoint now);
  // Puts `area` of `surface` into the window at once, not on a refresh and not reported; false
  // when it cannot (the shared image still being read, or none: without MIT-SHM).
  bool PutNow(const Surface& surface, Rect area);
  // What became of the presents in flight since the last call, oldest first: each completion read
  // (in the order they came, each told of the oldest present not yet told: a later present shown
  // means the ones before it were shown or replaced by then), then each present still without one
  // kPresentWait after it was handed over, at `now` (its completion, should it still come, is
  // dropped).
  std::vector<PresentOutcome> TakeOutcomes(TimePoint now);

 private:
  struct Impl;
  explicit PresentPath(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
