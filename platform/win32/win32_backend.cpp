// The stimulus window as a Win32 pop-up window, its message loop with precise deadlines, and the
// system's message box run on a helper thread so that the loop goes on while it is up.
#include "platform/win32/win32_backend.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/box_controller.h"
#include "platform/event_queue.h"
#include "platform/interrupt.h"
#include "platform/keys.h"
#include "platform/text_codec.h"
#include "platform/win32/compositor.h"
#include "platform/win32/dll_proc.h"  // after the portable headers
#include "platform/win32/windows_api.h"

#include <mmsystem.h>

namespace platform {
namespace {

// How late a wake-up of the waitable timer comes, at worst in ordinary running (the application
// polls through this last stretch before a deadline). The fallback timer (1 ms system timer
// resolution) wakes up later than the high-resolution one.
constexpr auto kWakeLateness = std::chrono::microseconds(1500);
constexpr auto kWakeLatenessCoarse = std::chrono::microseconds(1900);

// While presenting on the compositor's frame, the wait wakes at least this often to report the
// compositor's latest refresh (the refresh plan is kept by them, as on a display that reports each).
constexpr auto kFollowRefresh = std::chrono::milliseconds(8);

// Posted by the message box's thread when the user has closed the box.
constexpr UINT kBoxClosed = WM_APP + 1;
// Posted to the window's thread by the compositor's when a present's report is ready.
constexpr UINT kPresentReported = WM_APP + 2;

// The wait for a present held back sleeps at least this long: when the refresh before its own is
// due but the compositor has not counted it yet, it looks again this much later.
constexpr auto kHeldRecheck = std::chrono::microseconds(200);

// Not in every SDK's headers: Windows 10 1803 and later.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));

constexpr wchar_t kWindowClass[] = L"StimulusWindow";

std::wstring WideFromCodePoints(const std::u32string& text) {
  const std::u16string utf16 = Utf16FromCodePoints(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::wstring WideFromUtf8(const std::string& utf8) { return WideFromCodePoints(CodePointsFromUtf8(utf8)); }

// Positions and sizes in physical pixels: per-monitor v2 (Windows 10 1703 on), else system-wide.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto set = ProcFrom<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(kPerMonitorAwareV2)) return;
  }
  SetProcessDPIAware();
}

TScreen PrimaryMonitor() {
  TScreen screen;
  screen.Width = GetSystemMetrics(SM_CXSCREEN);
  screen.Height = GetSystemMetrics(SM_CYSCREEN);
  if (screen.Width <= 0 || screen.Height <= 0) throw std::runtime_error("cannot read the screen size");
  HDC dc = GetDC(nullptr);
  if (dc != nullptr) {
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    if (ppi > 0) screen.PixelsPerInch = ppi;
    ReleaseDC(nullptr, dc);
  }
  return screen;
}

struct BoxRequest {
  HWND notify;         // the stimulus window, or
  DWORD notify_thread;  // the loop's thread while there is no window
  std::wstring caption, text;
};

DWORD WINAPI RunMessageBox(void* param) {
  BoxRequest* request = static_cast<BoxRequest*>(param);
  MessageBoxW(nullptr, request->text.c_str(), request->caption.c_str(),
              MB_OK | MB_ICONSTOP | MB_TOPMOST | MB_SETFOREGROUND);
  if (request->notify != nullptr) {
    PostMessageW(request->notify, kBoxClosed, 0, 0);
  } else {
    PostThreadMessageW(request->notify_thread, kBoxClosed, 0, 0);
  }
  delete request;
  return 0;
}

}  // namespace

struct Win32Backend::Impl {
  TScreen screen;
  SystemClock clock;
  HWND window = nullptr;
  HDC dc = nullptr;  // the window's own (CS_OWNDC)
  HANDLE timer = nullptr;
  bool coarse_timer = false;  // timeBeginPeriod(1) is in force
  EventQueue ready;  // events for the caller
  // The error boxes: whether one is up (its thread running) and the ones waiting. The system's box
  // takes its own keys; the controller keeps the window's from the application meanwhile.
  BoxController boxes;
  bool shown = false;
  // Presenting on the compositor's frame (none: at once), and where presents go.
  std::unique_ptr<Compositor> compositor;
  std::string present_source;
  std::uint64_t last_refresh_told = 0;  // the latest refresh reported as a Refresh event

