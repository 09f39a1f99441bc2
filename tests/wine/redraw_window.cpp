// redraw_window.exe TITLE: asks Windows to repaint the whole of the top-level window titled TITLE,
// as the system does when a window that covered it goes away: its client area is invalidated and
// erased (RedrawWindow), so that the window gets a WM_PAINT for all of it. Wine keeps each window's
// pixels and sends no WM_PAINT when a window is uncovered; the tests bring the repaint about with
// this instead. Exit code 0 once asked, 1 when no window has that title.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: redraw_window.exe TITLE\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    std::fprintf(stderr, "redraw_window: no window titled '%s'\n", argv[1]);
    return 1;
  }
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return 0;
}
