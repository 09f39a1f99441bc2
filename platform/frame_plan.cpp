// The refresh plan: steps kept on whole refreshes from the one before, keys on the next refresh.
#include "platform/frame_plan.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {
namespace {

SteadyClock::duration Steady(FrameDuration d) { return std::chrono::duration_cast<SteadyClock::duration>(d); }

}  // namespace

SteadyClock::duration FramePlan::Lead() const {
  const auto grid = Grid();
  if (!grid) return SteadyClock::duration::zero();
  return Steady(FrameDuration(std::llround(static_cast<double>(grid->period.count()) * kLeadRefreshes)));
}

SteadyClock::duration FramePlan::Budget() const {
  const auto grid = Grid();
  if (!grid || refreshes_ahead_ == 0) return budget_;
  return budget_ + Steady(grid->period * refreshes_ahead_);
}

StepPlan FramePlan::PlanStep(TimePoint deadline) const {
  StepPlan plan{deadline, deadline, deadline, std::nullopt, std::nullopt};
  const auto grid = Grid();
  if (!grid) return plan;
  std::uint64_t count = FrameNearest(grid->reference, grid->period, deadline);
  if (last_ && deadline > last_->ran) {
    const std::uint64_t base = last_->shown.value_or(last_->planned);
    const bool after_late = last_->shown && *last_->shown > last_->planned;
    const double interval = std::chrono::duration<double, std::nano>(deadline - last_->ran).count();
    const auto whole = static_cast<std::uint64_t>(std::llround(interval / static_cast<double>(grid->period.count())));
    if (whole >= 1) {
      const std::uint64_t kept = base + whole;
      const auto off = TimeOfFrame(grid->reference, grid->period, kept) - deadline;
      const auto tolerance = Steady(grid->period / 2 + refresh_.GridError());
      // After a late step, up to a refresh more: its present came after its refresh (the machine
      // held up), so the count from it may lie that much further from the deadline. Lateness
      // beyond that came after the handler ran on time: the deadline goes first.
      const auto after = after_late ? tolerance + Steady(grid->period) : tolerance;
      if (off >= -tolerance && off <= after) count = kept;
    }
    // The same refresh as the step before (an interval shorter than half a refresh): planned for
    // none, the step before replaced by this one before the screen shows it.
    plan.frames_planned = count > base ? count - base : 0;
  }
  plan.frame = Frame{count, TimeOfFrame(grid->reference, grid->period, count)};
  plan.run_at = std::min(deadline, plan.frame->time - Budget() - Lead());
  // Past its deadline by more than the tolerance only when kept after a late step: the timeline
  // goes on from the refresh that shows it.
  if (plan.frame->time - deadline > Steady(grid->period / 2 + refresh_.GridError())) plan.counts_from = plan.frame->time;
  return plan;
}

std::optional<Frame> FramePlan::NextRefresh(TimePoint now) const {
  const auto grid = Grid();
  if (!grid) return std::nullopt;
  const TimePoint reachable = now + Budget() + Lead();
  std::uint64_t count = FrameNearest(grid->reference, grid->period, reachable);
  if (TimeOfFrame(grid->reference, grid->period, count) < reachable) ++count;
  return Frame{count, TimeOfFrame(grid->reference, grid->period, count)};
}

std::optional<std::uint64_t> FramePlan::RefreshAt(TimePoint at) const {
  const auto grid = Grid();
  if (!grid) return std::nullopt;
  std::uint64_t count = FrameNearest(grid->reference, grid->period, at);
  if (TimeOfFrame(grid->reference, grid->period, count) > at && count > 0) --count;
  return count;
}

void FramePlan::StepPresented(const StepPlan& plan, TimePoint ran) {
  if (!plan.frame) {
    last_.reset();
    return;
  }
  last_ = LastStep{std::max(ran, plan.counts_from), plan.frame->count, std::nullopt};
}

void FramePlan::StepShown(std::uint64_t planned, std::uint64_t shown) {
  if (last_ && last_->planned == planned) last_->shown = shown;
}

}  // namespace platform
