// What each step sends to the screen: only the text it replaces and the text it draws, whatever
// the screen's size, also where the program's fixed form leaves part of the screen uncovered; the
// time a step was shown that the session is told: the backend's, when it reports one; and, on a
// display with a refresh, each step handed over in time for the refresh nearest its deadline while
// the timer keeps its timeline; and the same turns whether the loop blocks in the backend or a
// page drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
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

// A virtual display whose refresh reports stray by `stray` every other refresh (as a timer-driven
// display's do), its mode's rate `nominal`.
class StrayingDisplay final : public platform::HeadlessBackend {
 public:
  StrayingDisplay(std::chrono::microseconds stray, std::optional<platform::FrameDuration> nominal)
      : stray_(stray), nominal_(nominal) {
    SetRefresh(kSixtyHz);
  }
  std::optional<platform::Event> WaitEvent(std::optional<platform::TimePoint> wake) override {
    auto ev = HeadlessBackend::WaitEvent(wake);
    if (ev && ev->kind == platform::EventKind::Refresh && ev->refresh.count % 2 == 1) ev->refresh.time += stray_;
    return ev;
  }
  std::optional<platform::FrameDuration> NominalRefresh() const override { return nominal_; }

 private:
  std::chrono::microseconds stray_;
  std::optional<platform::FrameDuration> nominal_;
};

