// Presents on the desktop compositor's frame with the Windows backend alone, for
// test_compositor_frame.sh: plans steps 50 ms apart with the core's refresh plan (FramePlan, kept by
// the backend's Refresh events), presents each on its frame and checks the reports (Shown events)
// against the plan, and presents handed over together for refreshes in a row against theirs;
// prints what it measured. Usage: frame_probe EXPECT, where EXPECT is what the backend should find:
//   compositor  presents on the compositor's frame
//   off         the compositor is off: presents go out at once, no reports
//   lost        the compositor's path at first, then DwmFlush does not come back or fails: the
//               presents go out without a report, and once it has failed, or not come back for a
//               second, the backend says so and presents at once
//   nowait      the compositor's path, but DwmFlush returns at once: no present claims a refresh
//               it did not wait for (a report only for one where a refresh passed between its draw
//               and DwmFlush's return)
//   immediate   the backend made with present_immediately: at once, no reports
//   any         compositor or off, whichever the system has (printed)
// Exit code 0 when every check passed; each failed one is a line "FAIL: ..." on stdout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_plan.h"
#include "platform/frame_schedule.h"
#include "platform/statistics.h"
#include "platform/win32/win32_backend.h"

using namespace platform;

namespace {

constexpr int kSteps = 20;
constexpr auto kStep = std::chrono::milliseconds(50);

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
}

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// What a present's Shown event told, and when it arrived.
struct Report {
  TimePoint shown;
  std::uint64_t frame = 0;
  std::uint64_t frames_late = 0;
  std::string mode;
  TimePoint arrived;
};

// How long a present's Shown event may take to come: DwmFlush is waited for two refreshes at most.
constexpr auto kReportWait = std::chrono::milliseconds(500);

// A Shown event's report and when the probe took it.
struct Arrived {
  PresentReport report;
  TimePoint at;
};

// The refresh plan, kept by the backend's Refresh events; the Shown events' reports.
FramePlan refresh_plan;
std::vector<Arrived> shown_reports;

void Take(const Event& e) {
  if (e.kind == EventKind::Refresh) refresh_plan.Refresh(e.refresh);
  if (e.kind == EventKind::Shown) shown_reports.push_back(Arrived{e.shown, SteadyClock::now()});
}

// Lets the window's events pass until `until`, as the application waits for a deadline: asleep
// until WakeLateness() before it, then polling.
void WaitUntil(Win32Backend& backend, TimePoint until) {
  const TimePoint wake = until - backend.WakeLateness();
  while (backend.Time().Now() < wake) {
    while (auto e = backend.WaitEvent(wake)) Take(*e);
  }
  while (backend.Time().Now() < until) {
    if (auto e = backend.WaitEvent(backend.Time().Now())) Take(*e);
  }
}

// The refresh nearest a deadline on the plan's grid (none before the plan has one).
std::optional<Frame> FrameFor(TimePoint deadline) {
  const auto grid = refresh_plan.Grid();
  if (!grid) return std::nullopt;
  const std::uint64_t count = FrameNearest(grid->reference, grid->period, deadline);
  return Frame{count, TimeOfFrame(grid->reference, grid->period, count)};
}

// Fills the band that changes colour with `step` (so every present changes the screen) and
// presents it for `frame` (none: as soon as it can); whether a Shown event follows.
bool HandBand(Win32Backend& backend, Surface& canvas, int step, std::optional<Frame> frame) {
  const Rect band{0, 0, canvas.width, canvas.height / 4};
  canvas.Fill(band, step % 2 == 0 ? clWhite : clBlack);
  return backend.Present(canvas, band, frame ? std::optional(frame->count) : std::nullopt) == PresentReporting::Later;
}

// Takes events until `n` Shown events are in, or kReportWait has passed; then what is waiting.
void AwaitShown(Win32Backend& backend, std::size_t n) {
  const TimePoint until = backend.Time().Now() + kReportWait;
  while (shown_reports.size() < n && backend.Time().Now() < until) {
    if (auto e = backend.WaitEvent(until)) Take(*e);
  }
  while (auto e = backend.WaitEvent(backend.Time().Now())) Take(*e);
}

