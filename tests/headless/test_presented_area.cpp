// What each step sends to the screen: only the text it replaces and the text it draws, whatever
// the screen's size, also where the program's fixed form leaves part of the screen uncovered; the
// time a step was shown that the session is told: the backend's, when it reports one; and, on a
// display with a refresh, each step handed over in time for the refresh nearest its deadline while
// the timer keeps its timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/keys.h"
#include "tests/support/run_for.h"
#include "platform/session.h"
#include "platform/text_renderer.h"
#include "tests/support/text_and_pixels.h"
#include "trivan/trivana.h"

namespace platform {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}
}  // namespace platform

namespace {

using namespace std::chrono_literals;
using platform::Rect;
using testing_support::sj;

// The headless backend, keeping every presented area with its virtual time, and the whole of
// what the application had drawn at the last present.
class PresentRecorder : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  platform::PresentReporting Present(const platform::Surface& surface, Rect area,
                                     std::optional<std::uint64_t> refresh) override {
    presents.emplace_back(Elapsed(), area);
    drawn = surface;
    return HeadlessBackend::Present(surface, area, refresh);
  }
  std::vector<std::pair<std::chrono::milliseconds, Rect>> presents;
  platform::Surface drawn;
};

// The screen area of a bold TextOut at client (x, y): the form sits at screen (-5, -5).
Rect Band(int x, int y, const std::string& text, int px) {
  static platform::TextRenderer text_face;
  const int width = text_face.TextWidth(text, px, true);
  return Rect{x - 5, y - 5, x - 5 + width, y - 5 + text_face.CellHeight(px, true)};
}

