// A tiny program on the real-window backend alone, driven by test_platform_window.sh: it paints,
// opens error boxes and logs every event on stdout so the script can check screen and order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/linux/x11/x11_backend.h"
#include "platform/text_renderer.h"

using namespace platform;

namespace {

constexpr int kTextX = 40, kTextY = 30, kTextPx = 32;
constexpr char kText[] = "\x8E\xC0\x8C\xB1";  // 実験
constexpr char kCaption[] = "window_probe";  // the title the program file name gives
// ファイルがありません. (the file is missing)
constexpr char kMessage[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";

void Log(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string RectText(Rect r) {
  return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) + " " +
         std::to_string(r.Bottom);
}

// Draws the background and the text, and logs one pixel of the text that came out white.
void Paint(Surface& canvas, TextRenderer& text, TColor background) {
  canvas.Fill(canvas.Bounds(), background);
  Rect band = text.Draw(canvas, kTextX, kTextY, kText, kTextPx, true, clWhite, background, canvas.Bounds());
  for (int y = band.Top; y < band.Bottom; ++y) {
    for (int x = band.Left; x < band.Right; ++x) {
      if (canvas.At(x, y) == clWhite) {
        Log("text " + std::to_string(x) + " " + std::to_string(y));
        return;
      }
    }
  }
}

// Logs where the box will be: a face pixel in the screen's centre column (between the message and
// the button) and the centre of its OK button.
void LogBoxPlace(TextRenderer& text, const TScreen& screen) {
  const MessageBoxOnScreen box = LayOutMessageBox(text, screen, kCaption, kMessage);
  const auto [ok_x, ok_y] = box.OkCentreOnScreen();
  Log("box " + RectText(box.place) + " face " + std::to_string(screen.Width / 2) + " " +
      std::to_string(box.OkOnScreen().Top - 3) + " ok " + std::to_string(ok_x) + " " + std::to_string(ok_y));
}

// Waits out a few short deadlines and logs whether any came back before its time.
void CheckDeadlines(X11Backend& backend) {
  bool early = false;
  long worst_us = 0;
  for (int i = 0; i < 10; ++i) {
    const TimePoint deadline = backend.Time().Now() + std::chrono::milliseconds(15);
    while (backend.WaitEvent(deadline)) {
    }
    const auto late = backend.Time().Now() - deadline;
    early = early || late < SteadyClock::duration::zero();
    const long late_us = std::chrono::duration_cast<std::chrono::microseconds>(late).count();
    worst_us = std::max(worst_us, late_us);
  }
  Log(std::string(early ? "deadline early" : "deadline ok") + " worst_late_us " + std::to_string(worst_us));
}

}  // namespace

int Run(bool box_before_show) {
  X11Backend backend;
  TextRenderer text;
  const TScreen screen = backend.Screen();
  Log("screen " + std::to_string(screen.Width) + " " + std::to_string(screen.Height) + " " +
      std::to_string(screen.PixelsPerInch));
  Surface canvas(screen.Width, screen.Height);
  TColor background = clMaroon;

  // Boxes asked for and not yet dismissed; the backend shows one at a time, the next after the
  // dismissal of the one before, as the application does.
  int boxes_asked = 0;
  auto ask_for_box = [&] {
    LogBoxPlace(text, screen);
    if (boxes_asked++ == 0) backend.ShowMessageBox(kCaption, kMessage);
  };

  backend.OpenWindow("window_probe");
  if (box_before_show) ask_for_box();  // as when the start-up routine fails while the window is still hidden
  backend.ShowWindow();
  while (true) {
    const std::optional<Event> next = backend.WaitEvent(std::nullopt);
    if (!next) continue;
    const Event& e = *next;
    switch (e.kind) {
      case EventKind::Repaint:
        Log("repaint " + RectText(e.area));
        Paint(canvas, text, background);
        backend.Present(canvas, e.area, std::nullopt);
        break;
      case EventKind::Key: {
        Log("key " + std::to_string(e.key));
        if (e.key == kKeyEscape) return 0;
        // Enter opens one box, B two at once (the second waits for the first).
        const int boxes = e.key == kKeyEnter ? 1 : e.key == 'B' ? 2 : 0;
        for (int i = 0; i < boxes; ++i) ask_for_box();
        if (e.key == 'T') CheckDeadlines(backend);
        break;
      }
      case EventKind::BoxDismissed:
        Log("dismissed");
        if (--boxes_asked > 0) backend.ShowMessageBox(kCaption, kMessage);
        background = background == clYellow ? clMaroon : clYellow;
        Paint(canvas, text, background);
        backend.Present(canvas, canvas.Bounds(), std::nullopt);
        break;
      case EventKind::Quit: Log("quit"); return 0;
      case EventKind::Refresh:  // the display's reports: this probe plans nothing on them
      case EventKind::Shown: break;
    }
  }
}

// With the argument "box-first" an error box opens before the window is shown.
int main(int argc, char** argv) {
  try {
    return Run(argc > 1 && std::string(argv[1]) == "box-first");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_probe: %s\n", e.what());
    return 1;
  }
}