// A Shown report as the probe counts it against `frame` (none: against the refresh it names).
std::optional<Report> Counted(const Arrived& shown, std::optional<Frame> frame) {
  if (!shown.report.refresh) return std::nullopt;
  const Frame refresh = *shown.report.refresh;
  refresh_plan.Refresh(refresh);
  const std::uint64_t planned = frame ? frame->count : refresh.count;
  return Report{refresh.time, refresh.count, FramesLate(planned, refresh.count), shown.report.mode, shown.at};
}

// A present of the band for `frame`; its report when a Shown event follows (Present returns
// before it: it comes from the compositor's thread).
std::optional<Report> PresentBand(Win32Backend& backend, Surface& canvas, int step, std::optional<Frame> frame) {
  Check(shown_reports.empty(), std::to_string(shown_reports.size()) + " Shown events of no present");
  shown_reports.clear();
  if (!HandBand(backend, canvas, step, frame)) {
    while (auto e = backend.WaitEvent(backend.Time().Now())) Take(*e);
    Check(shown_reports.empty(), "a Shown event of a present said to go unreported");
    shown_reports.clear();
    return std::nullopt;
  }
  AwaitShown(backend, 1);
  Check(shown_reports.size() == 1, "a present said to be reported later, and " + std::to_string(shown_reports.size()) +
                                       " Shown events");
  if (shown_reports.empty()) return std::nullopt;
  const Arrived shown = shown_reports.front();
  shown_reports.clear();
  return Counted(shown, frame);
}

// No frame, no budget, no reports: presents go out at once.
void CheckAtOnce(Win32Backend& backend, Surface& canvas) {
  // No refresh reported from here on: a plan begun afresh learns nothing in 200 ms (12 refreshes).
  refresh_plan = FramePlan();
  WaitUntil(backend, backend.Time().Now() + std::chrono::milliseconds(200));
  Check(!refresh_plan.Known(), "refreshes reported while presents go out at once");
  Check(backend.DrawBudget() == SteadyClock::duration::zero(), "a draw budget while presents go out at once");
  std::vector<double> took;
  for (int i = 0; i < 10; ++i) {
    const TimePoint start = backend.Time().Now();
    const auto report = PresentBand(backend, canvas, i, std::nullopt);
    took.push_back(Ms(backend.Time().Now() - start));
    Check(!report, "a report from a present that went out at once");
  }
  std::vector<double> whole;
  for (int i = 0; i < 10; ++i) {
    canvas.Fill(canvas.Bounds(), i % 2 == 0 ? clWhite : clBlack);
    const TimePoint start = backend.Time().Now();
    backend.Present(canvas, canvas.Bounds(), std::nullopt);
    whole.push_back(Ms(backend.Time().Now() - start));
  }
  std::printf("at once: present (SetDIBitsToDevice + GdiFlush) of a quarter of the screen median %.3f ms, max %.3f "
              "ms; of the whole screen median %.3f ms, max %.3f ms\n",
              platform::HighMedian(took), *std::max_element(took.begin(), took.end()), platform::HighMedian(whole),
              *std::max_element(whole.begin(), whole.end()));
}