TEST(PresentedArea, EveryTrivanStepPresentsOnlyItsTextOnEveryScreen) {
  for (auto [width, height] : {std::pair{1024, 768}, {1280, 1024}, {1920, 1080}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    PresentRecorder backend({width, height, 96});
    platform::Application app(backend, "trivan");
    trivan::TForm1 form(app);
    app.Start(form);
    testing_support::RunFor(backend, app, 0ms);
    backend.PressKey(platform::kKeyEnter);
    testing_support::RunFor(backend, app, 100ms);
    ASSERT_FALSE(backend.presents.empty());
    const auto enter = backend.presents.back().first;
    backend.presents.clear();
    testing_support::RunFor(backend, app, 40000ms);

    // One present a step, at 1200 ms intervals: the three-character band at 96 points (128 px)
    // for the 28 trial steps; for the end screen, that band and the two 28-point lines.
    const Rect trial_band = Band(350, 300, sj("　＋　"), 128);
    const Rect end_area = trial_band.Union(Band(300, 350, sj("　　実験が終了しました"), 37))
                              .Union(Band(300, 450, sj("実験者の指示をお待ち下さい"), 37));
    ASSERT_EQ(backend.presents.size(), 29u);
    for (std::size_t i = 0; i < 29; ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const auto& [at, area] = backend.presents[i];
      EXPECT_EQ(at - enter, 1200ms * static_cast<int>(i + 1));
      EXPECT_EQ(area, i < 28 ? trial_band : end_area);
    }
    // Presenting less lost nothing: the screen holds what was drawn, the outline of the clear
    // included where the screen is larger than the form.
    EXPECT_EQ(backend.Screenshot().pixels, backend.drawn.pixels);
    if (width > 1031) {
      EXPECT_EQ(backend.Screenshot().At(1030, 100), platform::clWhite);
    }
  }
}

// The turns the session is told, with the times they were told at.
class TurnLog : public platform::SessionListener {
 public:
  explicit TurnLog(const platform::Clock& clock) : clock_(clock) {}
  void Turn(const platform::SessionTurn& turn) override { turns.emplace_back(turn, clock_.Now()); }
  void Idle(platform::TimePoint, std::optional<platform::TimePoint>) override {}
  bool End(const std::string&) override { return true; }
  std::vector<std::pair<platform::SessionTurn, platform::TimePoint>> turns;

 private:
  const platform::Clock& clock_;
};

// trivan on `backend`, the session's turns logged: started, then Enter after `before_enter`.
struct TrivanSession {
  TrivanSession(platform::HeadlessBackend& backend, std::chrono::milliseconds before_enter)
      : log(backend.Time()), app(backend, "trivan"), form(app) {
    app.SetListener(&log);
    app.Start(form);
    testing_support::RunFor(backend, app, before_enter);
    backend.PressKey(platform::kKeyEnter);
  }
  TurnLog log;
  platform::Application app;
  trivan::TForm1 form;
};

constexpr std::chrono::nanoseconds kSixtyHz{16'666'667};

TEST(PresentedTime, TheDisplaysRefreshElseWhenThePresentReturned) {
  for (const bool refresh : {true, false}) {
    SCOPED_TRACE(refresh ? "a virtual display's refresh" : "presented at once");
    platform::HeadlessBackend backend({1024, 768, 96});
    if (refresh) backend.SetRefresh(kSixtyHz);
    TrivanSession session(backend, 0ms);
    testing_support::RunFor(backend, session.app, 5000ms);
    std::size_t ticks = 0;
    for (const auto& [turn, told] : session.log.turns) {
      if (!turn.deadline) continue;
      ++ticks;
      ASSERT_TRUE(turn.presented.has_value());
      if (refresh) {
        // The refresh that showed it, told once it was shown.
        ASSERT_TRUE(turn.frame.has_value());
        EXPECT_EQ(*turn.presented, backend.RefreshTime(*turn.frame));
        EXPECT_GE(told, *turn.presented);
      } else {
        // The virtual clock stands still while a turn runs: the present returned at its deadline.
        EXPECT_EQ(*turn.presented, *turn.deadline);
        EXPECT_FALSE(turn.frame.has_value());
      }
    }
    EXPECT_GE(ticks, 3u);
  }
}

struct TickSeen {
  platform::TimePoint deadline;
  platform::TimePoint handled;
  platform::TimePoint presented;
  std::optional<std::uint64_t> frame;
  std::uint64_t frames_late;
};

// trivan's first run: Enter, then 5 s of steps; the ticks as the session was told of them, and
// when each step's handler drew (the virtual clock at its first drawing operation).
std::vector<TickSeen> TrivanTicks(platform::HeadlessBackend& backend, std::string* summary = nullptr) {
  std::vector<platform::TimePoint> draws;
  backend.OnDraw = [&](const platform::DrawOp&) { draws.push_back(backend.Time().Now()); };
  TrivanSession session(backend, 100ms);
  testing_support::RunFor(backend, session.app, 5000ms);
  std::vector<TickSeen> ticks;
  for (const auto& [turn, told] : session.log.turns) {
    if (!turn.deadline || !turn.presented) continue;
    // Each step draws: its handler ran at the last drawing at or before it was shown.
    auto it = std::upper_bound(draws.begin(), draws.end(), *turn.presented);
    const platform::TimePoint handled = it == draws.begin() ? *turn.presented : *std::prev(it);
    ticks.push_back(TickSeen{*turn.deadline, handled, *turn.presented, turn.frame, turn.frames_late});
  }
  if (summary) *summary = session.app.PresentSummary();
  backend.OnDraw = nullptr;
  return ticks;
}

TEST(RefreshLockedSteps, EachOnARefreshWithinHalfARefreshOfItsDeadlineWithTheTimelineKept) {
  platform::HeadlessBackend at_once({1024, 768, 96});
  const platform::TimePoint at_once_start = at_once.Time().Now();
  const std::vector<TickSeen> reference = TrivanTicks(at_once);
  platform::HeadlessBackend display({1024, 768, 96});
  const platform::TimePoint start = display.Time().Now();
  display.SetRefresh(kSixtyHz, 4ms);
  std::string summary;
  const std::vector<TickSeen> locked = TrivanTicks(display, &summary);
  ASSERT_GE(locked.size(), 3u);
  ASSERT_EQ(locked.size(), reference.size());
  bool some_ran_early = false;
  const auto lead = std::chrono::duration_cast<platform::SteadyClock::duration>(kSixtyHz / 2);
  for (std::size_t i = 0; i < locked.size(); ++i) {
    const TickSeen& t = locked[i];
    // The deadlines are those of a display without a refresh: a step run early restarts the
    // timer from its deadline, not from when it ran.
    EXPECT_EQ(t.deadline - start, reference[i].deadline - at_once_start) << "tick " << i;
    ASSERT_TRUE(t.frame) << "tick " << i;
    EXPECT_EQ(t.frames_late, 0u) << "tick " << i;
    EXPECT_EQ(t.presented, display.RefreshTime(*t.frame)) << "tick " << i;
    EXPECT_LE(std::chrono::abs(t.presented - t.deadline), kSixtyHz / 2) << "tick " << i;
    // Run at the deadline, or earlier by the draw budget and the lead before its refresh.
    EXPECT_LE(std::chrono::abs(t.handled - std::min(t.deadline, t.presented - 4ms - lead)), 1ns) << "tick " << i;
    some_ran_early = some_ran_early || t.handled < t.deadline;
  }
  EXPECT_TRUE(some_ran_early) << "trivan's steps run ahead of their deadline to reach their refresh";
  EXPECT_NE(summary.find("all on their planned refresh"), std::string::npos) << summary;
}

TEST(RefreshLockedSteps, AStepHeldUpIsCountedLate) {
  platform::HeadlessBackend display({1024, 768, 96});
  display.SetRefresh(kSixtyHz, 4ms);
  TrivanSession session(display, 100ms);
  testing_support::RunFor(display, session.app, 2000ms);
  display.HoldUp(0ms, 1300ms);  // over a whole step of trivan's
  testing_support::RunFor(display, session.app, 3000ms);
  std::size_t late = 0;
  for (const auto& [turn, told] : session.log.turns) {
    if (turn.frames_late > 0) ++late;
  }
  EXPECT_EQ(late, 1u);
  EXPECT_NE(session.app.PresentSummary().find(", 1 late by "), std::string::npos) << session.app.PresentSummary();
}

// A form whose timer steps every `interval_ms`, each step changing the screen; as the programs do,
// each step restarts the timer (its next interval counts from when the step ran).
class Stepper : public platform::TForm {
 public:
  Stepper(platform::Application& app, std::uint32_t interval_ms) : TForm(app) {
    SetLeft(0), SetTop(0), SetWidth(200), SetHeight(200);
    Timer1.SetInterval(interval_ms);
  }
  void Timer1Timer() override {
    Timer1.SetEnabled(false);
    Timer1.SetEnabled(true);
    Canvas.Brush.Color = (++steps % 2) ? platform::clWhite : platform::clBlack;
    Canvas.Rectangle(0, 0, 100, 100);
  }
  int steps = 0;
};

struct StepperSession {
  StepperSession(platform::HeadlessBackend& backend, std::uint32_t interval_ms)
      : log(backend.Time()), app(backend, "stepper"), form(app, interval_ms) {
    app.SetListener(&log);
    app.Start(form);
  }
  std::vector<platform::SessionTurn> Steps() const {
    std::vector<platform::SessionTurn> steps;
    for (const auto& [turn, told] : log.turns) {
      if (turn.deadline) steps.push_back(turn);
    }
    return steps;
  }
  TurnLog log;
  platform::Application app;
  Stepper form;
};

TEST(RefreshLockedSteps, StepsKeepTheirRefreshesThroughEveryCrossingOfA5994HzDisplay) {
  // 50 ms is 2.997 refreshes: the deadlines drift a refresh against the display every 17 s.
  platform::HeadlessBackend display({320, 240, 96});
  display.KeepOps(false);
  display.SetRefresh(std::chrono::nanoseconds(16'683'333), 4ms);
  StepperSession session(display, 50);
  testing_support::RunFor(display, session.app, 60'000ms);
  const auto steps = session.Steps();
  ASSERT_GT(steps.size(), 1100u);
  std::size_t three = 0, crossings = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& t = steps[i];
    ASSERT_TRUE(t.frame) << "step " << i;
    EXPECT_EQ(t.frames_late, 0u) << "step " << i;
    if (!t.frames_planned) continue;
    ASSERT_TRUE(t.frames_shown) << "step " << i;
    EXPECT_EQ(*t.frames_shown, *t.frames_planned) << "step " << i;
    // Within half a refresh of its deadline, the grid being exact.
    EXPECT_LE(std::chrono::abs(*t.presented - *t.deadline), std::chrono::nanoseconds(16'683'333) / 2) << "step " << i;
    if (*t.frames_shown == 3) {
      ++three;
    } else {
      // A crossing: one step a refresh shorter, never one longer and one shorter in turn.
      EXPECT_EQ(*t.frames_shown, 2u) << "step " << i;
      ++crossings;
    }
  }
  EXPECT_GE(crossings, 3u);
  EXPECT_LE(crossings, 4u);
  EXPECT_GT(three, 1100u);
  const std::string summary = session.app.PresentSummary();
  EXPECT_EQ(summary.find("fewer refreshes"), std::string::npos) << summary;
  // Each crossing is a step planned a refresh shorter than its duration: counted, so a lab sees it.
  EXPECT_NE(summary.find("steps planned a refresh longer or shorter than their duration to stay on the timeline " +
                         std::to_string(crossings)),
            std::string::npos)
      << summary;
}

TEST(RefreshLockedSteps, TheStepAfterAHeldUpOneKeepsItsRefreshes) {
  platform::HeadlessBackend display({320, 240, 96});
  display.KeepOps(false);
  display.SetRefresh(std::chrono::nanoseconds(16'683'333), 4ms);
  StepperSession session(display, 50);
  testing_support::RunFor(display, session.app, 2000ms);
  display.HoldUp(10ms, 200ms);
  testing_support::RunFor(display, session.app, 2000ms);
  const auto steps = session.Steps();
  std::size_t late = 0;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    if (steps[i].frames_late == 0) continue;
    ++late;
    // The held-up step is shown late; the next keeps its three refreshes from it.
    const auto& next = steps[i + 1];
    ASSERT_TRUE(next.frames_shown && next.frames_planned) << "step " << i + 1;
    EXPECT_EQ(*next.frames_planned, 3u);
    EXPECT_EQ(*next.frames_shown, 3u);
    EXPECT_EQ(next.frames_late, 0u);
    // Its planned refresh lies where it was shown, though its deadline stays on the timer's
    // timeline: frames_late 0 means shown when planned.
    ASSERT_TRUE(next.planned && next.presented && next.deadline);
    EXPECT_LE(std::chrono::abs(*next.presented - *next.planned), 1ms);
  }
  EXPECT_EQ(late, 1u);
  // Every step on the refresh planned for it (once the refresh is known) was shown when planned.
  std::size_t planned = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].frames_late != 0 || !steps[i].planned) continue;
    ++planned;
    EXPECT_LE(std::chrono::abs(*steps[i].presented - *steps[i].planned), 1ms) << "step " << i;
  }
  EXPECT_GT(planned, steps.size() * 9 / 10);
  const std::string summary = session.app.PresentSummary();
  EXPECT_NE(summary.find("1 late by"), std::string::npos) << summary;
  EXPECT_NE(summary.find("fewer refreshes than planned 0, for more 1"), std::string::npos) << summary;
  // The steps after the late one keep their duration's refreshes: none planned otherwise.
  EXPECT_EQ(summary.find("planned a refresh longer or shorter"), std::string::npos) << summary;
}

