// What each step sends to the screen: only the text it replaces and the text it draws, whatever
// the screen's size, also where the program's fixed form leaves part of the screen uncovered; the
// time a step was shown that the session is told: the backend's, when it reports one; and, on a
// display with a refresh, each step handed over in time for the refresh nearest its deadline while
// the timer keeps its timeline.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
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
  std::optional<platform::PresentReport> Present(const platform::Surface& surface, Rect area,
                                                 std::optional<platform::Frame> frame) override {
    presents.emplace_back(Elapsed(), area);
    drawn = surface;
    return HeadlessBackend::Present(surface, area, frame);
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
    backend.RunFor(app, 0ms);
    backend.PressKey(platform::VK_RETURN);
    backend.RunFor(app, 100ms);
    ASSERT_FALSE(backend.presents.empty());
    const auto enter = backend.presents.back().first;
    backend.presents.clear();
    backend.RunFor(app, 40000ms);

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

// A backend that reports each present as shown `shown_after` after it was asked for (a display's
// refresh), or reports nothing.
class RefreshReporter : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  std::optional<platform::PresentReport> Present(const platform::Surface& surface, Rect area,
                                                 std::optional<platform::Frame> frame) override {
    HeadlessBackend::Present(surface, area, frame);
    if (!shown_after) return std::nullopt;
    return platform::PresentReport{Time().Now() + *shown_after, 0, 0, "copy"};
  }
  std::optional<std::chrono::milliseconds> shown_after;
};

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
    backend.RunFor(app, before_enter);
    backend.PressKey(platform::VK_RETURN);
  }
  TurnLog log;
  platform::Application app;
  trivan::TForm1 form;
};

TEST(PresentedTime, TheBackendsShownTimeElseWhenThePresentReturned) {
  for (const std::optional<std::chrono::milliseconds> shown_after : {std::optional(7ms), std::optional<std::chrono::milliseconds>()}) {
    SCOPED_TRACE(shown_after ? "reported 7 ms later" : "not reported");
    RefreshReporter backend({1024, 768, 96});
    backend.shown_after = shown_after;
    TrivanSession session(backend, 0ms);
    backend.RunFor(session.app, 5000ms);
    std::size_t ticks = 0;
    for (const auto& [turn, told] : session.log.turns) {
      if (!turn.deadline) continue;
      ++ticks;
      ASSERT_TRUE(turn.presented.has_value());
      // The virtual clock stands still while a turn runs: the present returned at its deadline.
      EXPECT_EQ(*turn.presented, *turn.deadline + shown_after.value_or(0ms));
    }
    EXPECT_GE(ticks, 3u);
  }
}

// A display with a refresh every 16.667 ms from the virtual clock's start: a step handed over at
// least `budget` before a refresh is shown on it (else on the next one), and reported so.
class RefreshGrid : public platform::HeadlessBackend {
 public:
  static constexpr std::chrono::nanoseconds kPeriod{16'666'667};
  static constexpr std::chrono::milliseconds kBudget{4};
  using HeadlessBackend::HeadlessBackend;
  std::optional<platform::Frame> FrameFor(platform::TimePoint deadline) override {
    const platform::Frame origin{0, start};
    const std::uint64_t count = platform::FrameNearest(origin, kPeriod, deadline);
    return platform::Frame{count, platform::TimeOfFrame(origin, kPeriod, count)};
  }
  platform::SteadyClock::duration DrawBudget() const override { return kBudget; }
  std::optional<platform::PresentReport> Present(const platform::Surface& surface, Rect area,
                                                 std::optional<platform::Frame> frame) override {
    HeadlessBackend::Present(surface, area, frame);
    const platform::Frame origin{0, start};
    // The first refresh this present can reach, and the one planned for it.
    std::uint64_t shown = platform::FrameNearest(origin, kPeriod, Time().Now() + kPeriod / 2);
    if (platform::TimeOfFrame(origin, kPeriod, shown) < Time().Now()) ++shown;
    const std::uint64_t planned = frame ? frame->count : shown;
    shown = std::max(shown, planned) + (hold_up_next ? 2 : 0);
    hold_up_next = false;
    return platform::PresentReport{platform::TimeOfFrame(origin, kPeriod, shown), shown,
                                   platform::FramesLate(planned, shown), "copy"};
  }
  platform::TimePoint start = Time().Now();
  bool hold_up_next = false;  // the next present misses two refreshes
};

