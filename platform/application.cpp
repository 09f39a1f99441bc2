// Event loop, deadlines, placement, repaint handling, what is presented, and the error report.
#include "platform/application.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/errors.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

// The longest stretch before a deadline that the loop polls through: at a raised priority the poll
// holds a processor.
constexpr auto kLongestFinalApproach = std::chrono::microseconds(1900);
static_assert(kLongestFinalApproach < std::chrono::milliseconds(2));
// How far, in refreshes, a step's planned count may lie from its interval and still be its
// duration's count: half a refresh, and a little more for a period measured off the display.
constexpr double kMidwaySlack = 0.505;

struct Failure {
  std::string message;  // cp932
  std::string detail;   // for the stderr copy only
};

// Runs a handler; an exception that escapes it is returned rather than thrown.
std::optional<Failure> Catch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& e) {
    return Failure{e.Message(), e.Detail};
  } catch (const std::exception& e) {
    return Failure{e.what(), ""};
  }
  return std::nullopt;
}

}  // namespace

Application::Application(Backend& backend, std::string title)
    : backend_(backend),
      handler_clock_(backend.Time()),
      title_(std::move(title)),
      screen_(backend_.Screen()),
      surface_(screen_.Width, screen_.Height, clBlack),
      text_(std::make_unique<TextRenderer>()),
      canvas_(backend_.MakeCanvas(surface_, *text_, screen_.PixelsPerInch)) {}

Application::~Application() = default;

