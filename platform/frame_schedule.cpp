// Refresh period, nearest frame and lateness.
#include "platform/frame_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include "platform/statistics.h"

namespace platform {

// Each accepted report feeds two windows of at most kWindow entries: intervals_, which Period and
// SpreadMs read, and recent_, through which UpdateGrid fits its line. The fit is redone on each
// accepted report, so Grid and GridError only hand back stored results.
void RefreshPeriod::Add(const Frame& frame) {
  if (last_ && frame.count <= last_->count) return;
  if (last_ && frame.time > last_->time) {
    const double ns = static_cast<double>(std::chrono::duration_cast<FrameDuration>(frame.time - last_->time).count());
    // The count check above makes the divisor at least 1. Reports at counts 100 and 103 that lie
    // 50,000,000 ns apart give one interval of about 16,666,667 ns.
    intervals_.push_back(ns / static_cast<double>(frame.count - last_->count));
    if (intervals_.size() > kWindow) intervals_.pop_front();
  }
  // Must follow the interval, which needs the previous report, and precede UpdateGrid, which takes
  // last_ as the origin of its coordinates.
  last_ = frame;
  recent_.push_back(frame);
  if (recent_.size() > kWindow) recent_.pop_front();
  UpdateGrid();
}

std::optional<FrameGrid> RefreshPeriod::Grid(std::size_t min_reports) const {
  // Two reports are the least that fix a line, whatever the caller asks for. Even with enough of
  // them the result can be empty, when UpdateGrid found no rising line.
  if (recent_.size() < std::max<std::size_t>(min_reports, 2)) return std::nullopt;
  return grid_;
}

void RefreshPeriod::UpdateGrid() {
  // Cleared first, so that an early return below leaves no grid or error from the previous window.
  grid_.reset();
  grid_error_ = FrameDuration(0);
  if (!last_ || recent_.size() < 2) return;
  // Counts and times relative to the last report, in frames and ns: small numbers, exact in doubles.
  const auto x = [this](const Frame& f) { return -static_cast<double>(last_->count - f.count); };
  const auto y = [this](const Frame& f) {
    return static_cast<double>(std::chrono::duration_cast<FrameDuration>(f.time - last_->time).count());
  };
  double mx = 0, my = 0;
  for (const Frame& f : recent_) {
    mx += x(f);
    my += y(f);
  }
  mx /= static_cast<double>(recent_.size());
  my /= static_cast<double>(recent_.size());
  double sxx = 0, sxy = 0;
  for (const Frame& f : recent_) {
    sxx += (x(f) - mx) * (x(f) - mx);
    sxy += (x(f) - mx) * (y(f) - my);
  }
  // Without a positive slope there is no usable period: sxy is zero or less when the times do not
  // rise with the counts over the window.
  if (sxx <= 0 || sxy <= 0) return;
  const double slope = sxy / sxx;  // ns per frame
  std::vector<double> residuals;
  residuals.reserve(recent_.size());
  // What is left of each time once the slope is taken out. The last report has x = 0, so their
  // median is directly the offset of the line from the last report's time.
  for (const Frame& f : recent_) residuals.push_back(y(f) - slope * x(f));
  const double median = HighMedian(residuals);
  const Frame reference{last_->count, last_->time + std::chrono::duration_cast<SteadyClock::duration>(
                                                        FrameDuration(std::llround(median)))};
  grid_ = FrameGrid{reference, FrameDuration(std::llround(slope))};
  for (double& r : residuals) r = std::abs(r - median);
  // Taken around the median, not around zero, so it measures scatter about the reference just
  // placed; a few stray reports hardly move it.
  grid_error_ = FrameDuration(std::llround(HighMedian(std::move(residuals))));
}

// late_ counts presents while missed_ sums refreshes: one present 1 late and another 6 late give
// late_ 2, missed_ 7 and worst_ 6. The mode is counted for late presents too, so the modes add up
// to presents_.
void FrameTally::Add(std::uint64_t frames_late, const std::string& mode) {
  ++presents_;
  ++modes_[mode];
  if (frames_late == 0) return;
  ++late_;
  missed_ += frames_late;
  worst_ = std::max(worst_, frames_late);
}

// The two questions are independent: planned 3, shown 2, nominal 2 counts the step both as shorter
// and as replanned.
void FrameTally::AddStep(std::uint64_t planned, std::uint64_t shown, std::uint64_t nominal) {
  if (shown < planned) ++shorter_;
  if (shown > planned) ++longer_;
  if (planned != nominal) ++replanned_;
}

void FrameTally::AddAtOnce(SteadyClock::duration lateness) {
  ++at_once_;
  // A step exactly kAtOnceLate after its deadline still counts as within the limit, and so does an
  // early one, whose lateness is negative.
  if (lateness <= kAtOnceLate) return;
  ++at_once_late_;
  at_once_worst_ = std::max(at_once_worst_, lateness);
}

// Builds up to two parts, one for presents on the refresh and one for steps at once, joined by ";
// " when both exist. The step, replaced and replanned counts belong to the first part, so they
// appear only when presents_ is above zero.
std::string FrameTally::Summary(bool committed) const {
  std::string text;
  if (presents_ > 0) {
    text = std::to_string(presents_) +
           (committed ? " presents committed for the browser's animation frames, " : " presents on the display's refresh, ");
    if (late_ == 0) {
      text += committed ? "all for their planned frame" : "all on their planned refresh";
    } else {
      text += std::to_string(late_) + (committed ? " committed late by " : " late by ") + std::to_string(missed_) +
              (committed ? " frames in all (at most " : " refreshes in all (at most ") + std::to_string(worst_) + ")";
    }
    std::string modes;
    // The map iterates in key order, so the modes are listed by name, not by count or first use.
    for (const auto& [mode, count] : modes_) modes += (modes.empty() ? "" : ", ") + mode + " " + std::to_string(count);
    text += " (" + modes + ")";
    if (committed) {
      text += "; the page does not see the screen: a frame may reach it a refresh or more after the frame it was "
              "committed for, which this record cannot tell";
    }
    if (shorter_ + longer_ > 0) {
      text += "; steps shown for fewer refreshes than planned " + std::to_string(shorter_) + ", for more " +
              std::to_string(longer_);
    }
    if (replaced_ > 0) {
      text += "; presents never on screen on their own (replaced on the same refresh by the next) " +
              std::to_string(replaced_);
    }
    if (replanned_ > 0) {
      text += "; steps planned a refresh longer or shorter than their duration to stay on the timeline " +
              std::to_string(replanned_);
    }
  }
  if (at_once_ > 0) {
    if (!text.empty()) text += "; ";
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kAtOnceLate).count();
    text += std::to_string(at_once_) + " steps presented at once, ";
    if (at_once_late_ == 0) {
      text += "all within " + std::to_string(limit) + " ms of their deadline";
    } else {
      char worst[32];
      std::snprintf(worst, sizeof worst, "%.1f", std::chrono::duration<double, std::milli>(at_once_worst_).count());
      text += std::to_string(at_once_late_) + " more than " + std::to_string(limit) +
              " ms after their deadline (at most " + worst + " ms)";
    }
  }
  return text;
}