TEST(PresentedTime, ANoteOnceWhenTheDisplaysReportsAreNotExactAndTheSummaryGivesTheirRefresh) {
  struct Case {
    const char* name;
    std::chrono::microseconds stray;
    std::optional<platform::FrameDuration> nominal;
    bool note;
  };
  const Case cases[] = {
      {"exact", 0us, std::nullopt, false},
      {"exact at its mode's rate", 0us, kSixtyHz, false},
      {"straying by 0.8 ms", 800us, std::nullopt, true},
      {"at another rate than its mode's", 0us, platform::FrameDuration(10'000'000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrayingDisplay backend(c.stray, c.nominal);
    testing::internal::CaptureStderr();
    TrivanSession session(backend, 0ms);
    testing_support::RunFor(backend, session.app, 5000ms);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string note = "note: the display's refresh reports are not exact to the millisecond";
    std::size_t notes = 0;
    for (std::size_t at = err.find(note); at != std::string::npos; at = err.find(note, at + 1)) ++notes;
    EXPECT_EQ(notes, c.note ? 1u : 0u) << err;
    if (c.nominal && c.note) {
      EXPECT_NE(err.find(", mode 10.000 ms)"), std::string::npos) << err;
    }
    const std::string summary = session.app.PresentSummary();
    EXPECT_NE(summary.find("; refresh 16.6"), std::string::npos) << summary;
    EXPECT_NE(summary.find(" reports"), std::string::npos) << summary;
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

// The headless display as a browser's page has it: the program is only ever polled (each turn's
// WaitEvent(now)); the page itself waits on the display (the virtual clock moves then), until its
// next event or the program's next wake, and queues what came for the program's next turn.
class PageDisplay : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  std::optional<platform::Event> WaitEvent(std::optional<platform::TimePoint> wake) override {
    if (!wake || *wake > Time().Now()) ++program_waits;
    if (!queued_.empty()) {
      const platform::Event ev = queued_.front();
      queued_.pop_front();
      return ev;
    }
    return HeadlessBackend::WaitEvent(wake);
  }
  // The page's own wait, until the display's next event (queued for the program: true) or `wake`.
  bool PageWait(platform::TimePoint wake) {
    auto ev = HeadlessBackend::WaitEvent(wake);
    if (ev) queued_.push_back(*ev);
    return ev.has_value();
  }
  int program_waits = 0;  // the waits the program asked for itself: none, when driven

 private:
  std::deque<platform::Event> queued_;
};

// Runs the application for `span` of virtual time as a page does: its turns until one has nothing
// to take, then the page's wait until an event or the program's NextWake; as RunUntil, until the
// span is over with nothing due by then (a wait that reached the span's end calls no turns), or the
// application has quit.
void RunAsThePage(PageDisplay& display, platform::Application& app, std::chrono::milliseconds span) {
  const platform::TimePoint until = display.Time().Now() + span;
  while (true) {
    while (app.Turn()) {
    }
    if (app.Terminated()) return;
    const std::optional<platform::TimePoint> wake = app.NextWake();
    const bool came = display.PageWait(wake && *wake < until ? *wake : until);
    if (!came && display.Time().Now() >= until && !(wake && *wake <= until)) return;
  }
}

// What the session was told, a line each: its turns (all they carry but the marks' texts) and its
// idle moments, each with the virtual time it was told at.
class ToldLog : public platform::SessionListener {
 public:
  explicit ToldLog(const platform::Clock& clock) : clock_(clock) {}
  void Turn(const platform::SessionTurn& t) override {
    std::ostringstream line;
    line << "turn at " << Us(clock_.Now()) << ": deadline " << Us(t.deadline) << ", key "
         << (t.key ? std::to_string(*t.key) + " at " + Us(t.key_time) : "-") << ", " << t.marks.size()
         << " marks" << (t.marks.empty() ? "" : " (" + t.marks.front().event + ")") << ", presented "
         << Us(t.presented) << ", frame " << Count(t.frame) << ", late " << t.frames_late << ", planned "
         << Us(t.planned) << ", alone " << (t.shown_alone ? (*t.shown_alone ? "yes" : "no") : "-")
         << ", refreshes " << Count(t.frames_planned) << " planned, " << Count(t.frames_shown) << " shown";
    lines.push_back(line.str());
  }
  void Idle(platform::TimePoint now, std::optional<platform::TimePoint> next) override {
    lines.push_back("idle at " + Us(now) + ", next " + Us(next));
  }
  bool End(const std::string&) override { return true; }
  std::vector<std::string> lines;

 private:
  static std::string Us(std::optional<platform::TimePoint> t) {
    if (!t) return "-";
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(t->time_since_epoch()).count());
  }
  static std::string Count(std::optional<std::uint64_t> n) { return n ? std::to_string(*n) : "-"; }
  const platform::Clock& clock_;
};

// The application's loop blocking in the backend (Run, RunUntil) and driven by a page (Turn and
// NextWake, the page waiting itself) take the same turns at the same times: steps run early for
// their refresh, a held-up step, a key in the middle of a wait, a display without a refresh.
TEST(DrivenLoop, APageCallingTurnAtEachEventAndWakeTellsTheSessionWhatTheBlockingLoopTells) {
  using Run = std::function<void(std::chrono::milliseconds)>;
  struct Case {
    const char* name;
    std::optional<std::chrono::nanoseconds> refresh;
    std::function<std::unique_ptr<platform::TForm>(platform::Application&)> form;
    std::function<void(platform::HeadlessBackend&, const Run&)> script;
  };
  const auto trivan = [](platform::Application& app) { return std::make_unique<trivan::TForm1>(app); };
  const auto enter_then_run = [](platform::HeadlessBackend& display, const Run& run) {
    run(100ms);
    display.PressKey(platform::kKeyEnter);
    run(5000ms);
  };
  const Case cases[] = {
      {"trivan on a 60 Hz display: steps run ahead of their deadline", kSixtyHz, trivan, enter_then_run},
      {"trivan presented at once", std::nullopt, trivan, enter_then_run},
      {"50 ms steps on a 59.94 Hz display, one held up past its refresh", std::chrono::nanoseconds(16'683'333),
       [](platform::Application& app) { return std::make_unique<Stepper>(app, 50); },
       [](platform::HeadlessBackend& display, const Run& run) {
         run(2000ms);
         display.HoldUp(10ms, 200ms);
         run(2000ms);
       }},
      {"a key 7 ms into a wait starts the timer afresh", std::chrono::nanoseconds(16'683'333),
       [](platform::Application& app) { return std::make_unique<KeyStepper>(app, 50, 19); },
       [](platform::HeadlessBackend& display, const Run& run) {
         run(925ms);
         display.HoldUp(10ms, 30ms);
         run(200ms);
         display.PressKey(platform::kKeyEnter, 7ms);
         run(500ms);
       }},
      {"Escape ends the session", kSixtyHz, trivan,
       [](platform::HeadlessBackend& display, const Run& run) {
         run(100ms);
         display.PressKey(platform::kKeyEnter);
         run(3000ms);
         display.PressKey(platform::kKeyEscape);
         run(1000ms);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = [&c](PageDisplay& display, bool driven) {
      display.KeepOps(false);
      if (c.refresh) display.SetRefresh(*c.refresh, 4ms);
      ToldLog log(display.Time());
      platform::Application app(display, "loop");
      app.SetListener(&log);
      const auto form = c.form(app);
      app.Start(*form);
      c.script(display, [&](std::chrono::milliseconds span) {
        if (driven) {
          RunAsThePage(display, app, span);
        } else {
          testing_support::RunFor(display, app, span);
        }
      });
      log.lines.push_back("summary: " + app.PresentSummary() + (app.Terminated() ? ", quit" : ""));
      return log.lines;
    };
    PageDisplay blocking({1024, 768, 96}), driven({1024, 768, 96});
    const std::vector<std::string> told = session(blocking, false);
    EXPECT_GT(told.size(), 10u);
    const std::vector<std::string> driven_told = session(driven, true);
    const auto [blocking_end, driven_end] = std::mismatch(told.begin(), told.end(), driven_told.begin(), driven_told.end());
    EXPECT_TRUE(blocking_end == told.end() && driven_end == driven_told.end())
        << "the first difference, after " << blocking_end - told.begin() << " of " << told.size() << " lines told: "
        << (blocking_end == told.end() ? "(none)" : *blocking_end) << " blocking, "
        << (driven_end == driven_told.end() ? "(none)" : *driven_end) << " driven";
    EXPECT_EQ(driven.program_waits, 0) << "a driven program waited in the backend";
    EXPECT_GT(blocking.program_waits, 0);
  }
}

}  // namespace