// The plan's and the reports' arithmetic on the compositor's frame.
void CheckOnFrame(Win32Backend& backend, Surface& canvas) {
  Check(backend.DrawBudget() > SteadyClock::duration::zero(), "no draw budget on the compositor's frame");
  const TimePoint now = backend.Time().Now();
  const auto near = FrameFor(now + std::chrono::milliseconds(200));
  const auto far = FrameFor(now + std::chrono::milliseconds(1200));
  Check(near && far && far->count > near->count, "the plan gives no frames, or no later one for a later deadline");
  if (!near || !far || far->count <= near->count) return;
  const FrameDuration period = std::chrono::duration_cast<FrameDuration>(far->time - near->time) /
                               static_cast<long long>(far->count - near->count);
  const auto advance = static_cast<std::uint64_t>((kStep + period / 2) / period);
  std::printf("refresh %.4f ms: %llu refreshes a step\n", Ms(period), static_cast<unsigned long long>(advance));

  // Deadlines a quarter of a refresh after a refresh: none of them near a tie between two refreshes.
  const auto first = FrameFor(now + std::chrono::milliseconds(150));
  if (!first) return;
  const TimePoint start = first->time + period / 4;
  int late = 0;
  std::optional<Frame> last_plan;
  std::optional<Report> last_shown;
  bool last_on_time = false;
  std::vector<double> took, off_grid, after_shown;
  for (int i = 0; i < kSteps; ++i) {
    const TimePoint deadline = start + kStep * i;
    // A probe held up past a deadline (a busy machine) gets the refresh that is next by then: a late step.
    const bool asked_late = backend.Time().Now() >= deadline;
    const auto plan = FrameFor(deadline);
    Check(plan.has_value(), "no frame for step " + std::to_string(i));
    if (!plan) continue;
    if (asked_late) {
      last_plan.reset();
    } else {
      Check(plan->time >= deadline - period / 2 && plan->time <= deadline + period / 2,
            "step " + std::to_string(i) + ": its frame (" + std::to_string(plan->count) + ") is " +
                std::to_string(Ms(plan->time - deadline)) + " ms from its deadline");
    }
    if (last_plan) {
      Check(plan->count - last_plan->count == advance,
            "step " + std::to_string(i) + ": planned " + std::to_string(plan->count - last_plan->count) +
                " refreshes after the previous step");
    }
    if (!asked_late) last_plan = plan;
    // As the application runs a step: the draw budget and the lead before its refresh.
    WaitUntil(backend, std::min(deadline, plan->time - backend.DrawBudget() -
                                              std::chrono::duration_cast<SteadyClock::duration>(period / 2)));
    const TimePoint called = backend.Time().Now();
    shown_reports.clear();
    const bool reported = HandBand(backend, canvas, i, plan);
    const TimePoint returned = backend.Time().Now();
    Check(reported, "step " + std::to_string(i) + ": Present said no report follows");
    AwaitShown(backend, 1);
    Check(shown_reports.size() == 1, "step " + std::to_string(i) + ": " + std::to_string(shown_reports.size()) +
                                         " Shown events");
    const auto report = shown_reports.empty() ? std::nullopt : Counted(shown_reports.front(), plan);
    shown_reports.clear();
    took.push_back(Ms(returned - called));
    if (!report) {  // its DwmFlush came back late (a busy machine): counted with the late ones
      ++late;
      last_on_time = false;
      std::printf("late: step %d, no report; called %.3f ms before its frame, the present took %.3f ms\n", i,
                  Ms(plan->time - called), Ms(returned - called));
      continue;
    }
    const std::string step = "step " + std::to_string(i) + " (planned " + std::to_string(plan->count) + ", shown " +
                             std::to_string(report->frame) + "): ";
    Check(report->mode == "compositor", step + "mode " + report->mode);
    Check(report->frame >= plan->count, step + "shown before its frame");
    Check(report->frames_late == report->frame - plan->count, step + "frames_late " +
                                                                    std::to_string(report->frames_late));
    const auto grid = report->shown - TimeOfFrame(*plan, period, report->frame);
    off_grid.push_back(Ms(grid));
    after_shown.push_back(Ms(report->arrived - report->shown));
    Check(grid >= -period / 2 && grid <= period / 2,
          step + "shown " + std::to_string(Ms(grid)) + " ms off its refresh's time");
    Check(report->shown <= report->arrived, step + "reported shown on a refresh that had not come when it arrived");
    if (report->frames_late > 0 || asked_late) {
      ++late;
      std::printf("late: step %d, %llu refreshes; called %.3f ms before its frame, the present took %.3f ms\n", i,
                  static_cast<unsigned long long>(report->frames_late), Ms(plan->time - called), Ms(returned - called));
    }
    const bool on_time = report->frames_late == 0 && !asked_late;
    if (last_shown && last_on_time && on_time) {
      Check(report->frame - last_shown->frame == advance, step + "not " + std::to_string(advance) +
                                                             " refreshes after the previous step");
    }
    last_shown = report;
    last_on_time = on_time;
  }
  std::printf("%d steps %lld ms apart: %d late; present took median %.3f ms, max %.3f ms; report arrived after "
              "the refresh shown on median %.3f ms, max %.3f ms; shown minus its refresh's time median %.3f ms, from "
              "%.3f to %.3f ms\n",
              kSteps, static_cast<long long>(kStep.count()), late, platform::HighMedian(took),
              *std::max_element(took.begin(), took.end()), platform::HighMedian(after_shown),
              *std::max_element(after_shown.begin(), after_shown.end()), platform::HighMedian(off_grid),
              *std::min_element(off_grid.begin(), off_grid.end()), *std::max_element(off_grid.begin(), off_grid.end()));
  Check(late <= kSteps / 2, std::to_string(late) + " of " + std::to_string(kSteps) + " steps late");

  // Without a planned frame (a key's present): counted against the refresh after the call.
  const TimePoint called = backend.Time().Now();
  const auto next = PresentBand(backend, canvas, 1, std::nullopt);
  if (!next) std::printf("no report for the present without a planned frame (a DwmFlush late)\n");
  if (next && last_plan) {
    const TimePoint planned = TimeOfFrame(*last_plan, period, next->frame - next->frames_late);
    Check(planned > called - std::chrono::milliseconds(1) && planned <= called + period + std::chrono::milliseconds(1),
          "a present without a planned frame is counted against a refresh " + std::to_string(Ms(planned - called)) +
              " ms after the call");
  }

  // Presented well after its frame: the missed refreshes are counted.
  const auto missed = FrameFor(backend.Time().Now() + period);
  if (missed) {
    WaitUntil(backend, missed->time + 2 * period + period / 2);
    const auto report = PresentBand(backend, canvas, 1, missed);
    if (!report) std::printf("no report for the present after its frame (a DwmFlush late)\n");
    Check(!report || (report->frames_late >= 2 && report->frames_late == report->frame - missed->count),
          "a present 2.5 refreshes after its frame: frames_late " +
              (report ? std::to_string(report->frames_late) : std::string("none")));
  }
}