// Steps shorter than a refresh (10 ms at 60 Hz): some share a refresh with the next, so the
// screen never shows them alone. Each such step says so (shown_alone false, the next step's
// frames_shown 0), the summary counts them, and no step is shown before the one before it.
TEST(RefreshLockedSteps, AStepReplacedOnItsRefreshByTheNextIsRecordedAndCounted) {
  platform::HeadlessBackend display({320, 240, 96});
  display.KeepOps(false);
  display.SetRefresh(std::chrono::nanoseconds(16'683'333), 4ms);
  StepperSession session(display, 10);
  testing_support::RunFor(display, session.app, 3000ms);
  const auto steps = session.Steps();
  ASSERT_GT(steps.size(), 200u);
  std::size_t replaced = 0;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const auto& t = steps[i];
    const auto& next = steps[i + 1];
    ASSERT_TRUE(t.frame && t.shown_alone && next.frame) << "step " << i;
    EXPECT_LE(*t.presented, *next.presented) << "step " << i + 1 << " shown before the step before it";
    EXPECT_EQ(*t.shown_alone, *next.frame > *t.frame) << "step " << i;
    if (*t.shown_alone) continue;
    ++replaced;
    if (next.frames_shown) {
      EXPECT_EQ(*next.frames_shown, 0u) << "step " << i + 1;
    }
  }
  EXPECT_GT(replaced, steps.size() / 4);
  const std::string summary = session.app.PresentSummary();
  EXPECT_NE(summary.find("never on screen on their own (replaced on the same refresh by the next) "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("steps planned a refresh longer or shorter than their duration"), std::string::npos)
      << summary;
}

