// The presents of a session, turn by turn, and what the display said of them.
#include "platform/present_ledger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <utility>

namespace platform {

std::optional<Frame> PresentLedger::Target(std::optional<Frame> wanted) {
  if (wanted && last_target_ && wanted->count < last_target_->count) wanted = last_target_;
  if (wanted) last_target_ = wanted;
  return wanted;
}

void PresentLedger::Add(SessionTurn turn, std::optional<Frame> target, const std::optional<StepPlan>& step,
                        bool awaiting, TimePoint ran, std::optional<FrameDuration> period) {
  Entry entry;
  entry.turn = std::move(turn);
  entry.awaiting = awaiting;
  entry.target = target;
  entry.step = step;
  if (target) entry.turn.planned = target->time;
  if (step && target && step->frames_planned && last_step_from_ && period && period->count() > 0) {
    // The plan's count where it lies within half a refresh of the interval (either count of an
    // interval midway between two), else the nearest.
    const double interval = std::chrono::duration<double, std::nano>(step->deadline - *last_step_from_).count();
    const double p = static_cast<double>(period->count());
    const double planned = static_cast<double>(*step->frames_planned);
    entry.nominal_frames = std::abs(planned * p - interval) <= p * kMidwaySlack
                               ? *step->frames_planned
                               : static_cast<std::uint64_t>(std::max(0LL, std::llround(interval / p)));
  }
  if (step) last_step_from_ = std::max(ran, step->counts_from);
  if (entry.awaiting || entry.turn.key || entry.turn.box || !entry.turn.marks.empty()) {
    entries_.push_back(std::move(entry));
  }
}

bool PresentLedger::MayBeReplaced(std::deque<Entry>::const_iterator it, std::uint64_t count) const {
  return std::any_of(std::next(it), entries_.cend(),
                     [count](const Entry& e) { return e.awaiting && (!e.target || e.target->count <= count); });
}

std::optional<PresentLedger::StepShown> PresentLedger::Shown(const PresentReport& report,
                                                             std::optional<std::uint64_t> count) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.awaiting; });
  if (it == entries_.end()) return std::nullopt;  // no present waits for a report
  Entry& entry = *it;
  entry.awaiting = false;
  if (report.refresh) {
    entry.turn.presented = report.refresh->time;
    entry.turn.frame = count;
  } else {
    entry.turn.presented = report.given_up;
  }
  const std::uint64_t late = entry.target && count ? FramesLate(entry.target->count, *count) : 0;
  entry.turn.frames_late = late;
  tally_.Add(late, report.mode);
  std::optional<StepShown> step_shown;
  if (entry.step && entry.step->frame && count) {
    step_shown = StepShown{entry.step->frame->count, *count};
    if (entry.step->frames_planned && last_step_shown_ && *count >= *last_step_shown_) {
      entry.turn.frames_planned = entry.step->frames_planned;
      entry.turn.frames_shown = *count - *last_step_shown_;
      tally_.AddStep(*entry.step->frames_planned, *entry.turn.frames_shown,
                     entry.nominal_frames.value_or(*entry.step->frames_planned));
    }
    last_step_shown_ = count;
  }
  // What was shown before on this refresh was replaced by this present before the screen showed it
  // alone; what waited for this report and is replaced by nothing else was on screen alone. A
  // report that never came tells neither.
  for (auto before = entries_.begin(); before != it; ++before) {
    if (!before->held) continue;
    if (!report.refresh) {
      before->held = MayBeReplaced(before, *before->shown_on);
      continue;
    }
    if (*before->shown_on == *count && !before->turn.shown_alone) {
      before->turn.shown_alone = false;
      tally_.AddReplaced();
    }
    if (!MayBeReplaced(before, *before->shown_on)) {
      before->held = false;
      if (!before->turn.shown_alone) before->turn.shown_alone = true;
    }
  }
  if (report.refresh && count) {
    entry.shown_on = count;
    entry.held = MayBeReplaced(it, *count);
    if (!entry.held) entry.turn.shown_alone = true;
  }
  return step_shown;
}

std::vector<SessionTurn> PresentLedger::TakeReady() {
  std::vector<SessionTurn> ready;
  while (!entries_.empty() && !entries_.front().awaiting && !entries_.front().held) {
    ready.push_back(std::move(entries_.front().turn));
    entries_.pop_front();
  }
  return ready;
}

void PresentLedger::Finish() {
  for (Entry& entry : entries_) entry.awaiting = entry.held = false;
}

}  // namespace platform