  // A present handed over for a refresh more than one ahead of the compositor's: its area's pixels
  // as they were then, drawn once the refresh before its own has come.
  struct Held {
    Rect area;
    std::uint64_t refresh = 0;
    std::vector<std::uint32_t> pixels;  // the area's rows, top down
  };
  std::deque<Held> held;  // in the order they were handed over, their refreshes rising

  // The compositor's latest refresh, reported when it is new.
  void FollowRefresh() {
    if (!compositor) return;
    const auto latest = compositor->LatestRefresh();
    if (!latest || latest->count <= last_refresh_told) return;
    last_refresh_told = latest->count;
    Event ev = Event::Of(EventKind::Refresh);
    ev.refresh = *latest;
    ready.Push(ev);
  }

  // Copies `area` of the window from `rows` (the area's top row, `stride` pixels a row, the area's
  // left edge at `left` in each) and hands it to the system.
  void Draw(const std::uint32_t* rows, int stride, int left, Rect area) {
    const int width = area.Right - area.Left, height = area.Bottom - area.Top;
    // The rows of the area as a top-down DIB of their own: 0x00RRGGBB is BI_RGB's 32-bit layout.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = stride;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.Left, area.Top, static_cast<DWORD>(width), static_cast<DWORD>(height), left, 0, 0,
                      static_cast<UINT>(height), rows, &info, DIB_RGB_COLORS);
    GdiFlush();
  }
  void Draw(const Surface& surface, Rect area) { Draw(surface.Row(area.Top), surface.width, area.Left, area); }
  void Draw(const Held& present) {
    Draw(present.pixels.data(), present.area.Right - present.area.Left, 0, present.area);
  }

  // Holds a present for `refresh`, with a copy of its pixels: the surface is the application's.
  void Hold(const Surface& surface, Rect area, std::uint64_t refresh) {
    Held present{area, refresh, {}};
    const auto width = static_cast<std::size_t>(area.Right - area.Left);
    present.pixels.resize(width * static_cast<std::size_t>(area.Bottom - area.Top));
    std::uint32_t* to = present.pixels.data();
    for (int y = area.Top; y < area.Bottom; ++y, to += width) std::copy_n(surface.Row(y) + area.Left, width, to);
    held.push_back(std::move(present));
  }

  // The presents held back whose time has come, drawn and handed to the compositor in their order.
  void DrawHeld() {
    while (compositor && !held.empty() && !compositor->DrawFrom(held.front().refresh)) {
      compositor->Present([this] { Draw(held.front()); });
      held.pop_front();
    }
  }

  // How long the wait may sleep before the first held present is to be drawn (none: none is held).
  std::optional<SteadyClock::duration> UntilHeld() const {
    if (!compositor || held.empty()) return std::nullopt;
    const auto from = compositor->DrawFrom(held.front().refresh);
    if (!from) return SteadyClock::duration::zero();
    return std::max<SteadyClock::duration>(*from - SteadyClock::now(), kHeldRecheck);
  }

  // The compositor's reports as Shown events. Once it has stopped: the presents held back go out
  // at once, each reported without a refresh, and so does every present from here on.
  void TakeReports() {
    if (!compositor) return;
    const bool stopped = !compositor->Stopped().empty();
    for (PresentReport& report : compositor->TakeReports()) {
      Event ev = Event::Of(EventKind::Shown);
      ev.shown = std::move(report);
      ready.Push(ev);
    }
    if (!stopped) return;
    for (const Held& present : held) {
      Draw(present);
      Event ev = Event::Of(EventKind::Shown);
      ev.shown.given_up = SteadyClock::now();
      ev.shown.mode = "unreported";
      ready.Push(ev);
    }
    held.clear();
    present_source = compositor->Source();
    compositor.reset();
  }

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  void QueueRepaint(Rect area) { ready.PushRepaint(area, ScreenRect()); }

