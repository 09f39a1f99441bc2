// The three-phase cycle with sequences of any length and with a code that is not a number.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "sequence/three_phase.h"
#include "shell/stimulus_window.h"
#include "tests/support/harness.h"

namespace {

using namespace testing_support;
using platform::kKeyEscape;
using platform::kKeyEnter;

// Drives the shared cycle in sequence/ through a small form whose digit string stands in for trial
// data, and checks what was drawn and at which virtual time. The form's key and timer handlers
// only forward to the shared functions, with the counters, codes and parameters the form owns.
// Each test sets the codes, repaints so that FormCreate runs again, then presses Enter and reads
// the texts drawn since that moment.
const std::string kBlank = "[ ]", kCross = "[+]";

// A minimal program on the shared cycle: items are the code's digit in brackets.
class CycleForm : public platform::TForm {
 public:
  explicit CycleForm(platform::Application& app) : TForm(app) {
    params.blank_text = kBlank;
    params.fixation_text = kCross;
    // Returns a reference into this form's items and captures this, so the form must stay in place
    // and items must not change during a run; at() throws for a code outside 0 to 9.
    params.item_text = [this](int code) -> const std::string& { return items.at(static_cast<std::size_t>(code)); };
    params.text_x = 10, params.text_y = 20, params.end_font_size = 20;
    params.end1_x = 1, params.end1_y = 2, params.end2_x = 3, params.end2_y = 4;
    for (int i = 0; i <= 9; ++i) items.push_back("<" + std::to_string(i) + ">");
  }
  void FormCreate() override {
    shell::ScreenCover(*this);
    Canvas.Brush.Color = platform::clBlack;
    shell::ClearFromPlace(*this);
    // The length is taken here, so codes changed later count only after FormCreate has run again.
    cycle = sequence::Counters{0, 0, codes.size()};
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10);
  }
  void OnKeyDown(platform::Word& Key, platform::TShiftState) override { sequence::OnKeyDown(*this, cycle, Key); }
  void Timer1Timer() override { sequence::Timer1Timer(*this, cycle, codes, params); }

  std::string codes;
  std::vector<std::string> items;
  sequence::Parameters params;
  sequence::Counters cycle;
};

TEST(ThreePhaseCycle, AnyLengthRunsOnceThroughAndEndsOnTick3nPlus2) {
  // 3 * 85 = 255 and 3 * 86 = 258, so these lengths fall on both sides of 255 for steps as well as
  // for trials.
  for (std::size_t n : {0u, 1u, 84u, 85u, 86u, 255u, 256u, 300u, 600u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Harness<CycleForm> h({160, 120, 96});
    // Gives 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and repeats, so neighbouring trials always differ and a
    // shifted item is noticed.
    for (std::size_t i = 0; i < n; ++i) h.form.codes += static_cast<char>('0' + (i * 7) % 10);
    h.backend.RepaintAll();  // start-up again with the codes in place
    h.Run(0ms);
    std::size_t from = h.backend.Ops().size();
    Ms enter = h.Now();
    // The end lines are due at tick 3n + 2; the eight spare intervals would expose any further
    // drawing.
    h.Key(kKeyEnter, Ms(10 * (3 * n + 10)));

    auto texts = h.TextsSince(from);
    ASSERT_EQ(texts.size(), 3 * n + 1 + 2);  // trials, closing blank, two end lines
    for (std::size_t k = 0; k < n; ++k) {
      const std::string item = "<" + std::string(1, h.form.codes[k]) + ">";
      ASSERT_EQ(texts[3 * k].op.Text, kBlank) << k;
      ASSERT_EQ(texts[3 * k + 1].op.Text, kCross) << k;
      ASSERT_EQ(texts[3 * k + 2].op.Text, item) << k;
      // With n = 1 the blank comes at 10 ms, the cross at 20, the item at 30, the closing blank at
      // 40 and the end lines at 50.
      ASSERT_EQ(texts[3 * k + 2].at - enter, Ms(10 * (3 * k + 3))) << k;
    }
    EXPECT_EQ(texts[3 * n].op.Text, kBlank);
    EXPECT_EQ(texts[3 * n].at - enter, Ms(10 * (3 * n + 1)));
    EXPECT_EQ(texts[3 * n + 1].op.Text, shell::kEndLine1);
    EXPECT_EQ(texts[3 * n + 1].at - enter, Ms(10 * (3 * n + 2)));
    EXPECT_EQ(texts[3 * n + 2].op.Text, shell::kEndLine2);
    EXPECT_FALSE(h.form.Timer1.Enabled());
  }
}

TEST(ThreePhaseCycle, ACodeThatIsNotANumberHaltsTheRun) {
  Harness<CycleForm> h({1024, 768, 96}, "cycle");
  h.form.codes = "1x2";
  h.backend.RepaintAll();
  h.Run(0ms);
  std::size_t from = h.backend.Ops().size();
  h.Key(kKeyEnter, 1000ms);
  ASSERT_EQ(h.backend.Boxes().size(), 1u);
  EXPECT_EQ(h.backend.Boxes()[0].message, "'x' " + sj("は整数ではありません") + ".");
  EXPECT_EQ(h.backend.Boxes()[0].caption, "cycle");
  // Trial 1's three steps, then nothing: the failing tick draws nothing and the timer stays off.
  EXPECT_EQ(h.TextsSince(from).size(), 3u);
  h.ExpectFailingStepDrewNothing("<1>");
  EXPECT_FALSE(h.form.Timer1.Enabled());
  h.backend.DismissBox();
  // Enter after the box is dismissed must not resume or restart the cycle, so the count stays at
  // three.
  h.Key(kKeyEnter, 1000ms);
  EXPECT_EQ(h.TextsSince(from).size(), 3u);
  EXPECT_EQ(h.Key(kKeyEscape), 0);
}

}  // namespace