struct TickSeen {
  platform::TimePoint deadline;
  platform::TimePoint handled;
  platform::TimePoint presented;
  std::optional<std::uint64_t> frame;
  std::uint64_t frames_late;
};

// trivan's first run: Enter, then 5 s of steps; the ticks as the session was told of them.
std::vector<TickSeen> TrivanTicks(platform::HeadlessBackend& backend, std::string* summary = nullptr) {
  TrivanSession session(backend, 100ms);
  backend.RunFor(session.app, 5000ms);
  std::vector<TickSeen> ticks;
  for (const auto& [turn, told] : session.log.turns) {
    if (turn.deadline && turn.presented) {
      ticks.push_back(TickSeen{*turn.deadline, told, *turn.presented, turn.frame, turn.frames_late});
    }
  }
  if (summary) *summary = session.app.PresentSummary();
  return ticks;
}

TEST(RefreshLockedSteps, EachOnTheRefreshNearestItsDeadlineWithTheTimelineKept) {
  platform::HeadlessBackend at_once({1024, 768, 96});
  const platform::TimePoint at_once_start = at_once.Time().Now();
  const std::vector<TickSeen> reference = TrivanTicks(at_once);
  RefreshGrid grid({1024, 768, 96});
  std::string summary;
  const std::vector<TickSeen> locked = TrivanTicks(grid, &summary);
  ASSERT_GE(locked.size(), 3u);
  ASSERT_EQ(locked.size(), reference.size());
  bool some_ran_early = false;
  for (std::size_t i = 0; i < locked.size(); ++i) {
    const TickSeen& t = locked[i];
    // The deadlines are those of a display without a refresh: a step run early restarts the
    // timer from its deadline, not from when it ran.
    EXPECT_EQ(t.deadline - grid.start, reference[i].deadline - at_once_start) << "tick " << i;
    const auto planned = grid.FrameFor(t.deadline);
    ASSERT_TRUE(planned && t.frame) << "tick " << i;
    EXPECT_EQ(*t.frame, planned->count) << "tick " << i;
    EXPECT_EQ(t.frames_late, 0u) << "tick " << i;
    EXPECT_EQ(t.presented, planned->time) << "tick " << i;
    EXPECT_LE(std::chrono::abs(t.presented - t.deadline), RefreshGrid::kPeriod / 2) << "tick " << i;
    // Run at the deadline, or earlier by what it takes to reach a refresh before the deadline.
    EXPECT_EQ(t.handled, std::min(t.deadline, planned->time - RefreshGrid::kBudget)) << "tick " << i;
    some_ran_early = some_ran_early || t.handled < t.deadline;
  }
  EXPECT_TRUE(some_ran_early) << "trivan's 1200 ms steps fall on both sides of a refresh";
  EXPECT_NE(summary.find("all on their planned refresh"), std::string::npos) << summary;
}

TEST(RefreshLockedSteps, AStepThatMissesItsRefreshIsCountedLate) {
  RefreshGrid grid({1024, 768, 96});
  TrivanSession session(grid, 100ms);
  grid.RunFor(session.app, 2000ms);
  grid.hold_up_next = true;
  grid.RunFor(session.app, 3000ms);
  std::size_t late = 0;
  for (const auto& [turn, told] : session.log.turns) {
    if (turn.frames_late > 0) {
      ++late;
      EXPECT_EQ(turn.frames_late, 2u);
    }
  }
  EXPECT_EQ(late, 1u);
  EXPECT_NE(session.app.PresentSummary().find(", 1 late by 2 refreshes in all (at most 2)"), std::string::npos)
      << session.app.PresentSummary();
}

}  // namespace
