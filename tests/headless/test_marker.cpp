// The light sensor's patch (--marker): white and black in turn on every turn that marks a step —
// trivan's timer steps, naldor's sentence after an Enter — in the very present that shows the
// step, unchanged by presents that show no step; and no trace of it without the option.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "naldor/naldora.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/keys.h"
#include "platform/marker.h"
#include "platform/session.h"
#include "tests/support/run_for.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"
#include "trivan/trivana.h"

namespace {

using namespace std::chrono_literals;
using platform::Rect;
using testing_support::sj;

// Every present with its area and the patch's pixels as handed to the screen; the session tells
// which presents showed a step (its turn marked one).
struct Present {
  Rect area;
  platform::TColor patch_colour;  // the patch's pixels, when they are all one colour
  bool patch_uniform = true;
  bool step = false;
};

class PatchWatcher : public platform::HeadlessBackend, public platform::SessionListener {
 public:
  PatchWatcher(Rect patch) : HeadlessBackend({1024, 768, 96}), patch_(patch) {}
  platform::PresentReporting Present(const platform::Surface& surface, Rect area,
                                     std::optional<std::uint64_t> refresh) override {
    struct Present p{area, surface.At(patch_.Left, patch_.Top)};
    for (int y = patch_.Top; y < patch_.Bottom; ++y) {
      for (int x = patch_.Left; x < patch_.Right; ++x) {
        p.patch_uniform = p.patch_uniform && surface.At(x, y) == p.patch_colour;
      }
    }
    presents.push_back(p);
    last_surface = surface;
    return HeadlessBackend::Present(surface, area, refresh);
  }
  void Turn(const platform::SessionTurn& turn) override {
    for (const auto& mark : turn.marks) {
      if (!mark.IsFact() && turn.presented && !presents.empty()) presents.back().step = true;
    }
  }
  void Idle(platform::TimePoint, std::optional<platform::TimePoint>) override {}
  bool End(const std::string&) override { return true; }

  std::vector<struct Present> presents;
  platform::Surface last_surface;

