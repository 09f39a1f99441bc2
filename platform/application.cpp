// Event loop, deadlines, placement, repaint handling, what is presented, and the error report.
#include "platform/application.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

// The display's reports needed before their timing is judged.
constexpr std::size_t kReportsToJudge = 60;

// The longest stretch before a deadline that the loop polls through: at a raised priority the poll
// holds a processor.
constexpr auto kLongestFinalApproach = std::chrono::microseconds(1900);
static_assert(kLongestFinalApproach < std::chrono::milliseconds(2));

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
  backend_.OpenWindow("Form1");
  // How the backend presents is known once its window is there.
  plan_.SetDrawBudget(backend_.DrawBudget(), backend_.DrawAheadRefreshes());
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
  SessionTurn turn = std::exchange(turn_, SessionTurn{});
  std::optional<Frame> target;
  bool awaiting = false;
  if (shown_ && !area.Empty()) {
    // A step on the refresh its plan gives it, a key's or a repaint's on the next one; never one
    // before the last present's (PresentLedger::Target).
    target = ledger_.Target(step ? step->frame : plan_.NextRefresh(backend_.Time().Now()));
    const PresentReporting reporting =
        backend_.Present(surface_, area, target ? std::optional(target->count) : std::nullopt);
    awaiting = reporting == PresentReporting::Later;
    if (!awaiting) {
      const TimePoint now = backend_.Time().Now();
      turn.presented = now;
      if (step) ledger_.AddAtOnce(now - step->deadline);
    }
    if (listener_) listener_->Presenting(turn, awaiting && target ? std::optional(target->time) : std::nullopt, awaiting);
  }
  // The next step counts from this one's refresh, presented or not (nothing changed: its refresh
  // stands as planned).
  if (step) plan_.StepPresented(*step, step_ran_);
  const auto grid = plan_.Grid();
  ledger_.Add(std::move(turn), target, step, awaiting, step_ran_,
              grid ? std::optional(grid->period) : std::nullopt);
  TellListener();
}

void Application::Shown(const PresentReport& report) {
  std::optional<std::uint64_t> count;
  if (report.refresh) {
    Refreshed(*report.refresh);
    count = report.refresh->count;
  } else {
    count = plan_.RefreshAt(report.given_up);
  }
  if (const auto step = ledger_.Shown(report, count)) plan_.StepShown(step->planned, step->shown);
  TellListener();
}

void Application::Refreshed(const Frame& refresh) {
  plan_.Refresh(refresh);
  // A page's animation frames are not the display's refreshes: their timing is not judged.
  const RefreshPeriod& reports = plan_.Refreshes();
  if (reports_judged_ || reports.Samples() < kReportsToJudge || !backend_.ReportsTheScreen()) return;
  reports_judged_ = true;
  if (const auto note = reports.InexactNote(backend_.NominalRefresh(), kReportsToJudge)) {
    std::fprintf(stderr, "%s\n", note->c_str());
  }
}

std::string Application::PresentSummary() const {
  if (ledger_.Tally().Presents() == 0) return {};
  std::string summary = ledger_.Tally().Summary(!backend_.ReportsTheScreen()) + "; " + backend_.PresentSource();
  // The refresh the plan went by, as the display's reports gave it.
  if (const std::string refresh = plan_.Refreshes().Described(); !refresh.empty() && backend_.ReportsTheScreen()) {
    summary += "; " + refresh;
  }
  return summary;
}

void Application::TellListener() {
  // A box's presentation is the backend's: it was opened when the handler raised.
  for (const SessionTurn& turn : ledger_.TakeReady()) {
    if (listener_) listener_->Turn(turn);
  }
}

void Application::Run() { Loop(std::nullopt); }

bool Application::RunUntil(TimePoint end) { return Loop(end); }

std::optional<StepPlan> Application::PlanTick() const {
  const std::optional<TimePoint> deadline = form_->NextTick();
  if (!deadline) return std::nullopt;
  return plan_.PlanStep(*deadline);
}

std::optional<FrameDuration> Application::PlannedPeriod() const {
  const auto grid = plan_.Grid();
  return grid ? std::optional(grid->period) : std::nullopt;
}

std::optional<TimePoint> Application::NextWake() const {
  const auto step = PlanTick();
  return step ? std::optional(step->run_at) : std::nullopt;
}

void Application::Idle(const std::optional<StepPlan>& step) {
  if (listener_) listener_->Idle(backend_.Time().Now(), step ? std::optional(step->run_at) : std::nullopt);
}

bool Application::Turn() {
  if (terminated_) {
    // Reports still to come are not waited for: those turns are told as they are.
    ledger_.Finish();
    TellListener();
    return false;
  }
  const std::optional<StepPlan> step = PlanTick();
  const TimePoint now = backend_.Time().Now();
  // What the loop's wait brought, else what the backend has pending (a wake that has come: a poll).
  std::optional<Event> ev = std::exchange(waited_, std::nullopt);
  if (!ev) ev = backend_.WaitEvent(now);
  if (ev) {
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
  while (true) {
    while (Turn()) {
    }
    if (terminated_) return true;
    if (!Wait(end)) return false;
  }
}

bool Application::Wait(std::optional<TimePoint> end) {
  // The backend's wait may wake up late by up to its lateness, so it is asked to wake that much
  // before the step is due; from there on it is polled until then (a short final approach). Only
  // an event changes the plan, and an event ends the wait.
  const auto lateness = std::min<SteadyClock::duration>(backend_.WakeLateness(), kLongestFinalApproach);
  const std::optional<TimePoint> run = NextWake();
  while (true) {
    const TimePoint now = backend_.Time().Now();
    if (run && now >= *run) return true;  // the step is due: the turn polls first, then takes it
    std::optional<TimePoint> wake;
    if (run) wake = *run - lateness;
    if (end && (!wake || *end < *wake)) wake = end;
    if ((waited_ = backend_.WaitEvent(wake))) return true;
    if (end && backend_.Time().Now() >= *end && !(run && *run <= *end)) return false;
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
      Refreshed(ev->refresh);
      return;  // the display's report: nothing runs, nothing is presented
    case EventKind::Shown:
      Shown(ev->shown);
      return;
    case EventKind::Key: {
      if (listener_) {
        turn_.key = ev->key;
        turn_.key_time = ev->at.value_or(backend_.Time().Now());
        listener_->KeyRead(turn_);
      }
      if (startup_failed_ && ev->key != kKeyEscape) break;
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