std::string Application::TitleFromPath(const std::string& path) {
  // Either separator: a Windows path may use both.
  const std::size_t separator = path.find_last_of("/\\");
  std::string name = path.substr(separator == std::string::npos ? 0 : separator + 1);
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

std::string Application::BoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void Application::PlaceForm(Rect place) {
  place_ = place;
  UpdateView();
}

void Application::UpdateView() {
  Rect clip = place_;
  if (paint_area_) clip = clip.Intersect(*paint_area_);
  canvas_->SetView(place_.Left, place_.Top, clip);
}

void Application::Report(const std::string& message, const std::string& detail) {
  std::string text = BoxText(message);
  std::fprintf(stderr, "%s: %s%s%s\n", title_.c_str(), Cp932ToUtf8(text).c_str(), detail.empty() ? "" : " -- ",
               Cp932ToUtf8(detail).c_str());
  box_shown_ = true;
  backend_.ShowMessageBox(title_, text);
  if (listener_) {
    turn_.box = text;
    turn_.box_time = backend_.Time().Now();
  }
}

void Application::RunHandler(const std::function<void()>& handler) {
  if (auto failure = Catch(handler)) Report(failure->message, failure->detail);
}

void Application::RunStartup(const std::function<void()>& handler) {
  auto failure = Catch(handler);
  if (!failure) {
    startup_failed_ = false;
    last_startup_error_.clear();
    return;
  }
  form_->Timer1.SetEnabled(false);
  startup_failed_ = true;
  if (failure->message == last_startup_error_) return;
  last_startup_error_ = failure->message;
  Report(failure->message, failure->detail);
}

void Application::Start(TForm& form) {
  form_ = &form;
  backend_.CreateWindow("Form1");
  plan_.SetDrawBudget(backend_.DrawBudget());  // how the backend presents is known once its window is there
  RunStartup([&form] { form.FormCreate(); });
  canvas_->TakeDirty();  // drawn while hidden: not seen
  turn_.marks.clear();
  backend_.ShowWindow();
  shown_ = true;
  if (listener_) listener_->WindowShown(backend_.PresentSource());
}

void Application::Paint(Rect area) {
  // The system fills the part to repaint with the window's colour, then the paint handler draws,
  // confined to that part. What the screen lost there is presented whatever is drawn on it.
  exposed_ = exposed_.Union(area);
  paint_area_ = area;
  UpdateView();
  canvas_->FillBackground(area, clBtnFace);
  RunStartup([this] { form_->FormCreate(); });
  paint_area_.reset();
  UpdateView();
}

void Application::Mark(SessionMark mark) {
  if (marker_ && !mark.IsFact()) marker_->StepMarked();
  if (listener_) turn_.marks.push_back(std::move(mark));
}

void Application::Present(const std::optional<StepPlan>& step) {
  // What changed on the canvas, plus what the screen lost: every backend presents exactly this.
  Rect area = canvas_->TakeDirty().Union(exposed_).Intersect(surface_.Bounds());
  exposed_ = Rect{};
  if (marker_ && shown_) area = marker_->BeforePresent(surface_, area);
  Told told;
  told.turn = std::exchange(turn_, SessionTurn{});
  told.step = step;
  if (shown_ && !area.Empty()) {
    // A step on the refresh its plan gives it, a key's or a repaint's on the next one; never one
    // before the last present's (presents reach the screen in the order they were made, and one
    // still to come never lands over a later one).
    told.target = step ? step->frame : plan_.NextRefresh(backend_.Time().Now());
    if (told.target && last_target_ && told.target->count < last_target_->count) told.target = last_target_;
    if (told.target) last_target_ = told.target;
    if (told.target) told.turn.planned = told.target->time;
    if (step && step->frames_planned && last_step_from_) {
      if (const auto grid = plan_.Grid(); grid && grid->period.count() > 0) {
        // The plan's count where it lies within half a refresh of the interval (either count of
        // an interval midway between two), else the nearest.
        const double interval = std::chrono::duration<double, std::nano>(step->deadline - *last_step_from_).count();
        const double period = static_cast<double>(grid->period.count());
        const double planned = static_cast<double>(*step->frames_planned);
        told.nominal_frames = std::abs(planned * period - interval) <= period * kMidwaySlack
                                  ? *step->frames_planned
                                  : static_cast<std::uint64_t>(std::max(0LL, std::llround(interval / period)));
      }
    }
    const PresentReporting reporting =
        backend_.Present(surface_, area, told.target ? std::optional(told.target->count) : std::nullopt);
    if (step) plan_.StepPresented(*step, step_ran_);
    if (reporting == PresentReporting::Later) {
      told.awaiting = true;
    } else {
      const TimePoint now = backend_.Time().Now();
      told.turn.presented = now;
      if (step) tally_.AddAtOnce(now - step->deadline);
    }
  } else if (step) {
    plan_.StepPresented(*step, step_ran_);  // nothing changed: the step's refresh stands as planned
  }
  if (step) last_step_from_ = std::max(step_ran_, step->counts_from);
  if (told.awaiting || told.turn.key || told.turn.box || !told.turn.marks.empty()) told_.push_back(std::move(told));
  TellListener();
}

bool Application::MayBeReplaced(std::deque<Told>::iterator it, std::uint64_t count) {
  return std::any_of(std::next(it), told_.end(),
                     [count](const Told& t) { return t.awaiting && (!t.target || t.target->count <= count); });
}

void Application::Shown(const PresentReport& report) {
  auto it = std::find_if(told_.begin(), told_.end(), [](const Told& t) { return t.awaiting; });
  if (it == told_.end()) return;  // no present waits for a report
  Told& told = *it;
  told.awaiting = false;
  std::optional<std::uint64_t> count;
  if (report.refresh) {
    plan_.Refresh(*report.refresh);
    count = report.refresh->count;
    told.turn.presented = report.refresh->time;
    told.turn.frame = count;
  } else {
    count = plan_.RefreshAt(report.given_up);
    told.turn.presented = report.given_up;
  }
  const std::uint64_t late = told.target && count ? FramesLate(told.target->count, *count) : 0;
  told.turn.frames_late = late;
  tally_.Add(late, report.mode);
  if (told.step && told.step->frame && count) {
    plan_.StepShown(told.step->frame->count, *count);
    if (told.step->frames_planned && last_step_shown_ && *count >= *last_step_shown_) {
      told.turn.frames_planned = told.step->frames_planned;
      told.turn.frames_shown = *count - *last_step_shown_;
      tally_.AddStep(*told.step->frames_planned, *told.turn.frames_shown,
                     told.nominal_frames.value_or(*told.step->frames_planned));
    }
    last_step_shown_ = count;
  }
  // What was shown before on this refresh was replaced by this present before the screen showed
  // it alone; what waited for this report and is replaced by nothing else was on screen alone.
  for (auto before = told_.begin(); before != it; ++before) {
    if (!before->held || !before->shown_on) continue;
    if (report.refresh && *before->shown_on == *count && !before->turn.shown_alone) {
      before->turn.shown_alone = false;
      tally_.AddReplaced();
    }
    if (!MayBeReplaced(before, *before->shown_on)) {
      before->held = false;
      if (!before->turn.shown_alone) before->turn.shown_alone = true;
    }
  }
  if (report.refresh) {
    told.shown_on = count;
    told.held = MayBeReplaced(it, *count);
    if (!told.held) told.turn.shown_alone = true;
  }
  TellListener();
}

std::string Application::PresentSummary() const {
  if (tally_.Presents() == 0) return {};
  return tally_.Summary(!backend_.ReportsTheScreen()) + "; " + backend_.PresentSource();
}

void Application::TellListener() {
  while (!told_.empty() && !told_.front().awaiting && !told_.front().held) {
    // A box's presentation is the backend's: it was opened when the handler raised.
    if (listener_) listener_->Turn(told_.front().turn);
    told_.pop_front();
  }
}

void Application::Run() {
  Loop(std::nullopt);
  // Reports still to come are not waited for: those turns are told as they are.
  for (Told& told : told_) told.awaiting = told.held = false;
  TellListener();
}

bool Application::RunUntil(TimePoint end) { return Loop(end); }

std::optional<StepPlan> Application::PlanTick() const {
  const std::optional<TimePoint> deadline = form_->NextTick();
  if (!deadline) return std::nullopt;
  return plan_.PlanStep(*deadline);
}

std::optional<TimePoint> Application::NextWake() const {
  const auto step = PlanTick();
  return step ? std::optional(step->run_at) : std::nullopt;
}

void Application::Idle(const std::optional<StepPlan>& step) {
  if (listener_) listener_->Idle(backend_.Time().Now(), step ? std::optional(step->run_at) : std::nullopt);
}

bool Application::Turn() {
  if (terminated_) return false;
  const std::optional<StepPlan> step = PlanTick();
  const TimePoint now = backend_.Time().Now();
  if (auto ev = backend_.WaitEvent(now)) {  // a wake that has come: a poll
    Take(ev, step);
    return true;
  }
  if (step && now >= step->run_at) {
    Take(std::nullopt, step);
    return true;
  }
  Idle(step);
  return false;
}

bool Application::Loop(std::optional<TimePoint> end) {
  while (!terminated_) {
    const std::optional<StepPlan> step = PlanTick();
    Idle(step);
    std::optional<Event> ev;
    if (!Wait(step, end, ev)) return false;
    Take(ev, step);
  }
  return true;
}

bool Application::Wait(const std::optional<StepPlan>& step, std::optional<TimePoint> end, std::optional<Event>& event) {
  // The backend's wait may wake up late by up to its lateness, so it is asked to wake that much
  // before the step is due; from there on it is polled until then (a short final approach).
  const auto lateness = std::min<SteadyClock::duration>(backend_.WakeLateness(), kLongestFinalApproach);
  while (true) {
    const TimePoint now = backend_.Time().Now();
    const bool due = step && now >= step->run_at;
    std::optional<TimePoint> wake;
    if (due) {
      wake = now;  // a poll: what is pending when the step is due goes first
    } else if (step) {
      wake = step->run_at - lateness;
    }
    if (end && (!wake || *end < *wake)) wake = end;
    if ((event = backend_.WaitEvent(wake))) return true;
    if (due) return true;
    if (end && backend_.Time().Now() >= *end && !(step && step->run_at <= *end)) return false;
  }
}

void Application::Take(const std::optional<Event>& ev, const std::optional<StepPlan>& step) {
  if (!ev) {
    if (!step) return;
    turn_.deadline = step->deadline;
    step_ran_ = handler_clock_.Now();
    handler_clock_.HoldAtLeast(step->counts_from);
    RunHandler([this] { form_->Tick(); });
    handler_clock_.HoldAtLeast(std::nullopt);
    Present(step);
    return;
  }
  // A key's or a repaint's handler that starts the timer afresh starts a new timeline: the next
  // step is no longer counted from the last one.
  const std::optional<TimePoint> tick_before = form_ ? form_->NextTick() : std::nullopt;
  switch (ev->kind) {
    case EventKind::Refresh:
      plan_.Refresh(ev->refresh);
      return;  // the display's report: nothing runs, nothing is presented
    case EventKind::Shown:
      Shown(ev->shown);
      return;
    case EventKind::Key: {
      if (listener_) {
        turn_.key = ev->key;
        turn_.key_time = ev->at.value_or(backend_.Time().Now());
      }
      if (startup_failed_ && ev->key != VK_ESCAPE) break;
      Word key = ev->key;
      RunHandler([&] { form_->OnKeyDown(key, 0); });
      break;
    }
    case EventKind::Repaint:
      Paint(ev->area);
      break;
    case EventKind::BoxDismissed:
      break;  // the backend shows the next box waiting, if any
    case EventKind::Quit:
      terminated_ = true;
      break;
  }
  if (form_ && form_->NextTick() != tick_before) plan_.TimerRestarted();
  Present(std::nullopt);
}

}  // namespace platform
