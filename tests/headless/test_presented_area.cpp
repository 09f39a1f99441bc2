// What each step sends to the screen: only the text it replaces and the text it draws, whatever
// the screen's size, also where the program's fixed form leaves part of the screen uncovered; and
// the time a step was shown that the session is told: the backend's, when it reports one.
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

TEST(PresentedTime, TheBackendsShownTimeElseWhenThePresentReturned) {
  for (const std::optional<std::chrono::milliseconds> shown_after : {std::optional(7ms), std::optional<std::chrono::milliseconds>()}) {
    SCOPED_TRACE(shown_after ? "reported 7 ms later" : "not reported");
    RefreshReporter backend({1024, 768, 96});
    backend.shown_after = shown_after;
    TurnLog log(backend.Time());
    platform::Application app(backend, "trivan");
    app.SetListener(&log);
    trivan::TForm1 form(app);
    app.Start(form);
    backend.RunFor(app, 0ms);
    backend.PressKey(platform::VK_RETURN);
    backend.RunFor(app, 5000ms);
    std::size_t ticks = 0;
    for (const auto& [turn, told] : log.turns) {
      if (!turn.deadline) continue;
      ++ticks;
      ASSERT_TRUE(turn.presented.has_value());
      // The virtual clock stands still while a turn runs: the present returned at its deadline.
      EXPECT_EQ(*turn.presented, *turn.deadline + shown_after.value_or(0ms));
    }
    EXPECT_GE(ticks, 3u);
  }
}

}  // namespace
