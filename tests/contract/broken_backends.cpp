// What the contract catches: the headless backend on its virtual display of 59.94 Hz, wrapped so as
// to break one thing each, runs the whole table of cases; each broken backend must fail exactly the
// cases that hold a backend to what it breaks, and pass or skip the others. The wrapper breaking
// nothing passes them all (the wrapping itself breaks nothing).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "tests/contract/backend_contract.h"

namespace {

using platform::Event;
using platform::EventKind;
using platform::HeadlessBackend;
using platform::PresentReporting;
using platform::Rect;
using platform::Surface;
using platform::TimePoint;
using namespace std::chrono_literals;

// The headless backend on its refresh, behind the interface; each broken one changes a part.
class Wrapped : public platform::Backend {
 public:
  Wrapped() : inner_(platform::TScreen{640, 480, 96}) { inner_.SetRefresh(platform::FrameDuration(16'683'333)); }
  HeadlessBackend& Inner() { return inner_; }

  platform::TScreen Screen() const override { return inner_.Screen(); }
  const platform::Clock& Time() const override { return inner_.Time(); }
  platform::SteadyClock::duration WakeLateness() const override { return inner_.WakeLateness(); }
  void OpenWindow(const std::string& caption) override { inner_.OpenWindow(caption); }
  void ShowWindow() override { inner_.ShowWindow(); }
  platform::SteadyClock::duration DrawBudget() const override { return inner_.DrawBudget(); }
  int DrawAheadRefreshes() const override { return inner_.DrawAheadRefreshes(); }
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    inner_.ShowMessageBox(caption, message);
  }
  std::optional<Event> WaitEvent(std::optional<TimePoint> wake) override {
    while (true) {
      if (!held_.empty()) {
        const Event e = held_.front();
        held_.pop_front();
        return e;
      }
      auto e = inner_.WaitEvent(wake);
      if (!e || Pass(*e)) return e;
    }
  }
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    return inner_.Present(surface, area, refresh);
  }

 protected:
  // Whether the inner backend's event `e` (changed as the wrapper likes) goes on to the caller.
  virtual bool Pass(Event&) { return true; }
  // Events that go out before the inner backend is asked again.
  std::deque<Event> held_;
  HeadlessBackend inner_;
};

// Presents a refresh after the one it is given, and reports no refresh.
class LateWithoutRefresh final : public Wrapped {
 public:
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    return inner_.Present(surface, area, refresh ? std::optional(*refresh + 1) : std::nullopt);
  }

 private:
  bool Pass(Event& e) override { return e.kind != EventKind::Refresh; }
};

// Blocks 30 ms in Present: the events of that time come after it.
class BlocksInPresent final : public Wrapped {
 public:
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    const PresentReporting reporting = inner_.Present(surface, area, refresh);
    const TimePoint until = inner_.Time().Now() + 30ms;
    while (auto e = inner_.WaitEvent(until)) held_.push_back(*e);
    return reporting;
  }
};

// Waits in Present until the refresh it was given (a present that waits for the frame that takes
// it): the events of that time come after it.
class WaitsForItsRefresh final : public Wrapped {
 public:
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    const PresentReporting reporting = inner_.Present(surface, area, refresh);
    if (refresh) {
      const TimePoint until = inner_.RefreshTime(*refresh);
      while (auto e = inner_.WaitEvent(until)) held_.push_back(*e);
    }
    return reporting;
  }
};

// Waits in Present until the refresh before the one it was given (holds a present handed over
// early by blocking): a present for the first refresh it can reach returns at once, one of a burst
// for the refreshes after it does not.
class WaitsForTheRefreshBefore final : public Wrapped {
 public:
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    if (refresh && *refresh > 0) {
      const TimePoint until = inner_.RefreshTime(*refresh - 1);
      while (auto e = inner_.WaitEvent(until)) held_.push_back(*e);
    }
    return inner_.Present(surface, area, refresh);
  }
};

// Reports each present at the time it was handed over, with the right count.
class ReportsAtTheSubmit final : public Wrapped {
 public:
  PresentReporting Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) override {
    const PresentReporting reporting = inner_.Present(surface, area, refresh);
    if (reporting == PresentReporting::Later) submitted_.push_back(inner_.Time().Now());
    return reporting;
  }

 private:
  bool Pass(Event& e) override {
    if (e.kind == EventKind::Shown && !submitted_.empty()) {
      e.shown.refresh->time = submitted_.front();
      submitted_.pop_front();
    }
    return true;
  }
  std::deque<TimePoint> submitted_;
};

// Reports each present on the refresh before the one that showed it, with that refresh's time.
class ReportsTheRefreshBefore final : public Wrapped {
  bool Pass(Event& e) override {
    if (e.kind == EventKind::Shown && e.shown.refresh && e.shown.refresh->count > 0) {
      const std::uint64_t before = e.shown.refresh->count - 1;
      e.shown.refresh = platform::Frame{before, inner_.RefreshTime(before)};
    }
    return true;
  }
};