std::optional<FrameDuration> RefreshPeriod::Period() const {
  if (intervals_.empty()) return std::nullopt;
  // Works on a copy, since intervals_ has to stay in arrival order for Add to drop the oldest. One
  // doubled interval does not shift the result: 16.6, 16.7 and 33.3 ms give 16.7.
  const double median = Median(std::vector<double>(intervals_.begin(), intervals_.end()));
  return FrameDuration(static_cast<FrameDuration::rep>(std::llround(median)));
}

// The sample form, dividing by n - 1, which is why two intervals are needed. Intervals of 16 and
// 18 ms have mean 17 and squares adding up to 2, so the spread is about 1.414 ms.
double RefreshPeriod::SpreadMs() const {
  if (intervals_.size() < 2) return 0.0;
  const double mean = std::accumulate(intervals_.begin(), intervals_.end(), 0.0) / static_cast<double>(intervals_.size());
  double squares = 0.0;
  for (double v : intervals_) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(intervals_.size() - 1)) / 1e6;
}

bool RefreshPeriod::Trustworthy(std::optional<FrameDuration> nominal, double tolerance_ms,
                                std::size_t min_samples) const {
  const auto period = Period();
  if (!period || intervals_.size() < min_samples || SpreadMs() >= tolerance_ms) return false;
  // With no usable nominal period the steadiness of the reports decides alone; this also keeps
  // zero out of the division below.
  if (!nominal || nominal->count() <= 0) return true;
  const double ratio = static_cast<double>(period->count()) / static_cast<double>(nominal->count());
  // Against a nominal 16,666,667 ns, a measured 16,800,000 passes (ratio 1.008) and 17,000,000
  // does not (1.02).
  return std::abs(ratio - 1.0) <= 0.01;
}