// Presents handed over together for refreshes in a row, the first of them the draw budget and the
// lead away, as a burst of steps shorter than a refresh may come: each is held back until the
// refresh before its own, so none is reported before its refresh (drawn at once, all three would
// be in the first one's frame), and more than half on it.
void CheckHeldBack(Win32Backend& backend, Surface& canvas) {
  constexpr int kBursts = 5;
  constexpr std::size_t kBurst = 3;
  int on_time = 0;
  std::string seen;
  for (int b = 0; b < kBursts; ++b) {
    const auto first = FrameFor(backend.Time().Now() + kStep);
    const auto grid = refresh_plan.Grid();
    if (!first || !grid) {
      Check(false, "no frame planned");
      return;
    }
    const auto lead = std::chrono::duration_cast<SteadyClock::duration>(grid->period / 2);
    WaitUntil(backend, first->time - backend.DrawBudget() - lead);
    Check(shown_reports.empty(), std::to_string(shown_reports.size()) + " Shown events of no present");
    shown_reports.clear();
    for (std::size_t i = 0; i < kBurst; ++i) {
      const std::uint64_t count = first->count + i;
      const Frame frame{count, TimeOfFrame(grid->reference, grid->period, count)};
      Check(HandBand(backend, canvas, static_cast<int>(i), frame), "a present of a burst said to go unreported");
    }
    AwaitShown(backend, kBurst);
    Check(shown_reports.size() == kBurst, std::to_string(shown_reports.size()) + " Shown events of a burst of " +
                                              std::to_string(kBurst));
    for (std::size_t i = 0; i < shown_reports.size() && i < kBurst; ++i) {
      const auto& refresh = shown_reports[i].report.refresh;
      if (!refresh) {
        seen += " -";
        continue;
      }
      const std::uint64_t planned = first->count + i;
      Check(refresh->count >= planned, "burst " + std::to_string(b) + ", present " + std::to_string(i) +
                                           ": shown on refresh " + std::to_string(refresh->count) +
                                           ", before its own " + std::to_string(planned));
      if (refresh->count == planned) ++on_time;
      seen += " " + std::to_string(static_cast<long long>(refresh->count) - static_cast<long long>(planned));
    }
    shown_reports.clear();
  }
  std::printf("%d bursts of %zu presents for refreshes in a row: %d on their refresh (refreshes late, - none:%s)\n",
              kBursts, kBurst, on_time, seen.c_str());
  Check(2 * on_time > kBursts * static_cast<int>(kBurst), std::to_string(on_time) + " of " +
                                                              std::to_string(kBursts * kBurst) +
                                                              " presents of the bursts on their refresh");
}