// Drops the report of every third present.
class DropsAShown final : public Wrapped {
  bool Pass(Event& e) override { return e.kind != EventKind::Shown || ++shown_ % 3 != 0; }
  int shown_ = 0;
};

// Reports every third present twice.
class DoublesAShown final : public Wrapped {
  bool Pass(Event& e) override {
    if (e.kind == EventKind::Shown && ++shown_ % 3 == 0) held_.push_back(e);
    return true;
  }
  int shown_ = 0;
};

contract::System Around(std::function<std::unique_ptr<Wrapped>()> make) {
  contract::System system;
  system.name = "Broken";
  system.make = [make]() -> std::unique_ptr<platform::Backend> { return make(); };
  system.read_screen = [](platform::Backend& b) { return static_cast<Wrapped&>(b).Inner().Screenshot(); };
  system.press_key = [](platform::Backend& b, platform::Word code) { static_cast<Wrapped&>(b).Inner().PressKey(code); };
  system.click = [](platform::Backend& b, int x, int y) { static_cast<Wrapped&>(b).Inner().Click(x, y); };
  return system;
}

struct Broken {
  const char* name;
  std::function<std::unique_ptr<Wrapped>()> make;
  std::set<std::string> fails;  // the cases it must fail; it passes or skips the others
};

const char* const kPrompt = "PresentReturnsWithoutWaitingForTheDisplay";
const char* const kRefreshes = "RefreshEventsComeWithRisingCountsAndTimesOnTheBackendsClock";
const char* const kOnItsRefresh = "APresentIsShownOnTheRefreshItWasGivenNeverBefore";
const char* const kOneShown = "ExactlyOneShownPerReportedPresentInTheirOrder";
const char* const kAtItsRefresh = "AShownReportCarriesTheTimeOfItsRefresh";
// The older cases that wait for each present's report fail too where one never comes.
const char* const kArea = "PresentChangesExactlyItsAreaOnTheScreen";
const char* const kReportClock = "APresentsReportIsOnTheBackendsClockAndNotBeforeIt";

template <class T>
std::function<std::unique_ptr<Wrapped>()> Make() {
  return [] { return std::make_unique<T>(); };
}

const Broken kBroken[] = {
    {"BreaksNothing", Make<Wrapped>(), {}},
    {"LateWithoutRefresh", Make<LateWithoutRefresh>(), {kRefreshes, kOnItsRefresh}},
    {"BlocksInPresent", Make<BlocksInPresent>(), {kPrompt}},
    {"WaitsForItsRefresh", Make<WaitsForItsRefresh>(), {kPrompt}},
    {"WaitsForTheRefreshBefore", Make<WaitsForTheRefreshBefore>(), {kPrompt}},
    {"ReportsAtTheSubmit", Make<ReportsAtTheSubmit>(), {kAtItsRefresh}},
    // The refresh before the present's own came before the present was handed over.
    {"ReportsTheRefreshBefore", Make<ReportsTheRefreshBefore>(), {kOnItsRefresh, kAtItsRefresh}},
    {"DropsAShown", Make<DropsAShown>(), {kOneShown, kArea, kReportClock}},
    {"DoublesAShown", Make<DoublesAShown>(), {kOneShown}},
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.name; }

class BrokenBackend : public testing::TestWithParam<Broken> {};

TEST_P(BrokenBackend, FailsExactlyTheCasesThatHoldItToWhatItBreaks) {
  const Broken& broken = GetParam();
  const contract::System system = Around(broken.make);
  std::set<std::string> failed;
  for (const contract::Case& c : contract::Cases()) {
    testing::TestPartResultArray results;
    {
      testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                         &results);
      std::unique_ptr<platform::Backend> backend = system.make();
      c.run(system, *backend);
    }
    std::string first;
    for (int i = 0; i < results.size(); ++i) {
      if (!results.GetTestPartResult(i).failed()) continue;
      if (first.empty()) first = results.GetTestPartResult(i).message();
    }
    if (!first.empty()) {
      failed.insert(c.name);
      // What caught it, for the log: the first failure, on one line.
      std::string line = first.substr(0, 240);
      std::replace(line.begin(), line.end(), '\n', ' ');
      std::printf("  %s fails %s: %s\n", broken.name, c.name, line.c_str());
    }
    const bool expected = broken.fails.count(c.name) != 0;
    EXPECT_EQ(!first.empty(), expected) << c.name << (expected ? ": passed, where it must fail" : ": failed:\n") << first;
  }
  EXPECT_EQ(failed, broken.fails);
}

INSTANTIATE_TEST_SUITE_P(TheContract, BrokenBackend, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

}  // namespace
