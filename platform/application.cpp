// Event loop, deadlines, placement, repaint handling, what is presented, and the error report.
#include "platform/application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/command_line.h"
#include "platform/cp932.h"
#include "platform/errors.h"

namespace platform {
namespace {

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
  boxes_.push_back(text);
  box_shown_ = true;
  if (boxes_.size() == 1) backend_.ShowMessageBox(title_, text);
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
  RunStartup([&form] { form.FormCreate(); });
  canvas_->TakeDirty();  // drawn while hidden: not seen
  turn_.marks.clear();
  backend_.ShowWindow();
  shown_ = true;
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

void Application::Present(std::optional<Frame> frame) {
  // What changed on the canvas, plus what the screen lost: every backend presents exactly this.
  Rect area = canvas_->TakeDirty().Union(exposed_).Intersect(surface_.Bounds());
  exposed_ = Rect{};
  if (marker_ && shown_) area = marker_->BeforePresent(surface_, area);
  if (!shown_ || area.Empty()) return;
  const std::optional<PresentReport> report = backend_.Present(surface_, area, frame);
  if (report) tally_.Add(report->frames_late, report->mode);
  if (!listener_) return;
  if (report) {
    turn_.presented = report->shown;
    turn_.frame = report->frame;
    turn_.frames_late = report->frames_late;
  } else {
    turn_.presented = backend_.Time().Now();
  }
}

std::string Application::PresentSummary() const {
  if (tally_.Presents() == 0) return {};
  return tally_.Summary() + "; " + backend_.PresentSource();
}

void Application::TellListener() {
  if (!listener_) return;
  // A box's presentation is the backend's: it was opened when the handler raised.
  if (!turn_.marks.empty() || turn_.key || turn_.box) listener_->Turn(turn_);
  turn_ = SessionTurn{};
}

int Application::Run() {
  Loop(std::nullopt);
  return box_shown_ ? kExitAfterErrorBox : kExitOk;
}

bool Application::RunUntil(TimePoint end) { return Loop(end); }

std::optional<Application::TickPlan> Application::PlanTick() const {
  const std::optional<TimePoint> deadline = form_->NextTick();
  if (!deadline) return std::nullopt;
  TickPlan plan{*deadline, *deadline, backend_.FrameFor(*deadline)};
  if (plan.frame) plan.run_at = std::min(*deadline, plan.frame->time - backend_.DrawBudget());
  return plan;
}

bool Application::Loop(std::optional<TimePoint> end) {
  while (!terminated_) {
    const std::optional<TickPlan> tick = PlanTick();
    if (listener_) listener_->Idle(backend_.Time().Now(), tick ? std::optional(tick->run_at) : std::nullopt);
    auto ev = NextEvent(tick, end);
    if (!ev) return false;
    Dispatch(*ev, tick);
  }
  return true;
}

std::optional<Event> Application::NextEvent(const std::optional<TickPlan>& tick, std::optional<TimePoint> end) {
  // The backend's wait may wake up late by up to its lateness, so it is asked to wake that much
  // before the tick is due; from there on it is polled until then (a short final approach).
  const auto lateness = std::min<SteadyClock::duration>(backend_.WakeLateness(), kLongestFinalApproach);
  const bool ticking = tick.has_value();
  const TimePoint due_at = ticking ? tick->run_at : TimePoint{};
  while (true) {
    const TimePoint now = backend_.Time().Now();
    const bool due = ticking && now >= due_at;
    std::optional<TimePoint> wake;
    if (due) {
      wake = now;  // a poll: what is pending when the tick is due goes first
    } else if (ticking) {
      wake = due_at - lateness;
    }
    if (end && (!wake || *end < *wake)) wake = end;
    if (auto ev = backend_.WaitEvent(wake)) return ev;
    if (due) return Event{EventKind::Deadline, 0, {}, {}};
    if (end && backend_.Time().Now() >= *end && !(ticking && due_at <= *end)) return std::nullopt;
  }
}

void Application::Dispatch(const Event& ev, const std::optional<TickPlan>& tick) {
  std::optional<Frame> frame;
  switch (ev.kind) {
    case EventKind::Deadline:
      if (!tick) break;
      turn_.deadline = tick->deadline;
      frame = tick->frame;
      handler_clock_.HoldAtLeast(tick->deadline);
      RunHandler([this] { form_->Tick(); });
      handler_clock_.HoldAtLeast(std::nullopt);
      break;
    case EventKind::Key: {
      if (!boxes_.empty()) break;
      if (listener_) {
        turn_.key = ev.key;
        turn_.key_time = ev.at.value_or(backend_.Time().Now());
      }
      if (startup_failed_ && ev.key != VK_ESCAPE) break;
      Word key = ev.key;
      RunHandler([&] { form_->OnKeyDown(key, 0); });
      break;
    }
    case EventKind::Repaint:
      Paint(ev.area);
      break;
    case EventKind::BoxDismissed:
      if (boxes_.empty()) break;
      boxes_.pop_front();
      if (!boxes_.empty()) backend_.ShowMessageBox(title_, boxes_.front());
      break;
    case EventKind::Quit:
      terminated_ = true;
      break;
  }
  Present(frame);
  TellListener();
}

}  // namespace platform