 private:
  Rect patch_;
};

// The patch is white after an odd number of steps, black after an even one; it is on the screen
// in each step's own present, and presents that show no step leave it as it was.
void ExpectFlipsOnEveryStep(const PatchWatcher& watcher, Rect patch, int expected_steps) {
  int steps = 0;
  for (std::size_t i = 0; i < watcher.presents.size(); ++i) {
    SCOPED_TRACE("present " + std::to_string(i + 1));
    const auto& p = watcher.presents[i];
    if (p.step) ++steps;
    EXPECT_TRUE(p.patch_uniform);
    EXPECT_EQ(p.patch_colour, steps % 2 == 1 ? platform::clWhite : platform::clBlack) << "after " << steps << " steps";
    if (p.step) {
      EXPECT_TRUE(p.area.Contains(patch)) << "the step's present holds the patch";
    }
  }
  EXPECT_EQ(steps, expected_steps);
}

TEST(Marker, TrivanFlipsThePatchInEveryStepsOwnPresent) {
  const Rect patch{0, 768 - 40, 40, 768};  // --marker: bottom-left, 40 px
  PatchWatcher watcher(patch);
  platform::Application app(watcher, "trivan");
  app.SetListener(&watcher);
  app.SetMarker(*platform::ParseMarker(""));
  trivan::TForm1 form(app);
  app.Start(form);
  testing_support::RunFor(watcher, app, 0ms);
  watcher.Repaint(Rect{0, 700, 100, 768});  // a repaint over the patch redraws the start screen: a step
  testing_support::RunFor(watcher, app, 500ms);
  watcher.PressKey(platform::kKeyEnter);
  testing_support::RunFor(watcher, app, 40000ms);
  // The start screen and its repaint, then the blank on Enter and 29 timed steps: 28 of the trials
  // and the end screen.
  ExpectFlipsOnEveryStep(watcher, patch, 2 + 1 + 29);
  ASSERT_FALSE(watcher.presents.empty());
}

TEST(Marker, NaldorsSentenceAfterEnterFlipsThePatchToo) {
  const Rect patch{1024 - 60, 0, 1024, 60};
  testing_support::WorkingFolder folder;
  folder.Write("inst.txt", "a\nb\nc\nd\ne\nf\n");
  folder.Write("stim.txt", sj("共通語\n本\n選択語\n兄が\n姉が\n表示時間\n500\n刺激の数\n2\n刺激\n1 青い\n2 赤い\n"));
  PatchWatcher watcher(patch);
  platform::Application app(watcher, "naldor");
  app.SetListener(&watcher);
  app.SetMarker(*platform::ParseMarker("top-right:60"));
  naldor::TForm1 form(app);
  app.Start(form);
  testing_support::RunFor(watcher, app, 0ms);
  // Enter, then on through the pages and the sentences, an Enter every 5 s: each that changes the
  // screen is a step, as the record counts them.
  for (int i = 0; i < 12; ++i) {
    watcher.PressKey(platform::kKeyEnter);
    testing_support::RunFor(watcher, app, 5000ms);
  }
  int steps = 0;
  for (const auto& p : watcher.presents) steps += p.step ? 1 : 0;
  ExpectFlipsOnEveryStep(watcher, patch, steps);
  EXPECT_GE(steps, 10);
}

TEST(Marker, WithoutTheOptionTheScreenIsTheProgramsOwn) {
  const Rect patch{0, 768 - 40, 40, 768};
  std::vector<platform::Surface> screens;
  std::vector<std::vector<struct Present>> presents;
  for (bool marker : {false, true}) {
    PatchWatcher watcher(patch);
    platform::Application app(watcher, "trivan");
    app.SetListener(&watcher);
    if (marker) app.SetMarker(platform::MarkerSpec{});
    trivan::TForm1 form(app);
    app.Start(form);
    testing_support::RunFor(watcher, app, 0ms);
    watcher.PressKey(platform::kKeyEnter);
    testing_support::RunFor(watcher, app, 3000ms);
    screens.push_back(watcher.last_surface);
    presents.push_back(watcher.presents);
  }
  ASSERT_EQ(presents[0].size(), presents[1].size()) << "the patch adds no present";
  for (std::size_t i = 0; i < presents[0].size(); ++i) {
    EXPECT_TRUE(presents[1][i].area.Contains(presents[0][i].area));
    if (i > 0) {
      EXPECT_TRUE(presents[0][i].area.Intersect(patch).Empty()) << "no present of a step touches the corner";
    }
  }
  // Outside the patch the two screens are alike; inside it, without the option, the program's own.
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const bool in_patch = x < 40 && y >= 768 - 40;
      if (!in_patch) {
        ASSERT_EQ(screens[0].At(x, y), screens[1].At(x, y)) << x << ", " << y;
      }
    }
  }
  for (const auto& p : presents[0]) EXPECT_NE(p.patch_colour, platform::clWhite);
}

TEST(Marker, OptionValues) {
  using C = platform::MarkerSpec::Corner;
  struct Case {
    const char* value;
    std::optional<platform::MarkerSpec> spec;
  } cases[] = {
      {"", platform::MarkerSpec{C::BottomLeft, 40}},      {"top-right:60", platform::MarkerSpec{C::TopRight, 60}},
      {"bottom-right", platform::MarkerSpec{C::BottomRight, 40}}, {"80", platform::MarkerSpec{C::BottomLeft, 80}},
      {"top-left:4", platform::MarkerSpec{C::TopLeft, 4}}, {"top-left:400", platform::MarkerSpec{C::TopLeft, 400}},
      {"top-left:3", std::nullopt},   {"top-left:401", std::nullopt}, {"top-left:", std::nullopt},
      {"middle", std::nullopt},       {"top-left:6x", std::nullopt},  {"-5", std::nullopt},
      {"99999999999", std::nullopt},  {"Top-Left", std::nullopt},     {"top-left:60:1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ParseMarker(c.value), c.spec) << c.value;
}

}  // namespace
