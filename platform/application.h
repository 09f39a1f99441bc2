// The application object: owns the canvas surface and the text renderer, runs the event loop that
// calls the form's handlers one at a time, and reports exceptions that escape them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/canvas.h"
#include "platform/form.h"
#include "platform/surface.h"
#include "platform/text_renderer.h"

namespace platform {

class Application {
 public:
  // title: the program's name, as shown in the caption of its error boxes.
  Application(Backend& backend, std::string title);
  ~Application();

  const TScreen& Screen() const { return screen_; }
  TCanvas& Canvas() { return *canvas_; }
  TimePoint Now() { return backend_.Now(); }
  const std::string& Title() const { return title_; }
  TextRenderer& Text() { return *text_; }
  const Surface& Pixels() const { return surface_; }

  // Creates the window (hidden), runs the form's start-up handler, then shows the window; its
  // first repaint runs the start-up handler again.
  void Start(TForm& form);
  // Dispatches the backend's events until the quit request; returns the exit code: 0, or
  // kExitAfterErrorBox when an error box was shown (a launch script can tell such a session).
  int Run();
  // One turn of the loop: handles one event, then presents what it drew.
  void Dispatch(const Event& ev);
  // When the timer wants its next tick (none while it is off).
  std::optional<TimePoint> NextDeadline() const;
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The form moved or changed size.
  void FormPlaced(const TForm& form);
  void SetDrawObserver(DrawObserver* observer) { canvas_->SetObserver(observer); }

  // The caption of the error box for a program file path ('/' or '\\' between folders): the file's
  // name up to its first dot, first character unchanged, the rest in lower case.
  static std::string TitleFromPath(const std::string& path);
  // The error box's text for an exception message: "." appended when the last byte sorts above ".".
  static std::string BoxText(const std::string& message);

 private:
  // Runs a handler; an exception that escapes it is reported and the program goes on.
  void RunHandler(const std::function<void()>& handler);
  // Runs the start-up handler with the start-up error rules (see startup_failed_).
  void RunStartup(const std::function<void()>& handler);
  void Report(const std::string& message, const std::string& detail);
  void Paint(Rect area);
  void UpdateClip();
  void PresentDirty();

  Backend& backend_;
  std::string title_;
  TScreen screen_;
  Surface surface_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<TCanvas> canvas_;
  TForm* form_ = nullptr;
  bool shown_ = false;
  bool terminated_ = false;
  int boxes_open_ = 0;
  bool box_shown_ = false;
  std::optional<Rect> paint_area_;
  // A start-up that raised leaves the program on its start screen: timer off, only Escape acted
  // on, until a later start-up succeeds. The same start-up error is reported once.
  bool startup_failed_ = false;
  std::string last_startup_error_;
};

}  // namespace platform
