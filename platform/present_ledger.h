// What the application handed the backend to present, and what the display said of it, turn by
// turn: the refresh each present goes on (never one before the last present's), each turn kept
// until its present's report is in and until it is known whether a later present replaced it on
// its refresh, the refreshes each timer step was planned and shown for, and the session's tally.
// Pure bookkeeping over the reports it is given: the refresh plan (FramePlan) and the backend are
// the application's.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/frame_plan.h"
#include "platform/frame_schedule.h"
#include "platform/session.h"

namespace platform {

class PresentLedger {
 public:
  // How far, in refreshes, a step's planned count may lie from its interval and still be its
  // duration's count: half a refresh, and a little more for a period measured off the display.
  static constexpr double kMidwaySlack = 0.505;

  // The refresh a present that wants `wanted` (its step's plan, or the next refresh) goes on: never
  // one before the last present's, since presents reach the screen in the order they were made and
  // one still to come never lands over a later one. None without a refresh to go by.
  std::optional<Frame> Target(std::optional<Frame> wanted);

  // A turn handled: its present went out for `target` with a report to follow (`awaiting`), or at
  // once (the turn's `presented` set), or nothing was presented (neither). A turn with nothing to
  // tell (no present awaited, no key, box or mark) is not kept. `step`: a timer step's plan, its
  // handler run at `ran`; `period`: the refresh period the plan goes by (none before one is known).
  void Add(SessionTurn turn, std::optional<Frame> target, const std::optional<StepPlan>& step, bool awaiting,
           TimePoint ran, std::optional<FrameDuration> period);

  // What a report told of a timer step, for the refresh plan: planned for refresh `planned`,
  // shown on `shown`.
  struct StepShown {
    std::uint64_t planned = 0;
    std::uint64_t shown = 0;
  };
  // The report of the oldest present awaiting one. `refresh`: the refresh that showed it (none: the
  // backend gave up waiting at `report.given_up`, and `count` is the refresh that was current
  // then, when known).
  std::optional<StepShown> Shown(const PresentReport& report, std::optional<std::uint64_t> count);

  // One step presented at once, `lateness` after its deadline.
  void AddAtOnce(SteadyClock::duration lateness) { tally_.AddAtOnce(lateness); }

  // The turns whose presents are reported and whose replacement on their refresh is known, in the
  // order of the turns; they leave the ledger.
  std::vector<SessionTurn> TakeReady();
  // The session ends: reports still to come are not waited for; every turn is ready as it is.
  void Finish();

  const FrameTally& Tally() const { return tally_; }

 private:
  struct Entry {
    SessionTurn turn;
    bool awaiting = false;               // its present's report is still to come
    std::optional<Frame> target;         // the refresh its present was planned for
    std::optional<StepPlan> step;        // a timer step: its plan
    // Shown (on `shown_on`), held back until the presents after it that were planned for a refresh
    // no later than that one are reported: whether one of them replaced it there is known only then.
    bool held = false;
    std::optional<std::uint64_t> shown_on;
    // A timer step after another on the refresh: its interval from the step before, in refreshes as
    // a duration (the plan may lengthen or shorten it by one to stay on the timeline).
    std::optional<std::uint64_t> nominal_frames;
  };

  // Whether a present after `it` still to be reported was planned for a refresh no later than
  // `count`, or for none (the next), and so may replace it on that refresh.
  bool MayBeReplaced(std::deque<Entry>::const_iterator it, std::uint64_t count) const;

  std::deque<Entry> entries_;
  std::optional<Frame> last_target_;
  // Where the timer's interval after the last step counts from: its deadline, or when its handler
  // ran late, or its refresh when kept on its count after a late step.
  std::optional<TimePoint> last_step_from_;
  // The refresh that showed the last step on the refresh.
  std::optional<std::uint64_t> last_step_shown_;
  FrameTally tally_;
};

}  // namespace platform