namespace {

std::string FormatMs(FrameDuration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

}  // namespace

std::string RefreshPeriod::Described() const {
  const auto grid = Grid();
  if (!grid) return {};
  // The period is the slope of the grid, while the spread comes from the single intervals, turned
  // back into ns for FormatMs.
  return "refresh " + FormatMs(grid->period) + " ms, spread " +
         FormatMs(FrameDuration(std::llround(SpreadMs() * 1e6))) + " ms over " + std::to_string(Samples()) +
         " reports";
}

std::optional<std::string> RefreshPeriod::InexactNote(std::optional<FrameDuration> nominal,
                                                      std::size_t min_samples) const {
  if (Samples() < min_samples || Trustworthy(nominal, 0.5, min_samples)) return std::nullopt;
  const auto grid = Grid();
  // Grid waits for eight reports by default, so a small min_samples can get here before it has an
  // answer; the median interval then stands in.
  const auto period = grid ? std::optional(grid->period) : Period();
  char text[320];
  // The temporary string behind the mode text lives until this whole call ends, so its c_str()
  // must stay inside the argument list.
  std::snprintf(text, sizeof text,
                "note: the display's refresh reports are not exact to the millisecond (period %.3f ms, spread %.2f "
                "ms%s): steps are still shown on the refresh planned for them, but their times are the display's "
                "reports",
                period ? std::chrono::duration<double, std::milli>(*period).count() : 0.0, SpreadMs(),
                nominal ? (", mode " + FormatMs(*nominal) + " ms").c_str() : "");
  return std::string(text);
}

std::uint64_t FrameNearest(const Frame& reference, FrameDuration period, TimePoint deadline) {
  // Past this check the distance and the period are both positive, so the integer division below
  // rounds as intended and the cast to unsigned cannot wrap. With a period of 10 ns, a deadline 24
  // ns ahead gives 2 frames and one 25 ns ahead gives 3.
  if (period.count() <= 0 || deadline <= reference.time) return reference.count;
  const auto ahead = std::chrono::duration_cast<FrameDuration>(deadline - reference.time).count();
  // Round half up: a deadline midway between two refreshes goes on the later one, so the frame
  // chosen is never more than half a frame before the deadline.
  const auto frames = (ahead + period.count() / 2) / period.count();
  return reference.count + static_cast<std::uint64_t>(frames);
}

TimePoint TimeOfFrame(const Frame& reference, FrameDuration period, std::uint64_t count) {
  // Signed: a frame before the reference lies before its time.
  const auto offset = count >= reference.count ? static_cast<long long>(count - reference.count)
                                               : -static_cast<long long>(reference.count - count);
  // With the reference at count 100 and a 16 ms period, count 98 gives offset -2, a time 32 ms
  // before the reference. A zero period gives the reference's time for every count.
  return reference.time + std::chrono::duration_cast<SteadyClock::duration>(period * offset);
}

// Compared before subtracting, because the counts are unsigned and an early frame would otherwise
// wrap to a huge lateness.
std::uint64_t FramesLate(std::uint64_t target, std::uint64_t shown) { return shown > target ? shown - target : 0; }

}  // namespace platform
