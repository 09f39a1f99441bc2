// The cases of the backend contract, each on a fresh backend whose window is shown.
#include "tests/contract/backend_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/text_renderer.h"

namespace contract {
namespace {

using platform::Backend;
using platform::Event;
using platform::EventKind;
using platform::Rect;
using platform::SteadyClock;
using platform::Surface;
using platform::TimePoint;
using platform::Word;
using namespace std::chrono_literals;

bool DisplayReport(const Event& e) { return e.kind == EventKind::Refresh || e.kind == EventKind::Shown; }

// The window's events (not the display's reports) until `span` has passed on the backend's clock.
std::vector<Event> WindowEvents(Backend& b, SteadyClock::duration span) {
  std::vector<Event> events;
  const TimePoint until = b.Time().Now() + span;
  while (auto e = b.WaitEvent(until)) {
    if (!DisplayReport(*e)) events.push_back(*e);
  }
  return events;
}

// The first event of `kind` within `span` on the backend's clock; the others before it go to `before`.
std::optional<Event> Await(Backend& b, EventKind kind, SteadyClock::duration span,
                           std::vector<Event>* before = nullptr) {
  const TimePoint until = b.Time().Now() + span;
  while (auto e = b.WaitEvent(until)) {
    if (e->kind == kind) return e;
    if (before && !DisplayReport(*e)) before->push_back(*e);
  }
  return std::nullopt;
}

std::vector<EventKind> Kinds(const std::vector<Event>& events) {
  std::vector<EventKind> kinds;
  for (const Event& e : events) kinds.push_back(e.kind);
  return kinds;
}

// A window shown, its first repaint taken and whatever came with the showing let settle.
void ShowSettled(Backend& b) {
  b.CreateWindow("contract");
  b.ShowWindow();
  WindowEvents(b, 300ms);
}

// A wait of the backend's is held to its WakeLateness "in ordinary running". On a machine shared
// with other work (other builds, Wine's server) a timed wait now and then comes several ms late, so
// a series of waits keeps the bound by its median (a timer coarser than the bound, or a wait that
// sleeps its own span rather than to the wake, puts most waits past it), and of kSeries series at
// least one must (a loaded moment passes; a backend that is late by its nature is late in all).
// No wait is ever early, and none takes kHeldUp.
constexpr int kWaits = 11;
constexpr int kSeries = 3;
constexpr auto kHeldUp = 250ms;

// Runs `wait` (which returns how late it came back) in series of kWaits until a series' median is
// within `bound`; fails when none of kSeries is.
void ExpectOrdinary(const std::function<SteadyClock::duration()>& wait, SteadyClock::duration bound,
                    const char* what) {
  std::string seen;
  for (int series = 0; series < kSeries; ++series) {
    std::vector<SteadyClock::duration> late;
    for (int i = 0; i < kWaits; ++i) late.push_back(wait());
    std::string all;
    for (auto d : late) all += " " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    std::sort(late.begin(), late.end());
    EXPECT_LE(late.back(), SteadyClock::duration(kHeldUp)) << what << " (us:" << all << ")";
    if (late[late.size() / 2] <= bound) return;
    seen += "\n  us:" + all;
  }
  ADD_FAILURE() << what << ": the median past " << std::chrono::duration<double, std::micro>(bound).count()
                << " us in every series" << seen;
}

// --- the cases ---

// ShowWindow: exactly one Repaint, of the whole screen, as the next window event.
void OneRepaintAfterShow(const System&, Backend& b) {
  b.CreateWindow("contract");
  b.ShowWindow();
  const auto events = WindowEvents(b, 500ms);
  ASSERT_EQ(Kinds(events), std::vector<EventKind>{EventKind::Repaint});
  const platform::TScreen screen = b.Screen();
  EXPECT_EQ(events[0].area, (Rect{0, 0, screen.Width, screen.Height}));
}

// A wake that has passed: a poll, no wait.
void PastWakeOnlyPolls(const System&, Backend& b) {
  ShowSettled(b);
  auto poll = [&b] {
    const TimePoint before = b.Time().Now();
    while (auto e = b.WaitEvent(before - 1s)) {
      if (!DisplayReport(*e)) ADD_FAILURE() << "a window event nobody caused: " << static_cast<int>(e->kind);
    }
    return b.Time().Now() - before;
  };
  ExpectOrdinary(poll, b.WakeLateness(), "a poll");
}

// A timed wait with nothing happening: never back before its wake, at most WakeLateness after it.
void WakeOnTime(const System&, Backend& b) {
  ShowSettled(b);
  EXPECT_LT(b.WakeLateness(), SteadyClock::duration(2ms));
  int i = 0;
  auto wait = [&b, &i] {
    const TimePoint wake = b.Time().Now() + std::chrono::milliseconds(2 + 3 * (i++ % kWaits));
    while (auto e = b.WaitEvent(wake)) {
      if (!DisplayReport(*e)) ADD_FAILURE() << "a window event nobody caused: " << static_cast<int>(e->kind);
    }
    const TimePoint woke = b.Time().Now();
    EXPECT_GE(woke, wake) << "woke before its time";
    return woke - wake;
  };
  ExpectOrdinary(wait, b.WakeLateness(), "a wake");
}

// Presents the whole of `surface` and waits for its report, if one follows.
void PresentAndSettle(Backend& b, const Surface& surface, Rect area) {
  if (b.Present(surface, area, std::nullopt) == platform::PresentReporting::Later) {
    ASSERT_TRUE(Await(b, EventKind::Shown, 2s)) << "no report of the present";
  }
  WindowEvents(b, 50ms);
}

// Exactly the area given to Present changes on the screen, as read from the screen.
void PresentChangesExactlyItsArea(const System& system, Backend& b) {
  ShowSettled(b);
  const platform::TScreen screen = b.Screen();
  const Rect whole{0, 0, screen.Width, screen.Height};
  const int w = screen.Width, h = screen.Height;
  struct Case {
    const char* what;
    Rect area;
  };
  const Case cases[] = {
      {"a block inside", {w / 4, h / 3, w / 4 + 97, h / 3 + 41}},
      {"one pixel at the top left", {0, 0, 1, 1}},
      {"a strip along the right and bottom edges", {w - 3, h / 2, w, h}},
      {"a full row", {0, h - 1, w, h}},
  };
  constexpr platform::TColor kBase = platform::RGB(20, 40, 60), kChanged = platform::RGB(250, 200, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresentAndSettle(b, Surface(w, h, kBase), whole);
    PresentAndSettle(b, Surface(w, h, kChanged), c.area);
    const Surface shown = system.read_screen(b);
    ASSERT_EQ(shown.width, w);
    ASSERT_EQ(shown.height, h);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= c.area.Left && x < c.area.Right && y >= c.area.Top && y < c.area.Bottom;
        if (shown.At(x, y) == (inside ? kChanged : kBase)) continue;
        if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels not as presented, the first at " << first;
  }
}

// A present's report: on the backend's clock, not before the present, not after it arrived.
void ReportOnTheBackendsClock(const System&, Backend& b) {
  ShowSettled(b);
  const platform::TScreen screen = b.Screen();
  int reported = 0;
  for (int i = 0; i < 5; ++i) {
    const Surface surface(screen.Width, screen.Height, platform::RGB(10 * i, 0, 0));
    const TimePoint before = b.Time().Now();
    if (b.Present(surface, Rect{0, 0, screen.Width, screen.Height}, std::nullopt) ==
        platform::PresentReporting::Never) {
      continue;  // at once: the present counts as shown when it returned
    }
    const auto shown = Await(b, EventKind::Shown, 2s);
    ASSERT_TRUE(shown) << "Present said a report would follow";
    const TimePoint arrived = b.Time().Now();
    const TimePoint at = shown->shown.refresh ? shown->shown.refresh->time : shown->shown.given_up;
    EXPECT_GE(at, before) << "reported shown before it was presented";
    EXPECT_LE(at, arrived) << "reported shown after its report arrived";
    ++reported;
  }
  if (reported == 0) GTEST_SKIP() << "this backend presents at once: no report to check";
}

// Where the OK button of the box with these texts is on the screen, as the box is laid out.
std::pair<int, int> OkButtonCentre(const Backend& b, const std::string& caption, const std::string& message) {
  platform::TextRenderer text;
  return platform::LayOutMessageBox(text, b.Screen(), caption, message).OkCentreOnScreen();
}

// One dismissal as the user gives it: a key of the table, or (none) a click on OK.
void Dismiss(const System& system, Backend& b, std::optional<Word> key, const std::string& message) {
  if (key) {
    system.press_key(b, *key);
  } else {
    const auto [x, y] = OkButtonCentre(b, "contract", message);
    system.click(b, x, y);
  }
}

// While a box is up no key reaches the window; the platform's keys and click dismiss it; boxes
// come up one at a time; afterwards the keys are the window's again.
void BoxTakesTheKeys(const System& system, Backend& b) {
  if (!system.press_key) GTEST_SKIP() << system.no_input;
  ShowSettled(b);
  struct Case {
    const char* what;
    std::optional<Word> key;  // none: a click on OK
  };
  std::vector<Case> cases = {{"Enter", platform::kKeyEnter}};
  if (!system.system_box) {
    cases.push_back({"Space", platform::kKeySpace});
    cases.push_back({"Escape", platform::kKeyEscape});
    if (system.click) cases.push_back({"a click on OK", std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.ShowMessageBox("contract", "first box");
    b.ShowMessageBox("contract", "second box");  // waits for the first
    WindowEvents(b, 300ms);
    for (const char* message : {"first box", "second box"}) {
      SCOPED_TRACE(message);
      system.press_key(b, 'A');
      EXPECT_EQ(Kinds(WindowEvents(b, 300ms)), std::vector<EventKind>{}) << "a key reached the window, or 'A' dismissed the box";
      Dismiss(system, b, c.key, message);
      std::vector<Event> before;
      EXPECT_TRUE(Await(b, EventKind::BoxDismissed, 3s, &before)) << "the box was not dismissed";
      EXPECT_EQ(Kinds(before), std::vector<EventKind>{});
      // The box's going may uncover the window: repaints are the window's, keys are not.
      std::vector<Event> after = WindowEvents(b, 300ms);
      std::erase_if(after, [](const Event& e) { return e.kind == EventKind::Repaint; });
      EXPECT_EQ(Kinds(after), std::vector<EventKind>{}) << "the dismissing key reached the window";
    }
    system.press_key(b, 'A');
    std::vector<Event> before;
    const auto key = Await(b, EventKind::Key, 3s, &before);
    ASSERT_TRUE(key) << "no key reached the window after the boxes";
    EXPECT_EQ(key->key, 'A');
  }
}

// The keys' codes are the key table's, whatever the system calls them.
void KeysCodedByTheTable(const System& system, Backend& b) {
  if (!system.press_key) GTEST_SKIP() << system.no_input;
  ShowSettled(b);
  const Word keys[] = {platform::kKeyEnter,  platform::kKeyEscape, platform::kKeySpace, 'A',
                       'Z',                  '0',                  '9',                 platform::kKeyF1,
                       platform::kKeyF1 + 11, platform::kKeyLeft,  platform::kKeyUp,    platform::kKeyRight,
                       platform::kKeyDown,   platform::kKeyBackspace, platform::kKeyTab, platform::kKeyHome,
                       platform::kKeyPageDown, platform::kKeyDelete};
  for (Word code : keys) {
    SCOPED_TRACE(std::string(platform::KeyNameOf(code)));
    const TimePoint pressed = b.Time().Now();
    system.press_key(b, code);
    std::vector<Event> before;
    const auto key = Await(b, EventKind::Key, 3s, &before);
    ASSERT_TRUE(key) << "the key did not arrive";
    EXPECT_EQ(key->key, code);
    if (key->at) {
      // The window system's stamp, on the backend's clock: not after the key arrived. (Its stamp
      // may be coarser than the clock: 1 ms on X11.)
      EXPECT_LE(*key->at, b.Time().Now());
      EXPECT_GE(*key->at, pressed - 2ms);
    }
    WindowEvents(b, 50ms);
  }
}

struct ContractCase {
  const char* name;
  void (*run)(const System&, Backend&);
};

constexpr ContractCase kCases[] = {
    {"OneRepaintOfTheWholeScreenAfterShowWindow", OneRepaintAfterShow},
    {"AWakeThatHasPassedOnlyPolls", PastWakeOnlyPolls},
    {"NoWakeEarlierThanAskedNorLaterThanWakeLateness", WakeOnTime},
    {"PresentChangesExactlyItsAreaOnTheScreen", PresentChangesExactlyItsArea},
    {"APresentsReportIsOnTheBackendsClockAndNotBeforeIt", ReportOnTheBackendsClock},
    {"NoKeyReachesTheWindowWhileABoxIsUpAndThePlatformsInputDismissesIt", BoxTakesTheKeys},
    {"KeyCodesComeFromTheKeyTable", KeysCodedByTheTable},
};

class ContractTest : public testing::Test {
 public:
  ContractTest(System system, const ContractCase* c) : system_(std::move(system)), case_(c) {}
  void TestBody() override {
    std::unique_ptr<Backend> backend = system_.make();
    ASSERT_TRUE(backend);
    case_->run(system_, *backend);
  }

 private:
  System system_;
  const ContractCase* case_;
};

}  // namespace

void RegisterContract(const System& system) {
  const std::string suite = "BackendContract_" + system.name;
  for (const ContractCase& c : kCases) {
    testing::RegisterTest(suite.c_str(), c.name, nullptr, nullptr, __FILE__, __LINE__,
                          [system, &c]() -> testing::Test* { return new ContractTest(system, &c); });
  }
}

}  // namespace contract
