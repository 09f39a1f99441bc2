// Frame arithmetic of a display that shows a new image only at its refresh: which refresh a step
// belongs on, when a refresh comes, how long the refresh period is (measured from the display's
// own reports), and whether a step was shown late. Pure logic over the times a display reports
// (on Linux, the X Present extension's msc and ust); no system call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

using FrameDuration = std::chrono::nanoseconds;

// One refresh as the display reported it: its count (msc) and when it happened (ust).
struct Frame {
  std::uint64_t count = 0;
  TimePoint time;
};

// Where a display's refreshes fall: one refresh placed on the line through its reports and the
// period, for planning the next ones with FrameNearest and TimeOfFrame.
struct FrameGrid {
  Frame reference;
  FrameDuration period{0};
};

// The refresh period, from the refreshes the display reported (the most recent kWindow of them).
class RefreshPeriod {
 public:
  static constexpr std::size_t kWindow = 240;

  // A report with a count not above the last one's is ignored (a repeat, or the counter was
  // reset); one with a later count but a time not after the last one's moves the last report on
  // without an interval.
  void Add(const Frame& frame);
  std::size_t Samples() const { return intervals_.size(); }
  // The median of the intervals, each per frame (two reports three frames apart give one
  // interval, a third of their distance); nothing before a first interval.
  std::optional<FrameDuration> Period() const;
  // The standard deviation of the intervals per frame, in ms (0 with fewer than two).
  double SpreadMs() const;
  // Whether the reports can be trusted for timing: at least `min_samples` intervals, a spread
  // under `tolerance_ms`, and the period within 1 % of `nominal` (the display mode's own rate)
  // when that is known.
  bool Trustworthy(std::optional<FrameDuration> nominal, double tolerance_ms = 0.5,
                   std::size_t min_samples = 10) const;
  const std::optional<Frame>& Last() const { return last_; }
  // The grid the recent reports lie on, once `min_reports` are in: the period is the slope of the
  // least-squares line through (count, time) of the window; the reference is the last report's
  // count at the median of the reports' times against that line (reports that come early or
  // late by a varying amount, as a timer-driven display's do, move it little; a display that
  // reports exactly gets its own times back). Kept up to date as each report arrives, not worked
  // out when asked.
  std::optional<FrameGrid> Grid(std::size_t min_reports = 8) const;
  // How far the window's reports lie from that grid: the median of their distances from it (0
  // for a display that reports exactly; nothing before a grid).
  FrameDuration GridError() const { return grid_error_; }

  // The refresh as the reports give it, for a session's summary: "refresh 16.667 ms, spread
  // 0.012 ms over 240 reports" (empty before a grid).
  std::string Described() const;
  // Once `min_samples` are in, the note for stderr when the reports cannot be trusted for timing
  // (Trustworthy, within 0.5 ms of spread and 1 % of `nominal`); none when they can, or too few
  // are in to tell.
  std::optional<std::string> InexactNote(std::optional<FrameDuration> nominal, std::size_t min_samples) const;

 private:
  void UpdateGrid();

  std::optional<Frame> last_;
  std::deque<Frame> recent_;      // the window's reports
  std::deque<double> intervals_;  // ns per frame, the window's
  std::optional<FrameGrid> grid_;
  FrameDuration grid_error_{0};
};

// The presents of a session, counted for the summary at its end: those the display reported (on
// the refresh planned for them or late, and how many refreshes each step was shown for against
// its plan), and those that went out at once (how late each step was against its deadline).
class FrameTally {
 public:
  // A step presented at once is counted late when it went out more than this after its deadline:
  // half a refresh at 60 Hz, the most a step on the refresh can be off its deadline.
  static constexpr auto kAtOnceLate = std::chrono::milliseconds(8);

  // One present, shown `frames_late` refreshes after the one planned for it, put on screen by
  // `mode` (copy, flip, compositor, skip: a present the system dropped; unreported: no report came).
  void Add(std::uint64_t frames_late, const std::string& mode);
  // One step shown for `shown` refreshes (from the previous step's refresh to its own) where its
  // plan gave it `planned`, and its interval as a duration is `nominal` refreshes (the plan gives
  // a refresh more or less now and then to keep the steps on their timeline).
  void AddStep(std::uint64_t planned, std::uint64_t shown, std::uint64_t nominal);
  // One present replaced on its refresh by the next one: never on screen on its own.
  void AddReplaced() { ++replaced_; }
  // One step presented at once, `lateness` after its deadline (negative: before it).
  void AddAtOnce(SteadyClock::duration lateness);
  std::size_t Presents() const { return presents_ + at_once_; }
  // "183 presents on the display's refresh, all on their planned refresh (copy 183)", or "..., 2
  // late by 7 refreshes in all (at most 6) (copy 183)"; then, when a step was shown for fewer or
  // more refreshes than planned, "; steps shown for fewer refreshes than planned 1, for more 1";
  // when a present was replaced on its own refresh, "; presents never on screen on their own
  // (replaced on the same refresh by the next) 2"; when a step was planned for another count of
  // refreshes than its duration's, "; steps planned a refresh longer or shorter than their
  // duration to stay on the timeline 3".
  // On the immediate path: "120 steps presented at once, all within 8 ms of their deadline" or
  // "..., 2 more than 8 ms after their deadline (at most 213.4 ms)". Empty when nothing was counted.
  // With `committed` (a page that knows only the frame a present was drawn in, not when its
  // browser put that frame on the screen) the first part says what it knows: "183 presents
  // committed for the browser's animation frames, all for their planned frame (animation frame
  // 183)", and adds that the screen itself is not seen.
  std::string Summary(bool committed = false) const;

 private:
  std::size_t presents_ = 0;
  std::size_t late_ = 0;
  std::uint64_t missed_ = 0;
  std::uint64_t worst_ = 0;
  std::map<std::string, std::size_t> modes_;
  std::size_t shorter_ = 0;
  std::size_t longer_ = 0;
  std::size_t replaced_ = 0;
  std::size_t replanned_ = 0;
  std::size_t at_once_ = 0;
  std::size_t at_once_late_ = 0;
  SteadyClock::duration at_once_worst_{0};
};

// The refresh nearest `deadline` (a tie goes to the later one), counted from `reference` (a
// refresh the display reported): never earlier than half a frame before the deadline. A deadline
// at or before the reference gives the reference's count (a refresh that has passed: the display
// shows the step at its next one). A period of zero or less gives the reference's count too.
std::uint64_t FrameNearest(const Frame& reference, FrameDuration period, TimePoint deadline);
// When refresh `count` comes (or came), counted from `reference`.
TimePoint TimeOfFrame(const Frame& reference, FrameDuration period, std::uint64_t count);
// How many frames late a step planned for `target` was when it was shown on `shown` (0 when on
// time or early).
std::uint64_t FramesLate(std::uint64_t target, std::uint64_t shown);

}  // namespace platform
