// The program's window: position and size, canvas, timer, screen metrics, Close, and the three
// handlers that the application calls.
#pragma once

#include <string>

#include "platform/canvas.h"
#include "platform/timer.h"
#include "platform/types.h"

namespace platform {

class Application;

struct TScreen {
  int Width = 0;   // full size of the primary display, pixels
  int Height = 0;
  int PixelsPerInch = 96;
};

class TForm {
 public:
  explicit TForm(Application& application);
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Window position and size (screen pixels); setting an unchanged value does nothing.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);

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
  Rect ScreenRect() const { return Rect{left_, top_, left_ + width_, top_ + height_}; }

 private:
  void Placed();

  Application& application_;
  // Design-time place and client size; every program replaces them at start-up.
  int left_ = 192, top_ = 107, width_ = 688, height_ = 453;
};

}  // namespace platform