  void SetTopMost(bool top_most) {
    if (window == nullptr) return;
    SetWindowPos(window, top_most ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  // Shows the controller's box up: the system's box on a thread of its own.
  void OpenBox() {
    SetTopMost(false);  // the box goes above the window
    const BoxTexts& texts = boxes.Current();
    auto* request = new BoxRequest{window, GetCurrentThreadId(), WideFromCodePoints(DecodeCp932(texts.caption_cp932)),
                                   WideFromCodePoints(DecodeCp932(texts.message_cp932))};
    HANDLE thread = CreateThread(nullptr, 0, RunMessageBox, request, 0, nullptr);
    if (thread == nullptr) {
      delete request;
      throw std::runtime_error("cannot start the error box's thread");
    }
    CloseHandle(thread);
  }

  void BoxClosed() {
    if (boxes.Close() != BoxController::Outcome::Dismissed) return;
    ready.Push(Event::Of(EventKind::BoxDismissed));
    if (boxes.Up()) return OpenBox();
    SetTopMost(true);
    if (shown) SetForegroundWindow(window);  // the keys come back to the window
  }

  // A key to the window: the application's, unless a box is up. Windows numbers its keys as the
  // key table does.
  void PushKey(WPARAM wparam) {
    const Word code = KeyFromVirtualKey(static_cast<unsigned>(wparam & 0xFFFF));
    if (boxes.Key(code, BoxController::KeyTarget::Window) != BoxController::Outcome::Window) return;
    Event ev = Event::Of(EventKind::Key);
    ev.key = code;
    ready.Push(ev);
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        QueueRepaint(Rect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // the repaint fills the area with the window's colour itself
      case WM_KEYDOWN:
        PushKey(wparam);
        return 0;
      case WM_SYSKEYDOWN:  // Alt, F10 and keys held with Alt; the system still gets Alt+F4
        PushKey(wparam);
        handled = false;
        return 0;
      case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;  // no menu loop to stall the timer
        handled = false;
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(lparam) == HTCLIENT) {
          SetCursor(nullptr);  // no pointer over the stimuli
          return TRUE;
        }
        handled = false;
        return 0;
      case WM_CLOSE:
        ready.Push(Event::Of(EventKind::Quit));
        return 0;
      case kBoxClosed:
        BoxClosed();
        return 0;
      default:
        handled = false;
        return 0;
    }
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->window == window) {
      bool handled = false;
      const LRESULT result = self->Handle(message, wparam, lparam, handled);
      if (handled) return result;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Dispatches every message that is waiting; the window procedure queues the events.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ready.Push(Event::Of(EventKind::Quit));
        continue;
      }
      if (msg.hwnd == nullptr && msg.message == kBoxClosed) {
        BoxClosed();
        continue;
      }
      if (msg.hwnd == nullptr && msg.message == kPresentReported) continue;  // taken by TakeReports
      DispatchMessageW(&msg);
    }
  }

  // Sleeps until a message arrives or `timeout` passes (forever without one).
  void Wait(std::optional<SteadyClock::duration> timeout) {
    if (!timeout) {
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count() / 100);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      ::Sleep(0);
      return;
    }
    MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
};

Win32Backend::Win32Backend(bool present_immediately) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  BecomeDpiAware();
  d.screen = PrimaryMonitor();
  d.timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (d.timer == nullptr) {
    d.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (d.timer == nullptr) throw std::runtime_error("cannot create a waitable timer");
    timeBeginPeriod(1);
    d.coarse_timer = true;
  }
  if (present_immediately) {
    d.present_source = "at once (--present immediate)";
  } else {
    // The compositor's thread posts its wake to this thread: its message queue made first.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    d.compositor = Compositor::Start(&d.present_source, kPresentReported);
  }
}

Win32Backend::~Win32Backend() {
  Impl& d = *impl_;
  d.compositor.reset();
  if (d.window != nullptr) {
    HWND window = d.window;
    d.window = nullptr;  // no more events from here on
    DestroyWindow(window);
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  }
  if (d.coarse_timer) timeEndPeriod(1);
  if (d.timer != nullptr) CloseHandle(d.timer);
}

