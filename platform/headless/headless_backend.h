// A virtual screen, clock and keyboard for tests: events are scripted at virtual times, ticks come
// exactly at their deadlines, and what was drawn is kept as pixels and as a list of operations.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/canvas.h"

namespace platform {

class Application;

class HeadlessBackend : public Backend, public DrawObserver {
 public:
  explicit HeadlessBackend(ScreenMetrics screen = {});

  // --- Backend ---
  ScreenMetrics Screen() const override { return screen_; }
  TimePoint Now() override { return now_; }
  void CreateWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  Event WaitEvent(std::optional<TimePoint> deadline) override;
  void Present(const Surface& surface, Rect area) override;
  void ShowMessageBox(TextRenderer& text, const std::string& caption_cp932,
                      const std::string& message_cp932) override;

  // --- DrawObserver: every drawing operation, stamped with the virtual time ---
  void OnDraw(const DrawOp& op) override;

  // --- scripting (all at the current virtual time unless a delay is given) ---
  void PressKey(Word key, std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void Repaint(Rect area, std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void RepaintAll(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  void DismissBox(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  // Drives the application (one Dispatch per event or tick) until `span` of virtual time has passed
  // or it has quit; the clock then stands at the end of the span. Returns 0 once the application
  // has quit, -1 while it runs.
  int RunFor(Application& app, std::chrono::milliseconds span);

  // --- inspection ---
  struct TimedOp {
    std::chrono::milliseconds at;  // since the start of the virtual clock
    DrawOp op;
  };
  struct Box {
    std::chrono::milliseconds at;
    std::string caption;  // cp932
    std::string message;  // cp932
  };
  std::vector<TimedOp>& Ops() { return ops_; }
  const std::vector<Box>& Boxes() const { return boxes_; }
  // The window as last presented (screen pixels).
  const Surface& Screenshot() const { return presented_; }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
  }
  bool Shown() const { return shown_; }
  bool BoxOpen() const { return open_boxes_ > 0; }
  void KeepOps(bool keep) { keep_ops_ = keep; }

 private:
  struct Scripted {
    TimePoint at;
    Event event;
  };
  void Schedule(TimePoint at, Event ev);
  // The next scripted event or tick due no later than `until`, with the clock moved to it.
  std::optional<Event> Next(std::optional<TimePoint> deadline, TimePoint until);

  ScreenMetrics screen_;
  TimePoint start_;
  TimePoint now_;
  bool shown_ = false;
  bool first_repaint_pending_ = false;
  int open_boxes_ = 0;
  bool keep_ops_ = true;
  std::deque<Scripted> script_;
  std::vector<TimedOp> ops_;
  std::vector<Box> boxes_;
  Surface presented_;
};

}  // namespace platform