// DwmFlush returns at once: a report may come only where a refresh passed between the draw and
// DwmFlush's return, and it names that refresh, never a later one.
void CheckNoWait(Win32Backend& backend, Surface& canvas) {
  int reports = 0;
  for (int i = 0; i < 20; ++i) {
    const auto plan = FrameFor(backend.Time().Now() + kStep);
    if (!plan) {
      Check(false, "no frame planned");
      return;
    }
    WaitUntil(backend, plan->time - backend.DrawBudget());
    const auto report = PresentBand(backend, canvas, i, plan);
    if (!report) continue;
    ++reports;
    Check(report->shown <= report->arrived, "a report of a refresh that had not come when it arrived");
    Check(report->frames_late == report->frame - std::min(report->frame, plan->count), "frames_late");
  }
  std::printf("DwmFlush at once: %d of 20 presents reported\n", reports);
  Check(reports <= 5, std::to_string(reports) + " of 20 presents reported a refresh DwmFlush did not wait for");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string expect = argc > 1 ? argv[1] : "";
  if (expect != "compositor" && expect != "off" && expect != "lost" && expect != "nowait" && expect != "immediate" &&
      expect != "any") {
    std::printf("usage: frame_probe compositor|off|lost|nowait|immediate|any\n");
    return 2;
  }
  Win32Backend backend(expect == "immediate");
  const std::string source = backend.PresentSource();
  std::printf("source: %s\n", source.c_str());
  const bool on_frame = StartsWith(source, "on the compositor's frame (DwmFlush; DwmGetCompositionTimingInfo: refresh ");
  const bool off = StartsWith(source, "at once (the desktop compositor is off: ");
  if (expect == "immediate") Check(source == "at once (--present immediate)", "source for --present immediate");
  if (expect == "compositor" || expect == "lost" || expect == "nowait") Check(on_frame, "not on the compositor's frame");
  if (expect == "off") Check(off, "the compositor is not said to be off");
  if (expect == "any") Check(on_frame || off, "neither on the compositor's frame nor off");

  const TScreen screen = backend.Screen();
  Surface canvas(screen.Width, screen.Height);
  backend.OpenWindow("frame_probe");
  backend.ShowWindow();
  WaitUntil(backend, backend.Time().Now() + std::chrono::milliseconds(300));

  if (expect == "lost") {
    const auto report = PresentBand(backend, canvas, 1, FrameFor(backend.Time().Now() + kStep));
    Check(!report, "a report from a present whose DwmFlush did not come back");
    WaitUntil(backend, backend.Time().Now() + std::chrono::milliseconds(1200));
    const auto later = PresentBand(backend, canvas, 0, FrameFor(backend.Time().Now() + kStep));
    Check(!later, "a report from a present while DwmFlush had not come back");
    const std::string after = backend.PresentSource();
    std::printf("then: %s\n", after.c_str());
    Check(StartsWith(after, "at once (the desktop compositor stopped: DwmFlush "), "no word that the compositor stopped");
    CheckAtOnce(backend, canvas);
  } else if (expect == "nowait") {
    CheckNoWait(backend, canvas);
  } else if (on_frame && expect != "immediate" && expect != "off") {
    PresentBand(backend, canvas, 0, std::nullopt);  // the window's first present, out of the figures
    CheckOnFrame(backend, canvas);
    CheckHeldBack(backend, canvas);
  } else {
    CheckAtOnce(backend, canvas);
  }
  std::printf("%s\n", failures == 0 ? "frame_probe: all checks passed" : "frame_probe: failed");
  return failures == 0 ? 0 : 1;
}
