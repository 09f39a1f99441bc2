// Long sorbek runs on the virtual clock: 10,000 steps each drawn as expected and at its time with
// memory flat, and many repaints in the middle of runs, each returning cleanly to the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "sorbek/sorbeka.h"
#include "tests/support/harness.h"
#include "tests/support/system.h"
#include "tests/support/working_folder.h"

namespace {

using namespace testing_support;
using platform::kKeyEscape;
using platform::kKeyEnter;

// A private folder holding sorbekdata.txt, the current directory until the test ends.
class SoakFolder : public WorkingFolder {
 public:
  explicit SoakFolder(const std::string& data) { Write("sorbekdata.txt", data); }
};

const std::vector<std::string> kItems = {"電車", "時計", "手紙", "野菜", "音楽", "林檎", "机", "窓", "山"};
constexpr int kInterval = 20;  // ms

// Nine items and a sequence of `trials` codes cycling through 0 … 9 (0 shows the question mark).
std::string SoakData(int trials) {
  std::string text = "heading\n9\nitems\n";
  for (const std::string& item : kItems) text += sj(item) + "\n";
  text += "interval\n" + std::to_string(kInterval) + "\norder\n";
  for (int i = 0; i < trials; ++i) text += static_cast<char>('0' + (i + 1) % 10);
  return text + "\n";
}

// AddressSanitizer holds freed memory back in its quarantine, so resident memory is no measure of
// growth there (LeakSanitizer and the valgrind runs see to leaks instead).
// (GCC says so with __SANITIZE_ADDRESS__, Clang with __has_feature.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STIMULUS_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(STIMULUS_TEST_UNDER_ASAN)
constexpr bool kResidentMemoryMeaningful = false;
#else
constexpr bool kResidentMemoryMeaningful = true;
#endif

// Counts the texts drawn and checks each against the step the virtual clock says it belongs to.
class StepChecker {
 public:
  StepChecker(platform::HeadlessBackend& backend, std::string codes) : backend_(backend), codes_(std::move(codes)) {}

  void Start() { started_ = backend_.Elapsed(); }
  void OnDraw(const platform::DrawOp& op) {
    if (op.kind != platform::DrawOp::Kind::Text) return;
    ++texts;
    const long step = (backend_.Elapsed() - started_).count() / kInterval;  // the tick that drew it
    if (step < 1 || step > trials() * 3 + 2 || (backend_.Elapsed() - started_).count() % kInterval != 0) {
      ++wrong;
      return;
    }
    if (op.Text != Expected(step, op.Y1)) ++wrong;
  }

  long texts = 0;
  long wrong = 0;

 private:
  long trials() const { return static_cast<long>(codes_.size()); }
  std::string Expected(long step, int y) const {
    if (step == trials() * 3 + 2) return y == end1_y_ ? sj("　　実験が終了しました") : sj("実験者の指示をお待ち下さい");
    switch ((step - 1) % 3) {
      case 0: return sj("　　　　　");
      case 1: return sj("　　＋　　");
      default: {
        const int code = codes_[static_cast<std::size_t>((step - 1) / 3)] - '0';
        return code == 0 ? sj("　　？　　") : sj(kItems[static_cast<std::size_t>(code - 1)]);
      }
    }
  }

  platform::HeadlessBackend& backend_;
  std::string codes_;
  Ms started_{0};
  int end1_y_ = sorbek::Sadjust(320, 350);
};

TEST(SorbekSoak, TenThousandStepsDrawnAsExpectedWithMemoryFlat) {
  constexpr int kTrials = 3333;  // 3 × 3333 + 2 = 10,001 steps
  const std::string data = SoakData(kTrials);
  SoakFolder folder(data);
  Harness<sorbek::TForm1> t({320, 240, 96}, "sorbek");
  StepChecker checker(t.backend, t.form.vars.sequence);
  t.backend.OnDraw = [&checker](const platform::DrawOp& op) { checker.OnDraw(op); };
  t.backend.KeepOps(false);

  t.backend.PressKey(kKeyEnter);
  checker.Start();
  t.Run(Ms(kInterval * 1000));  // warm-up: the first thousand steps
  const long long warm = ResidentBytes();
  t.Run(Ms(kInterval * (3 * kTrials + 2 - 1000)));
  const long long end = ResidentBytes();

  EXPECT_EQ(checker.texts, 3 * kTrials + 1 + 2);
  EXPECT_EQ(checker.wrong, 0);
  EXPECT_FALSE(t.form.Timer1.Enabled());  // the end screen: no more ticks
  t.Run(Ms(kInterval * 100));
  EXPECT_EQ(checker.texts, 3 * kTrials + 3);
  EXPECT_TRUE(t.backend.Boxes().empty());
  if (kResidentMemoryMeaningful) {
    EXPECT_LT(end - warm, 4LL << 20) << "resident memory grew by " << (end - warm) << " bytes over 9,000 steps";
  }
  EXPECT_EQ(t.Key(kKeyEscape), 0);
}

// A repaint in mid-run, again and again at different steps: each goes back to the start screen
// with the counters reset and the timer off, and the next Enter starts a fresh run from trial 1.
TEST(SorbekSoak, RepaintsInMidRunAlwaysReturnToTheStart) {
  SoakFolder folder(SoakData(50));
  Harness<sorbek::TForm1> t({320, 240, 96}, "sorbek");
  const long long warm = ResidentBytes();
  for (int round = 0; round < 300; ++round) {
    const int steps = 1 + (round * 37) % 150;
    t.backend.Ops().clear();
    t.Key(kKeyEnter, Ms(kInterval * steps + kInterval / 2));
    ASSERT_EQ(t.form.vars.cycle.tick_count, static_cast<std::uint64_t>(std::min(steps, 3 * 50 + 2))) << round;
    t.backend.RepaintAll();
    t.Run(0ms);
    ASSERT_EQ(t.form.vars.cycle.tick_count, 0u) << round;
    ASSERT_FALSE(t.form.Timer1.Enabled()) << round;
    auto texts = t.TextsSince(0);
    ASSERT_FALSE(texts.empty());
    ASSERT_EQ(texts.back().op.Text, sj("Enterキーを押すと実験が始まります")) << round;
    t.Run(Ms(kInterval * 10));  // nothing ticks on the start screen
    ASSERT_EQ(t.TextsSince(0).size(), texts.size()) << round;
  }
  if (kResidentMemoryMeaningful) {
    EXPECT_LT(ResidentBytes() - warm, 4LL << 20);
  }
  EXPECT_TRUE(t.backend.Boxes().empty());
  EXPECT_EQ(t.Key(kKeyEscape), 0);
}

}  // namespace