TScreen Win32Backend::Screen() const { return impl_->screen; }

const Clock& Win32Backend::Time() const { return impl_->clock; }

SteadyClock::duration Win32Backend::WakeLateness() const {
  return impl_->coarse_timer ? kWakeLatenessCoarse : kWakeLateness;
}

void Win32Backend::OpenWindow(const std::string& caption_utf8) {
  Impl& d = *impl_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = Impl::WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) throw std::runtime_error("cannot register the window class");
  const std::wstring caption = WideFromUtf8(caption_utf8);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, caption.c_str(), WS_POPUP, 0, 0, d.screen.Width,
                                d.screen.Height, nullptr, nullptr, instance, &d);
  if (window == nullptr) throw std::runtime_error("cannot create the window");
  d.window = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
  d.dc = GetDC(window);
}

void Win32Backend::ShowWindow() {
  Impl& d = *impl_;
  const bool box_up = d.boxes.Up();
  ::ShowWindow(d.window, box_up ? SW_SHOWNA : SW_SHOW);  // a box opened meanwhile keeps the keys
  if (!box_up) {
    SetForegroundWindow(d.window);
    SetFocus(d.window);
  }
  d.shown = true;
  // The WM_PAINT of the showing folds into this one repaint of the whole screen.
  ValidateRect(d.window, nullptr);
  d.QueueRepaint(d.ScreenRect());
}

std::optional<Event> Win32Backend::WaitEvent(std::optional<TimePoint> wake) {
  Impl& d = *impl_;
  while (true) {
    // The console's Ctrl+C or close (platform/interrupt.h) ends the session as a quit request does.
    if (InterruptSignal() != 0) return Event::Of(EventKind::Quit);
    d.Pump();
    d.TakeReports();
    d.DrawHeld();
    d.FollowRefresh();
    if (auto e = d.ready.Pop()) return e;
    std::optional<SteadyClock::duration> sleep;
    if (wake) {
      sleep = *wake - SteadyClock::now();
      if (*sleep <= SteadyClock::duration::zero()) return std::nullopt;
    }
    // On the compositor's frame, each refresh is reported as it comes, and a present held back is
    // drawn once the refresh before its own has come.
    if (d.compositor && (!sleep || *sleep > kFollowRefresh)) sleep = kFollowRefresh;
    if (const auto held = d.UntilHeld(); held && *held < *sleep) sleep = held;
    d.Wait(sleep);
  }
}

SteadyClock::duration Win32Backend::DrawBudget() const {
  return impl_->compositor ? SteadyClock::duration(Compositor::kDrawBudget) : SteadyClock::duration::zero();
}

PresentReporting Win32Backend::Present(const Surface& surface, Rect area, std::optional<std::uint64_t> refresh) {
  Impl& d = *impl_;
  if (d.window == nullptr || d.dc == nullptr) return PresentReporting::Never;
  area = area.Intersect(surface.Bounds()).Intersect(d.ScreenRect());
  if (area.Empty()) return PresentReporting::Never;
  d.TakeReports();  // a compositor that stopped: at once from here on
  if (!d.compositor) {
    d.Draw(surface, area);
    return PresentReporting::Never;  // out at once; when the display showed it is not known
  }
  d.DrawHeld();
  // Drawn now when its refresh is the compositor's next (or has passed, or none was given) and
  // nothing held back goes before it; else held back until the refresh before its own, so that no
  // earlier frame takes it. Either way its report follows from the compositor's thread.
  if (!d.held.empty()) {
    d.Hold(surface, area, std::max(refresh.value_or(0), d.held.back().refresh));
  } else if (refresh && d.compositor->DrawFrom(*refresh)) {
    d.Hold(surface, area, *refresh);
  } else {
    d.compositor->Present([&] { d.Draw(surface, area); });
  }
  return PresentReporting::Later;
}

std::string Win32Backend::PresentSource() const {
  return impl_->compositor ? impl_->compositor->Source() : impl_->present_source;
}

void Win32Backend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  Impl& d = *impl_;
  if (d.boxes.Open(BoxTexts{caption_cp932, message_cp932})) d.OpenBox();
}

}  // namespace platform
