// Event loop, repaint handling and the error report.
#include "platform/application.h"

#include <cctype>
#include <cstdio>

#include "platform/command_line.h"
#include "platform/cp932.h"
#include "platform/errors.h"

namespace platform {
namespace {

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
    : backend_(backend), title_(std::move(title)), text_(std::make_unique<TextRenderer>()) {
  ScreenMetrics m = backend_.Screen();
  screen_ = TScreen{m.Width, m.Height, m.PixelsPerInch};
  surface_ = Surface(m.Width, m.Height, clBlack);
  canvas_ = std::make_unique<TCanvas>(surface_, *text_, m.PixelsPerInch);
}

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

void Application::FormPlaced(const TForm& form) {
  if (&form == form_ || form_ == nullptr) UpdateClip();
}

void Application::UpdateClip() {
  if (form_ == nullptr) return;
  Rect clip = form_->ScreenRect();
  if (paint_area_) clip = clip.Intersect(*paint_area_);
  canvas_->SetClip(clip);
}

void Application::Report(const std::string& message, const std::string& detail) {
  std::string text = BoxText(message);
  std::fprintf(stderr, "%s: %s%s%s\n", title_.c_str(), Cp932ToUtf8(text).c_str(), detail.empty() ? "" : " -- ",
               Cp932ToUtf8(detail).c_str());
  ++boxes_open_;
  box_shown_ = true;
  backend_.ShowMessageBox(*text_, title_, text);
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
  UpdateClip();
  backend_.CreateWindow("Form1");
  RunStartup([&form] { form.FormCreate(); });
  canvas_->TakeDirty();  // drawn while hidden: not seen
  backend_.ShowWindow();
  shown_ = true;
}

void Application::Paint(Rect area) {
  // The system fills the part to repaint with the window's colour, then the paint handler draws,
  // confined to that part.
  paint_area_ = area;
  UpdateClip();
  canvas_->FillBackground(area, clBtnFace);
  RunStartup([this] { form_->FormCreate(); });
  paint_area_.reset();
  UpdateClip();
}

void Application::PresentDirty() {
  Rect dirty = canvas_->TakeDirty();
  if (shown_ && !dirty.Empty()) backend_.Present(surface_, dirty);
}

std::optional<TimePoint> Application::NextDeadline() const { return form_->Timer1.Deadline(); }

int Application::Run() {
  while (!terminated_) Dispatch(backend_.WaitEvent(NextDeadline()));
  return box_shown_ ? kExitAfterErrorBox : kExitOk;
}

void Application::Dispatch(const Event& ev) {
  switch (ev.kind) {
    case EventKind::Deadline: {
      auto due = form_->Timer1.Deadline();
      if (due && backend_.Now() >= *due) RunHandler([this] { form_->Timer1.Fire(); });
      break;
    }
    case EventKind::Key: {
      if (boxes_open_ > 0) break;
      if (startup_failed_ && ev.key != VK_ESCAPE) break;
      Word key = ev.key;
      RunHandler([&] { form_->OnKeyDown(key, 0); });
      break;
    }
    case EventKind::Repaint:
      Paint(ev.area);
      break;
    case EventKind::BoxDismissed:
      if (boxes_open_ > 0) --boxes_open_;
      break;
    case EventKind::Quit:
      terminated_ = true;
      break;
  }
  PresentDirty();
}

}  // namespace platform
