// The cases of the backend contract, each on a fresh backend whose window is shown.
#include "tests/contract/backend_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_plan.h"
#include "platform/frame_schedule.h"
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
  b.OpenWindow("contract");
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
  b.OpenWindow("contract");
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
  constexpr platform::TColor kBase = platform::RgbColor(20, 40, 60), kChanged = platform::RgbColor(250, 200, 10);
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
    const Surface surface(screen.Width, screen.Height, platform::RgbColor(10 * i, 0, 0));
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

// --- presenting on the display's refresh ---
//
// The rows below watch a run of presents made as the application makes them: each given a refresh
// its budget (DrawBudget(), and DrawAheadRefreshes() refreshes) and a lead away, handed over then,
// and its report waited for before the next. The refreshes are placed by the backend's Refresh
// events, or, where none come, by the Shown reports.

constexpr int kPaced = 12;
// How long a present's report may take to come after its refresh.
constexpr auto kReportWait = 250ms;
// A present returns within this of being handed over, whatever refresh it was given.
constexpr auto kPresentReturns = 5ms;

const char* const kPresentsAtOnce =
    "this backend presents at once (Present says no report follows): no refresh to present on";
const char* const kUnplaced =
    "Present says its report follows, but neither Refresh events nor the reports place the refreshes";

// A display report and when it arrived, on the backend's clock.
struct Arrived {
  Event event;
  TimePoint at;
};

struct Presented {
  int group = 0;  // presents made together (a burst) share one; their reports are counted together
  std::optional<std::uint64_t> target;  // the refresh it was given
  TimePoint due;                        // when that refresh comes, as the reports place it
  TimePoint called, returned;
  bool reported = false;  // Present said a Shown follows
  bool in_time = false;   // handed over its budget or more before its refresh
  bool paced = false;     // made alone, its report waited for before the next
  std::vector<Arrived> shown;  // the Shown events that came after it and before the next present
};

