// When each present goes out, on every system the same way: the one refresh plan of the core. A
// backend only reports what its display tells (each refresh's count and time on its clock, how a
// present was shown) and presents an area at the refresh it is given; the grid of the refreshes,
// the refresh each timer step and each key's or repaint's present goes on, when a step's handler
// runs, and how late a present was are decided here.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/frame_schedule.h"

namespace platform {

// The timer's next step as the plan has it: due at `deadline`, its handler run at `run_at` (earlier
// when the step must be handed over before the refresh it goes on, `frame`), shown for
// `frames_planned` refreshes after the previous step (none: no previous step on the refresh, or
// the timer started afresh since).
// While its handler runs the timer's clock reads no earlier than `counts_from`: the deadline, or,
// for a step kept on its count after a late one and so shown more than half a refresh after its
// deadline, its refresh (the timeline goes on from where the step is shown, as it does from a step
// run late).
struct StepPlan {
  TimePoint deadline;
  TimePoint run_at;
  TimePoint counts_from;
  std::optional<Frame> frame;
  std::optional<std::uint64_t> frames_planned;
};

class FramePlan {
 public:
  // The reports needed before steps are planned on the refresh: until then presents go out at once
  // and steps run at their deadline.
  static constexpr std::size_t kReportsToPlan = 8;
  // The lead, in refreshes: a step is handed over this much earlier than its draw budget asks. A
  // display may count a refresh as current before its time (a virtual one counts its clock rounded
  // to the nearest refresh: up to half a refresh early), and a present asked for the refresh it
  // counts as current goes out on the next one. Whether a display does cannot be told from its
  // reports, so every step is handed over half a refresh earlier; on a display that counts at its
  // vertical blank this only runs the handler earlier, with the timeline kept (HandlerClock). It
  // also keeps a compositor's frame (which takes what was drawn before it composes) from being
  // reached a refresh early: the step is never handed over more than a refresh before its own.
  static constexpr double kLeadRefreshes = 0.5;

  // `draw_budget`: how long the backend needs from a step's handler to its present being handed
  // over (Backend::DrawBudget).
  explicit FramePlan(SteadyClock::duration draw_budget = SteadyClock::duration::zero()) : budget_(draw_budget) {}

  // The backend's draw budget, once its window (and so its way of presenting) is there, and the
  // whole refreshes it draws ahead besides (Backend::DrawAheadRefreshes).
  void SetDrawBudget(SteadyClock::duration draw_budget, int refreshes_ahead = 0) {
    budget_ = draw_budget;
    refreshes_ahead_ = refreshes_ahead;
  }
  // A refresh the display reported (its count and time), or the refresh a present was shown on.
  void Refresh(const Frame& reported) { refresh_.Add(reported); }
  // Whether steps are planned on the refresh (enough reports are in).
  bool Known() const { return Grid().has_value(); }
  std::optional<FrameGrid> Grid() const { return refresh_.Grid(kReportsToPlan); }
  // The display's reports the plan goes by: their period and spread, for the session's summary and
  // the note on their timing.
  const RefreshPeriod& Refreshes() const { return refresh_; }
  // The lead before a refresh: kLeadRefreshes of the period (none before a grid).
  SteadyClock::duration Lead() const;

  // The timer's next step, due at `deadline`. On the refresh: the previous step's refresh (the one
  // that showed it, when reported) plus the whole refreshes of the interval from the time the
  // previous step ran (its deadline, unless it ran late) to this deadline, wherever that lies within half a refresh (plus the grid's error) of the deadline,
  // else the refresh nearest the deadline; after a step shown late, that count is kept when it
  // lies up to a refresh after the deadline (the machine was held up, the timeline runs on from
  // the late step). The handler runs at the deadline or, when earlier, the draw budget and the
  // lead before the refresh. Without a grid: at the deadline, no refresh.
  StepPlan PlanStep(TimePoint deadline) const;
  // The refresh a present handed over at `now` goes on (a key's, a repaint's): the first whose
  // time is at least the draw budget and the lead away. None without a grid.
  std::optional<Frame> NextRefresh(TimePoint now) const;
  // The refresh `at` lies in (the latest at or before it), for a present whose report never came.
  std::optional<std::uint64_t> RefreshAt(TimePoint at) const;

  // A step planned with `plan` went out (on the refresh it was planned for, until told otherwise);
  // its handler saw the clock at `ran` (no earlier than its deadline: the time the timer's next
  // interval counts from).
  void StepPresented(const StepPlan& plan, TimePoint ran);
  // The step planned for refresh `planned` was shown on refresh `shown` (ignored when a later step
  // has gone out since).
  void StepShown(std::uint64_t planned, std::uint64_t shown);
  // The timer started a fresh countdown outside a step (a key's or a repaint's handler): its next
  // step goes on the refresh nearest its deadline, not counted from the last step.
  void TimerRestarted() { last_.reset(); }

 private:
  struct LastStep {
    TimePoint ran;
    std::uint64_t planned = 0;
    std::optional<std::uint64_t> shown;
  };

  // The draw budget with the refreshes drawn ahead, on the grid's period.
  SteadyClock::duration Budget() const;

  SteadyClock::duration budget_;
  int refreshes_ahead_ = 0;
  RefreshPeriod refresh_;
  std::optional<LastStep> last_;
};

}  // namespace platform
