// The application, form and timer on the virtual clock: timer rules, Close, repaints, and the
// error report with its start-up rules.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "platform/errors.h"
#include "platform/keys.h"
#include "tests/support/harness.h"

namespace {

using namespace testing_support;
using platform::Word;

// A form whose keys run scripted actions and whose ticks are recorded.
class ProbeForm : public platform::TForm {
 public:
  explicit ProbeForm(platform::Application& app) : TForm(app) {}
  void FormCreate() override {
    ++creates;
    if (create_action) create_action(*this);
  }
  void OnKeyDown(Word& Key, platform::TShiftState) override {
    keys.push_back(Key);
    auto it = actions.find(Key);
    if (it != actions.end()) it->second(*this);
  }
  void Timer1Timer() override {
    ticks.push_back(app_now());
    if (tick_action) tick_action(*this);
  }

  std::function<Ms()> app_now;
  std::function<void(ProbeForm&)> create_action, tick_action;
  std::map<Word, std::function<void(ProbeForm&)>> actions;
  int creates = 0;
  std::vector<Word> keys;
  std::vector<Ms> ticks;
};

struct Probe : Harness<ProbeForm> {
  Probe() { form.app_now = [this] { return backend.Elapsed(); }; }
};

// Keys used to script timer changes at chosen times.
constexpr Word kEnable = 'E', kDisable = 'D', kInterval800 = '8', kInterval1000 = '1', kInterval0 = '0';

struct TimerCase {
  const char* name;
  std::vector<std::pair<int, Word>> script;  // (ms after start, key)
  std::vector<int> expected_ticks;           // ms after start, within the first 2500 ms
};

TEST(Timer, CountdownRules) {
  const TimerCase cases[] = {
      {"default: enabled, 1000 ms, free-running", {}, {1000, 2000}},
      {"enabling a running timer does not restart it", {{500, kEnable}}, {1000, 2000}},
      {"an unchanged interval does not restart it", {{500, kInterval1000}}, {1000, 2000}},
      {"a new interval restarts the countdown", {{500, kInterval800}}, {1300, 2100}},
      {"off then on restarts the countdown", {{300, kDisable}, {700, kEnable}}, {1700}},
      {"interval 0 never ticks, even enabled", {{100, kInterval0}, {200, kEnable}}, {}},
      {"disabled: no tick", {{999, kDisable}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe p;
    p.form.actions[kEnable] = [](ProbeForm& f) { f.Timer1.SetEnabled(true); };
    p.form.actions[kDisable] = [](ProbeForm& f) { f.Timer1.SetEnabled(false); };
    p.form.actions[kInterval800] = [](ProbeForm& f) { f.Timer1.SetInterval(800); };
    p.form.actions[kInterval1000] = [](ProbeForm& f) { f.Timer1.SetInterval(1000); };
    p.form.actions[kInterval0] = [](ProbeForm& f) { f.Timer1.SetInterval(0); };
    for (auto [at, key] : c.script) p.backend.PressKey(key, Ms(at));
    p.Run(2500ms);
    std::vector<int> got;
    for (Ms t : p.form.ticks) got.push_back(static_cast<int>(t.count()));
    EXPECT_EQ(got, c.expected_ticks);
  }
}

TEST(Timer, OneShotReArmedInTheTickCountsFromTheTick) {
  Probe p;
  p.form.tick_action = [](ProbeForm& f) {
    f.Timer1.SetEnabled(false);
    f.Timer1.SetInterval(300);
    f.Timer1.SetEnabled(true);
  };
  p.Run(1700ms);
  std::vector<Ms> expected = {1000ms, 1300ms, 1600ms};
  EXPECT_EQ(p.form.ticks, expected);
}

TEST(Application, StartUpRunsAtCreationAndFirstRepaintAndEveryRepaint) {
  Probe p;
  EXPECT_EQ(p.form.creates, 2);
  p.backend.RepaintAll(100ms);
  p.Run(200ms);
  EXPECT_EQ(p.form.creates, 3);
}

TEST(Application, CloseLetsTheHandlerFinishThenQuits) {
  Probe p;
  bool after_close = false;
  p.form.actions[platform::kKeyEscape] = [&](ProbeForm& f) {
    f.Close();
    after_close = true;
  };
  p.backend.PressKey(platform::kKeyEscape);
  p.backend.PressKey('X', 10ms);
  EXPECT_EQ(p.Run(100ms), 0);
  EXPECT_TRUE(after_close);
  EXPECT_EQ(p.form.keys, std::vector<Word>{platform::kKeyEscape});  // nothing after the quit request
}

// The start-up routine sets the form's place at every repaint, to what it is already by then. A
// setter given the value the form has leaves everything as it was: the form's place, where its
// drawing lands, and the repaint's confinement of the drawing to the part repainted.
TEST(Application, GeometrySettersIgnoreUnchangedValues) {
  const std::pair<const char*, std::function<void(ProbeForm&)>> setters[] = {
      {"Left", [](ProbeForm& f) { f.SetLeft(f.Left()); }},
      {"Top", [](ProbeForm& f) { f.SetTop(f.Top()); }},
      {"Width", [](ProbeForm& f) { f.SetWidth(f.Width()); }},
      {"Height", [](ProbeForm& f) { f.SetHeight(f.Height()); }},
  };
  for (const auto& [name, setter] : setters) {
    SCOPED_TRACE(name);
    const auto& set_unchanged = setter;  // a lambda captures a variable, not a structured binding (Clang 14)
    Probe p;
    p.form.SetLeft(-5);
    p.form.SetTop(-5);
    p.form.SetWidth(1034);
    p.form.SetHeight(778);
    p.form.Canvas.Brush.Color = platform::clBlack;
    p.form.Canvas.Pen.Color = platform::clBlack;
    p.form.Canvas.Rectangle(0, 0, 1034, 778);
    p.form.create_action = [&](ProbeForm& f) {
      set_unchanged(f);
      f.Canvas.Brush.Color = platform::clMaroon;
      f.Canvas.Pen.Color = platform::clMaroon;
      f.Canvas.Rectangle(0, 0, 1034, 778);
      f.Canvas.Brush.Color = platform::clWhite;
      f.Canvas.Pen.Color = platform::clWhite;
      f.Canvas.Rectangle(95, 95, 100, 100);  // screen 90..94
    };
    p.backend.Repaint(platform::Rect{80, 80, 120, 120});
    p.Run(0ms);
    EXPECT_EQ(p.form.ScreenRect(), (platform::Rect{-5, -5, 1029, 773}));
    EXPECT_EQ(p.Pixel(85, 85), platform::clMaroon);  // in the repainted part
    EXPECT_EQ(p.Pixel(92, 92), platform::clWhite);   // the small square where the origin puts it
    EXPECT_EQ(p.Pixel(96, 96), platform::clMaroon);
    EXPECT_EQ(p.Pixel(50, 50), platform::clBlack);  // outside the repainted part: kept
    EXPECT_EQ(p.Pixel(130, 130), platform::clBlack);
  }
}

TEST(Application, RepaintFillsItsAreaWithButtonFaceAndConfinesDrawing) {
  Probe p;
  p.form.create_action = [](ProbeForm& f) {
    f.SetLeft(-5);
    f.SetTop(-5);
    f.SetWidth(f.Screen.Width + 10);
    f.SetHeight(f.Screen.Height + 10);
    f.Canvas.Brush.Color = platform::clMaroon;
    f.Canvas.Rectangle(0, 0, 100, 100);  // screen -5..94
  };
  p.backend.RepaintAll();
  p.Run(0ms);
  EXPECT_EQ(p.Pixel(50, 50), platform::clMaroon);
  EXPECT_EQ(p.Pixel(200, 200), platform::clBtnFace);
  // Now something black, then a repaint of a small area only.
  p.form.Canvas.Brush.Color = platform::clBlack;
  p.form.Canvas.Pen.Color = platform::clBlack;
  p.form.Canvas.Rectangle(-5, -5, 1034, 778);
  p.backend.Repaint(platform::Rect{80, 80, 120, 120});
  p.Run(0ms);
  EXPECT_EQ(p.Pixel(85, 85), platform::clMaroon);     // inside both the area and the drawing
  EXPECT_EQ(p.Pixel(110, 110), platform::clBtnFace);  // inside the area only
  EXPECT_EQ(p.Pixel(50, 50), platform::clBlack);      // outside the area: kept
  EXPECT_EQ(p.Pixel(130, 130), platform::clBlack);
}

TEST(ErrorReport, CaptionAndTextRules) {
  EXPECT_EQ(platform::Application::TitleFromPath("/usr/local/bin/trivan"), "trivan");
  EXPECT_EQ(platform::Application::TitleFromPath("./SORBEK.bin.old"), "Sorbek");
  EXPECT_EQ(platform::Application::TitleFromPath("Naldor"), "Naldor");
  EXPECT_EQ(platform::Application::TitleFromPath("C:\\Labs\\Kit 2\\SORBEK.EXE"), "Sorbek");
  EXPECT_EQ(platform::Application::TitleFromPath("Z:\\work/bin\\naldor.exe"), "naldor");
  struct {
    std::string message, shown;
  } cases[] = {
      {sj("ファイルが見つかりません"), sj("ファイルが見つかりません") + "."},
      {"I/O " + sj("エラー") + " (7)", "I/O " + sj("エラー") + " (7)"},  // ')' sorts below '.'
      {"ends in a dot.", "ends in a dot."},
      {"ends in a letter", "ends in a letter."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Application::BoxText(c.message), c.shown);
}

TEST(ErrorReport, HandlerExceptionIsShownAndTheProgramGoesOn) {
  Probe p;
  p.form.actions['T'] = [](ProbeForm&) { throw platform::EConvertError("'x' bad"); };
  p.form.tick_action = [](ProbeForm& f) { f.Timer1.SetEnabled(true); };
  p.Key('T', 10ms);
  ASSERT_EQ(p.backend.Boxes().size(), 1u);
  EXPECT_EQ(p.backend.Boxes()[0].caption, "program");
  EXPECT_EQ(p.backend.Boxes()[0].message, "'x' bad.");
  // While the box is up: keys do not reach the form, ticks and repaints go on.
  p.backend.PressKey('K', 100ms);
  p.backend.RepaintAll(200ms);
  p.Run(2500ms);
  EXPECT_EQ(p.form.keys, std::vector<Word>{'T'});
  EXPECT_EQ(p.form.ticks.size(), 2u);
  EXPECT_EQ(p.form.creates, 3);
  p.backend.DismissBox();
  p.Key('K', 10ms);
  EXPECT_EQ(p.form.keys, (std::vector<Word>{'T', 'K'}));
}

TEST(ErrorReport, StartUpErrorStopsTheTimerIsReportedOnceAndOnlyEscapeActs) {
  // A form whose start-up fails until told otherwise.
  struct FailingForm : ProbeForm {
    using ProbeForm::ProbeForm;
    void FormCreate() override {
      ++creates;
      if (fail) throw platform::EInOutError(2, failure);
    }
    bool fail = true;
    std::string failure = sj("ファイルが見つかりません");
  };
  Harness<FailingForm> h;
  h.form.app_now = [&] { return h.backend.Elapsed(); };
  // Creation and first repaint both failed: one box, no default ticking.
  EXPECT_EQ(h.form.creates, 2);
  ASSERT_EQ(h.backend.Boxes().size(), 1u);
  EXPECT_EQ(h.backend.Boxes()[0].message, sj("ファイルが見つかりません") + ".");
  h.backend.DismissBox();
  h.backend.RepaintAll(10ms);  // e.g. the box uncovering the window
  h.Key(platform::kKeyEnter, 3000ms);
  EXPECT_EQ(h.backend.Boxes().size(), 1u);
  EXPECT_TRUE(h.form.ticks.empty());
  EXPECT_TRUE(h.form.keys.empty());  // Enter does nothing on a failed start-up
  // A different error is reported; a successful start-up ends the safe state.
  h.form.failure = sj("入力値が数値ではありません");
  h.backend.RepaintAll();
  h.Run(0ms);
  EXPECT_EQ(h.backend.Boxes().size(), 2u);
  h.backend.DismissBox();
  h.form.fail = false;
  h.backend.RepaintAll();
  h.Key(platform::kKeyEnter);
  EXPECT_EQ(h.form.keys, std::vector<Word>{platform::kKeyEnter});
  // Escape always reaches the form.
  h.form.fail = true;
  h.backend.RepaintAll();
  h.Run(0ms);
  h.backend.DismissBox();
  h.Key(platform::kKeyEscape);
  EXPECT_EQ(h.form.keys.back(), platform::kKeyEscape);
}

}  // namespace
