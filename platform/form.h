// The program's window: position and size, canvas, timer, screen metrics, Close, and the three
// handlers that the application calls.
#pragma once

#include <optional>
#include <string>

#include "platform/canvas.h"
#include "platform/session.h"
#include "platform/timer.h"
#include "platform/types.h"

namespace platform {

class Application;

class TForm {
 public:
  explicit TForm(Application& application);
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Window position and size (screen pixels), held by the application; setting an unchanged
  // value does nothing.
  int Left() const { return ScreenRect().Left; }
  int Top() const { return ScreenRect().Top; }
  int Width() const { return ScreenRect().Right - ScreenRect().Left; }
  int Height() const { return ScreenRect().Bottom - ScreenRect().Top; }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);

  // Names what the handler running now shows (or a fact of the run), for the session record;
  // Recording says whether one is kept (a mark that costs work to make can be left out).
  void Mark(SessionMark mark);
  bool Recording() const;

  // Posts the quit request: the calling handler runs on to its end, then the program exits 0.
  void Close();

  const TScreen& Screen;
  TCanvas& Canvas;
  TTimer Timer1;

  // The three handlers a program supplies. The start-up routine is bound to both OnCreate and
  // OnPaint: it runs at creation and at every repaint; Timer1Timer is bound to Timer1.OnTimer.
  virtual void FormCreate() {}
  virtual void OnKeyDown(Word& /*Key*/, TShiftState /*Shift*/) {}
  virtual void Timer1Timer() {}

  // The part of the screen the window covers.
  Rect ScreenRect() const;

  // --- used by the application ---
  // When the timer's next tick is due (none while it is off), and that tick.
  std::optional<TimePoint> NextTick() const { return Timer1.Deadline(); }
  void Tick() { Timer1.Fire(); }

 private:
  void Place(int left, int top, int width, int height);

  Application& application_;
};

}  // namespace platform
