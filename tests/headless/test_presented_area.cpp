// What each step sends to the screen: only the text it replaces and the text it draws, whatever
// the screen's size, also where the program's fixed form leaves part of the screen uncovered.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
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
  void Present(const platform::Surface& surface, Rect area) override {
    presents.emplace_back(Elapsed(), area);
    drawn = surface;
    HeadlessBackend::Present(surface, area);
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

}  // namespace