// A form that steps as Stepper does until its `stop_at`th step, then waits for a key, which
// starts the timer afresh (a prompt answered, and the next step counted from the answer).
class KeyStepper : public Stepper {
 public:
  KeyStepper(platform::Application& app, std::uint32_t interval_ms, int stop_at) : Stepper(app, interval_ms), stop_at_(stop_at) {}
  void Timer1Timer() override {
    Stepper::Timer1Timer();
    if (steps == stop_at_) Timer1.SetEnabled(false);
  }
  void OnKeyDown(platform::Word& /*key*/, platform::TShiftState /*shift*/) override {
    Timer1.SetEnabled(true);
    Canvas.Brush.Color = platform::clMaroon;  // neither step's colour
    Canvas.Rectangle(0, 0, 100, 100);
  }

 private:
  int stop_at_;
};

TEST(RefreshLockedSteps, AStepCountedFromAKeyGoesOnTheRefreshNearestItsDeadlineAfterALateStep) {
  // The step before the key is held up and shown late; the key starts the timer afresh, so the
  // next step's count no longer runs from the late one: it goes on the refresh nearest its
  // deadline, wherever in a refresh the key came.
  const auto period = std::chrono::nanoseconds(16'683'333);
  for (int offset_ms = 0; offset_ms < 17; ++offset_ms) {
    SCOPED_TRACE("key " + std::to_string(offset_ms) + " ms into the wait");
    platform::HeadlessBackend display({320, 240, 96});
    display.KeepOps(false);
    display.SetRefresh(period, 4ms);
    TurnLog log(display.Time());
    platform::Application app(display, "stepper");
    KeyStepper form(app, 50, 19);
    app.SetListener(&log);
    app.Start(form);
    testing_support::RunFor(display, app, 925ms);  // the 19th step at 950 ms, the last before the key
    display.HoldUp(10ms, 30ms);                     // its handler held past its refresh
    testing_support::RunFor(display, app, 200ms);
    display.PressKey(platform::kKeyEnter, std::chrono::milliseconds(offset_ms));
    testing_support::RunFor(display, app, 500ms);
    std::vector<platform::SessionTurn> steps;
    for (const auto& [turn, told] : log.turns) {
      if (turn.deadline) steps.push_back(turn);
    }
    ASSERT_GE(steps.size(), 21u);
    EXPECT_GT(steps[18].frames_late, 0u) << "the held-up step";
    for (std::size_t i = 19; i < steps.size(); ++i) {
      const auto& t = steps[i];
      ASSERT_TRUE(t.frame && t.presented) << "step " << i;
      EXPECT_EQ(t.frames_late, 0u) << "step " << i;
      EXPECT_LE(std::chrono::abs(*t.presented - *t.deadline), period / 2) << "step " << i;
    }
    EXPECT_FALSE(steps[19].frames_planned) << "no count from the step before the key";
  }
}

}  // namespace