std::string Ms(SteadyClock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

class Presenter {
 public:
  enum class Path { AtOnce, OnRefresh, Unplaced };

  explicit Presenter(Backend& b) : b_(b) {
    const platform::TScreen screen = b.Screen();
    area_ = Rect{0, 0, screen.Width / 2, screen.Height / 2};
    // Kept for the whole run: a backend may hold a surface until its present goes out.
    for (int i = 0; i < 4; ++i) surfaces_.emplace_back(screen.Width, screen.Height, platform::RgbColor(60 * i, 90, 200 - 40 * i));
  }

  // Shows the window, takes what the showing brings, and presents once as soon as it can. On the
  // refresh path, waits for its report, and presents so again until the refreshes are placed.
  Path Start() {
    b_.OpenWindow("contract");
    b_.ShowWindow();
    Take(b_.Time().Now() + 300ms);
    Present(std::nullopt, ++group_);
    if (!presents_.back().reported) return Path::AtOnce;
    for (int i = 0; i < 6; ++i) {
      Take(b_.Time().Now() + 1s, [this] { return !presents_.back().shown.empty(); });
      if (Placed()) break;
      Take(b_.Time().Now() + 30ms);
      Present(std::nullopt, ++group_);
    }
    return Placed() ? Path::OnRefresh : Path::Unplaced;
  }

  // One present on the first refresh it can be handed over for in time; then its report.
  const Presented& Paced() {
    const std::uint64_t target = Plan(1);
    const TimePoint due = Due(target);
    Take(due - Ahead());
    Present(target, ++group_);
    Presented& p = presents_.back();
    p.due = due;
    p.in_time = p.called <= due - Budget();
    p.paced = true;
    AwaitReports(1, due);
    return p;
  }

  // `n` presents handed over one after the other, for n refreshes in a row; then their reports.
  void Burst(int n) {
    const std::uint64_t first = Plan(1);
    Take(Due(first) - Ahead());
    ++group_;
    for (int i = 0; i < n; ++i) {
      Present(first + i, group_);
      presents_.back().due = Due(first + i);
    }
    AwaitReports(n, Due(first + n - 1));
  }

  // A whole run: paced presents, a burst, then what comes after.
  void Run() {
    for (int i = 0; i < kPaced; ++i) Paced();
    Burst(3);
    Take(b_.Time().Now() + 100ms);
  }

  // On the path that presents at once: `n` presents 20 ms apart, as soon as each can.
  void RunAtOnce(int n) {
    for (int i = 0; i < n; ++i) {
      Present(std::nullopt, ++group_);
      Take(b_.Time().Now() + 20ms);
    }
    Take(b_.Time().Now() + 100ms);
  }

  // A present as soon as it can, then 20 ms of events: how long Present took, past kPresentReturns.
  SteadyClock::duration AtOnceLateness() {
    Present(std::nullopt, ++group_);
    const Presented& p = presents_.back();
    Take(b_.Time().Now() + 20ms);
    return std::max(SteadyClock::duration::zero(), p.returned - (p.called + kPresentReturns));
  }

  // When refresh `count` comes (or came), as the reports place it: on the line through them once
  // there are enough, else from the last one.
  TimePoint Due(std::uint64_t count) const {
    if (const auto grid = grid_.Grid()) return platform::TimeOfFrame(grid->reference, grid->period, count);
    return platform::TimeOfFrame(*grid_.Last(), *grid_.Period(), count);
  }
  SteadyClock::duration Period() const { return std::chrono::duration_cast<SteadyClock::duration>(*grid_.Period()); }
  // The backend's draw budget with the refreshes it draws ahead, as the application's plan counts it.
  SteadyClock::duration Budget() const { return b_.DrawBudget() + b_.DrawAheadRefreshes() * Period(); }
  // How far before its refresh a present is handed over: that budget and the application's lead
  // (FramePlan: a display may count a refresh as current up to half a refresh before its time), at
  // least enough for a wake as late as WakeLateness, twice.
  SteadyClock::duration Ahead() const {
    const auto lead = std::chrono::duration_cast<SteadyClock::duration>(platform::FramePlan::kLeadRefreshes * Period());
    return Budget() + std::max<SteadyClock::duration>(lead, 2 * b_.WakeLateness() + 1ms);
  }
  // The time of the Refresh event of `count`, if one came.
  std::optional<TimePoint> RefreshTime(std::uint64_t count) const {
    for (const Arrived& r : refreshes_) {
      if (r.event.refresh.count == count) return r.event.refresh.time;
    }
    return std::nullopt;
  }

  // Each present with the report taken for it: a group's reports in the order of its presents
  // (one too many or too few is the count's business, not the pairs').
  std::vector<std::pair<const Presented*, const Arrived*>> Pairs() const {
    std::vector<std::pair<const Presented*, const Arrived*>> pairs;
    for (std::size_t i = 0; i < presents_.size();) {
      std::vector<const Arrived*> shown;
      std::size_t end = i;
      for (; end < presents_.size() && presents_[end].group == presents_[i].group; ++end) {
        for (const Arrived& s : presents_[end].shown) shown.push_back(&s);
      }
      for (std::size_t k = i; k < end && k - i < shown.size(); ++k) pairs.emplace_back(&presents_[k], shown[k - i]);
      i = end;
    }
    return pairs;
  }
  const std::vector<Arrived>& Refreshes() const { return refreshes_; }
  const std::vector<Presented>& Presents() const { return presents_; }
  TimePoint Began() const { return began_; }

 private:
  bool Placed() const { return grid_.Last() && grid_.Period(); }

  // The first refresh that a present handed over Ahead() of it can still reach, `margin` ms from now.
  std::uint64_t Plan(int margin) {
    const TimePoint from = b_.Time().Now() + std::chrono::milliseconds(margin) + Ahead();
    std::uint64_t count = grid_.Last()->count;
    while (Due(count) < from) ++count;
    return count;
  }

  void Present(std::optional<std::uint64_t> target, int group) {
    Presented p;
    p.group = group;
    p.target = target;
    const Surface& surface = surfaces_[next_surface_++ % surfaces_.size()];
    p.called = b_.Time().Now();
    p.reported = b_.Present(surface, area_, target) == platform::PresentReporting::Later;
    p.returned = b_.Time().Now();
    presents_.push_back(std::move(p));
  }

  // Takes events until the group's `n` reports came and half a refresh passed since `due`, or
  // kReportWait after it.
  void AwaitReports(int n, TimePoint due) {
    const int group = group_;
    Take(due + kReportWait, [this, n, group, due] {
      int shown = 0;
      for (const Presented& p : presents_) {
        if (p.group == group) shown += static_cast<int>(p.shown.size());
      }
      return shown >= n && b_.Time().Now() >= due + Period() / 2;
    });
  }

  // Takes the backend's events until `until` (or `done`), keeping the display's reports.
  void Take(TimePoint until, const std::function<bool()>& done = {}) {
    while (b_.Time().Now() < until) {
      const auto e = b_.WaitEvent(until);
      if (!e) continue;
      const Arrived arrived{*e, b_.Time().Now()};
      if (e->kind == EventKind::Refresh) {
        refreshes_.push_back(arrived);
        grid_.Add(e->refresh);
      } else if (e->kind == EventKind::Shown) {
        if (presents_.empty()) {
          ADD_FAILURE() << "a Shown event before any present";
        } else {
          presents_.back().shown.push_back(arrived);
        }
        // Where no Refresh event comes, the reports place the refreshes.
        if (refreshes_.empty() && e->shown.refresh) grid_.Add(*e->shown.refresh);
      }
      if (done && done()) return;
    }
  }

  Backend& b_;
  Rect area_;
  std::vector<Surface> surfaces_;
  std::size_t next_surface_ = 0;
  int group_ = 0;
  TimePoint began_ = b_.Time().Now();
  platform::RefreshPeriod grid_;
  std::vector<Arrived> refreshes_;
  std::vector<Presented> presents_;
};

// Present never waits for the display: it returns within kPresentReturns of being called, one
// handed over for the first refresh it can reach as the ones of a burst handed over for the
// refreshes after it (a backend must not wait there for the refresh before theirs). Held as a wake
// is: by the median of a series.
void PresentReturnsPromptly(const System&, Backend& b) {
  Presenter p(b);
  switch (p.Start()) {
    case Presenter::Path::AtOnce:
      ExpectOrdinary([&p] { return p.AtOnceLateness(); }, SteadyClock::duration::zero(),
                     "a present's return past 5 ms after it was called");
      return;
    case Presenter::Path::Unplaced: FAIL() << kUnplaced;
    case Presenter::Path::OnRefresh: break;
  }
  auto late = [](const Presented& present) {
    return std::max(SteadyClock::duration::zero(), present.returned - (present.called + kPresentReturns));
  };
  ExpectOrdinary([&p, &late] { return late(p.Paced()); }, SteadyClock::duration::zero(),
                 "a present's return past 5 ms after it was called");
  constexpr int kBurst = 3;
  auto burst = [&p, &late] {
    p.Burst(kBurst);
    const std::vector<Presented>& presents = p.Presents();
    SteadyClock::duration latest = SteadyClock::duration::zero();
    for (auto it = presents.end() - kBurst; it != presents.end(); ++it) latest = std::max(latest, late(*it));
    return latest;
  };
  ExpectOrdinary(burst, SteadyClock::duration::zero(),
                 "a present of a burst (for the refreshes in a row) past 5 ms after it was called");
}

// On the refresh path the backend reports the display's refreshes as they come: counts and times
// rising, each time on the backend's clock (not after the event arrived, nor long before it), at
// least a quarter of the refreshes the run spanned.
void RefreshesReported(const System&, Backend& b) {
  Presenter p(b);
  const Presenter::Path path = p.Start();
  if (path == Presenter::Path::AtOnce) GTEST_SKIP() << kPresentsAtOnce;
  ASSERT_NE(path, Presenter::Path::Unplaced) << kUnplaced;
  p.Run();
  const std::vector<Arrived>& refreshes = p.Refreshes();
  const auto span = b.Time().Now() - p.Began();
  ASSERT_GE(refreshes.size(), 10u) << "Refresh events in " << Ms(span) << " of presenting on the refresh";
  const std::uint64_t spanned = refreshes.back().event.refresh.count - refreshes.front().event.refresh.count + 1;
  EXPECT_GE(4 * refreshes.size(), spanned) << refreshes.size() << " Refresh events of " << spanned << " refreshes";
  int wrong = 0;
  for (std::size_t i = 0; i < refreshes.size(); ++i) {
    const platform::Frame& f = refreshes[i].event.refresh;
    std::string what;
    if (i > 0 && f.count <= refreshes[i - 1].event.refresh.count) what = "its count not above the last one's";
    if (i > 0 && f.time <= refreshes[i - 1].event.refresh.time) what = "its time not after the last one's";
    if (f.time > refreshes[i].at) what = "its time after the event arrived";
    if (f.time < refreshes[i].at - 1s) what = "its time more than a second before the event arrived";
    if (what.empty()) continue;
    if (++wrong <= 5) {
      ADD_FAILURE() << "Refresh " << f.count << " (" << i << " of " << refreshes.size() << "): " << what
                    << "; arrived " << Ms(refreshes[i].at - f.time) << " after its time";
    }
  }
  EXPECT_EQ(wrong, 0) << "Refresh events out of order or off the backend's clock";
}

// A present is shown on the refresh it was given, never before it: of those handed over in time
// (their budget before their refresh) and reported on a refresh, more than half on theirs (a
// loaded machine makes some late), none before.
void ShownOnItsRefresh(const System&, Backend& b) {
  Presenter p(b);
  const Presenter::Path path = p.Start();
  if (path == Presenter::Path::AtOnce) GTEST_SKIP() << kPresentsAtOnce;
  ASSERT_NE(path, Presenter::Path::Unplaced) << kUnplaced;
  p.Run();
  int in_time = 0, on_time = 0;
  std::string seen;
  for (const Presented& present : p.Presents()) {
    if (!present.paced || present.shown.empty() || !present.in_time) continue;
    const auto& refresh = present.shown.front().event.shown.refresh;
    ++in_time;
    if (!refresh) {
      seen += " -";
      continue;  // given up: not known to be on its refresh
    }
    EXPECT_GE(refresh->count, *present.target) << "shown on refresh " << refresh->count << ", before " << *present.target;
    if (refresh->count == *present.target) ++on_time;
    seen += " " + std::to_string(static_cast<long long>(refresh->count) - static_cast<long long>(*present.target));
  }
  ASSERT_GE(2 * in_time, kPaced) << "too few presents handed over in time to judge (" << in_time << " of " << kPaced << ")";
  EXPECT_GT(2 * on_time, in_time) << on_time << " of " << in_time
                                  << " presents on their refresh (refreshes late, - given up:" << seen << ")";
}

// Exactly one Shown per present that Present said would be reported, none for one it said would
// not be, in the order of the presents: their refreshes never fall.
void OneShownPerReportedPresent(const System&, Backend& b) {
  Presenter p(b);
  switch (p.Start()) {
    case Presenter::Path::AtOnce: p.RunAtOnce(kPaced); break;
    case Presenter::Path::OnRefresh: p.Run(); break;
    case Presenter::Path::Unplaced: FAIL() << kUnplaced;
  }
  const std::vector<Presented>& presents = p.Presents();
  std::optional<std::uint64_t> last;
  for (std::size_t i = 0; i < presents.size();) {
    std::size_t end = i, reported = 0, shown = 0;
    for (; end < presents.size() && presents[end].group == presents[i].group; ++end) {
      reported += presents[end].reported ? 1 : 0;
      shown += presents[end].shown.size();
      for (const Arrived& s : presents[end].shown) {
        const auto& refresh = s.event.shown.refresh;
        if (!refresh) continue;
        EXPECT_GE(refresh->count, last.value_or(0)) << "a report of refresh " << refresh->count << " after one of "
                                                    << *last << ": the reports out of the presents' order";
        last = refresh->count;
      }
    }
    EXPECT_EQ(shown, reported) << "Shown events for presents " << i << " to " << end - 1 << " (of " << presents.size()
                               << "), " << reported << " of them said to be reported";
    i = end;
  }
}

// A report carries the time of its refresh, not the time the present was made: each lies after
// its present was handed over (its budget and the lead before its refresh), and more than half lie
// within a quarter of a refresh of the time the Refresh event of their count carried (where none
// came, of where the reports place that refresh): a virtual display's timer reports a refresh a
// millisecond early or several late now and then.
void ReportAtItsRefresh(const System&, Backend& b) {
  Presenter p(b);
  const Presenter::Path path = p.Start();
  if (path == Presenter::Path::AtOnce) GTEST_SKIP() << kPresentsAtOnce;
  ASSERT_NE(path, Presenter::Path::Unplaced) << kUnplaced;
  p.Run();
  const SteadyClock::duration tolerance = p.Period() / 4;
  int checked = 0, at_refresh = 0;
  std::string off;
  for (const auto& [present, shown] : p.Pairs()) {
    if (!shown->event.shown.refresh) continue;
    const platform::Frame& f = *shown->event.shown.refresh;
    EXPECT_TRUE(f.time > present->called) << "refresh " << f.count << " reported at " << Ms(present->called - f.time)
                                          << " before its present was handed over";
    const auto refresh = p.RefreshTime(f.count);
    const SteadyClock::duration from = f.time - refresh.value_or(p.Due(f.count));
    ++checked;
    if (from <= tolerance && from >= -tolerance) {
      ++at_refresh;
    } else {
      off += "\n  refresh " + std::to_string(f.count) + ": " + Ms(from) + " from " +
             (refresh ? "its Refresh event" : "where the reports place it") + ", " + Ms(f.time - present->called) +
             " after its present was handed over";
    }
  }
  ASSERT_GE(2 * checked, kPaced) << "too few presents reported on a refresh to judge";
  EXPECT_GT(2 * at_refresh, checked) << at_refresh << " of " << checked << " reports within " << Ms(tolerance)
                                     << " of their refresh's time:" << off;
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

}  // namespace

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
    {"OneRepaintOfTheWholeScreenAfterShowWindow", OneRepaintAfterShow},
    {"AWakeThatHasPassedOnlyPolls", PastWakeOnlyPolls},
    {"NoWakeEarlierThanAskedNorLaterThanWakeLateness", WakeOnTime},
    {"PresentChangesExactlyItsAreaOnTheScreen", PresentChangesExactlyItsArea},
    {"APresentsReportIsOnTheBackendsClockAndNotBeforeIt", ReportOnTheBackendsClock},
    {"NoKeyReachesTheWindowWhileABoxIsUpAndThePlatformsInputDismissesIt", BoxTakesTheKeys},
    {"KeyCodesComeFromTheKeyTable", KeysCodedByTheTable},
    {"PresentReturnsWithoutWaitingForTheDisplay", PresentReturnsPromptly},
    {"RefreshEventsComeWithRisingCountsAndTimesOnTheBackendsClock", RefreshesReported},
    {"APresentIsShownOnTheRefreshItWasGivenNeverBefore", ShownOnItsRefresh},
    {"ExactlyOneShownPerReportedPresentInTheirOrder", OneShownPerReportedPresent},
    {"AShownReportCarriesTheTimeOfItsRefresh", ReportAtItsRefresh},
  };
  return cases;
}

namespace {

class ContractTest : public testing::Test {
 public:
  ContractTest(System system, const Case* c) : system_(std::move(system)), case_(c) {}
  void TestBody() override {
    std::unique_ptr<Backend> backend = system_.make();
    ASSERT_TRUE(backend);
    case_->run(system_, *backend);
  }

 private:
  System system_;
  const Case* case_;
};

}  // namespace

void RegisterContract(const System& system) {
  const std::string suite = "BackendContract_" + system.name;
  for (const Case& c : Cases()) {
    testing::RegisterTest(suite.c_str(), c.name, nullptr, nullptr, __FILE__, __LINE__,
                          [system, &c]() -> testing::Test* { return new ContractTest(system, &c); });
  }
}

}  // namespace contract
