// The stimulus window as a Win32 pop-up window, its message loop with precise deadlines, and the
// system's message box run on a helper thread so that the loop goes on while it is up.
#include "platform/win32/win32_backend.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/cp932.h"
#include "platform/event_queue.h"
#include "platform/interrupt.h"
#include "platform/text_codec.h"
#include "platform/win32/windows_api.h"  // after the portable headers

#include <dwmapi.h>  // its types only: the functions are looked up in dwmapi.dll when the backend starts
#include <mmsystem.h>

namespace platform {
namespace {

// How late a wake-up of the waitable timer comes, at worst in ordinary running (the application
// polls through this last stretch before a deadline). The fallback timer (1 ms system timer
// resolution) wakes up later than the high-resolution one.
constexpr auto kWakeLateness = std::chrono::microseconds(1500);
constexpr auto kWakeLatenessCoarse = std::chrono::microseconds(1900);

// Posted by the message box's thread when the user has closed the box.
constexpr UINT kBoxClosed = WM_APP + 1;

// Not in every SDK's headers: Windows 10 1803 and later.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));

constexpr wchar_t kWindowClass[] = L"StimulusWindow";

// How long before its compositor frame a step's area must be drawn (SetDIBitsToDevice + GdiFlush)
// and DwmFlush called for that frame to take it. Measured under Wine with a stand-in compositor on
// the counter's grid (tests/wine/test_compositor_frame.sh: Xvfb 1024 x 768, 2 shared cores busy
// with builds): SetDIBitsToDevice + GdiFlush of a quarter of the screen median 0.08-0.12 ms (at
// worst 2.4-6.5 ms), of the whole screen median 0.08-0.18 ms (at worst 6-14 ms, the first after a
// pause); the present returned 0.6-1.4 ms (median) after the refresh it reported (the stand-in's
// timer, then the flushing thread's hand-back). Called 3 ms before the frame, 0-4 of 20 steps 50
// ms apart came a frame late on the busy machine, some of them called 1.4-3 ms before it. Windows' compositor takes what was drawn
// into the frame it composes shortly before the refresh: not yet measured on Windows itself.
constexpr auto kDrawBudget = std::chrono::microseconds(3000);

// A present waits at most this many refreshes for DwmFlush (the present then goes out without a
// report); while that call has not come back, presents go out at once, and one that has not come
// back after kFlushGiveUp ends presenting on the compositor's frame for the session.
constexpr int kFlushRefreshes = 2;
constexpr auto kFlushGiveUp = std::chrono::seconds(1);

// The desktop compositor's calls, looked up in dwmapi.dll when the backend starts: the programs
// import the system's core DLLs only, and a system without the compositor still runs them.
struct DwmCalls {
  HRESULT(WINAPI* is_composition_enabled)(BOOL*) = nullptr;
  HRESULT(WINAPI* get_timing_info)(HWND, DWM_TIMING_INFO*) = nullptr;
  HRESULT(WINAPI* flush)() = nullptr;
};

template <class Function>
Function ProcIn(HMODULE module, const char* name) {
  // Through void(*)(): a cast between unrelated function types that the compiler accepts silently.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string HresultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::string MsText(FrameDuration duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(duration.count()) / 1e6);
  return text;
}

// The performance counter (QPC) on Time()'s clock. With mingw-w64's libstdc++ (posix threads),
// steady_clock::now() is winpthreads' clock_gettime(CLOCK_MONOTONIC), which reads
// QueryPerformanceCounter and scales it to ns (seconds = ticks / frequency, the rest rounded to
// the nearest ns): the two are one clock, offset 0. Under Wine (10 MHz counter) a QPC reading
// bracketed by two steady_clock readings lies 100-200 ns after the first, with 200-300 ns between
// them. Another runtime could count steady_clock from elsewhere, so the offset is measured all
// the same: from the tightest of a few brackets; within the bracket it is taken as 0.
class QpcClock {
 public:
  QpcClock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    std::int64_t best_width = INT64_MAX;
    for (int i = 0; i < 8; ++i) {
      const auto before = SteadyClock::now();
      LARGE_INTEGER counter;
      QueryPerformanceCounter(&counter);
      const auto after = SteadyClock::now();
      const std::int64_t width = std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count();
      if (width >= best_width) continue;
      best_width = width;
      const std::int64_t middle =
          std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count() + width / 2;
      offset_ns_ = middle - Ns(counter.QuadPart);
    }
    if (offset_ns_ >= -best_width && offset_ns_ <= best_width) offset_ns_ = 0;
  }
  TimePoint ToTime(std::int64_t ticks) const {
    return TimePoint(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::nanoseconds(Ns(ticks) + offset_ns_)));
  }
  FrameDuration Duration(std::int64_t ticks) const { return FrameDuration(Ns(ticks)); }
  std::int64_t Frequency() const { return frequency_; }
  std::int64_t OffsetNs() const { return offset_ns_; }

 private:
  std::int64_t Ns(std::int64_t ticks) const {
    return ticks / frequency_ * 1'000'000'000 + ticks % frequency_ * 1'000'000'000 / frequency_;
  }
  std::int64_t frequency_ = 1;
  std::int64_t offset_ns_ = 0;
};

// DwmFlush on a thread of its own, so that a present waits for it a bounded time. A call that
// does not return in time leaves the thread in it (the thread keeps what it uses alive); the next
// calls find out whether it has come back since.
class Flusher {
 public:
  enum class Outcome {
    kReturned,  // DwmFlush returned (its result in Result())
    kLate,      // it did not return within the limit
    kBusy,      // an earlier call has not returned yet: no new one was made
  };

  explicit Flusher(HRESULT(WINAPI* flush)()) : state_(std::make_shared<State>()) {
    state_->flush = flush;
    state_->request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    state_->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (state_->request == nullptr || state_->done == nullptr) return;
    auto* owner = new std::shared_ptr<State>(state_);
    thread_ = CreateThread(nullptr, 0, Run, owner, 0, nullptr);
    if (thread_ == nullptr) {
      delete owner;
      return;
    }
    // Back at once when DwmFlush returns, however busy the processors are with other programs.
    SetThreadPriority(thread_, THREAD_PRIORITY_HIGHEST);
  }
  ~Flusher() {
    if (thread_ == nullptr) return;
    if (!outstanding_ || WaitForSingleObject(state_->done, 0) == WAIT_OBJECT_0) {
      state_->stop = true;
      SetEvent(state_->request);
      WaitForSingleObject(thread_, 1000);
    }
    CloseHandle(thread_);
  }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  bool Started() const { return thread_ != nullptr; }
  HRESULT Result() const { return state_->result; }
  // Since when a call that has not come back was made (none: every call came back).
  std::optional<TimePoint> LateSince() const { return outstanding_ ? std::optional<TimePoint>(late_since_) : std::nullopt; }

  // Calls DwmFlush and waits for it at most `limit`.
  Outcome Flush(std::chrono::milliseconds limit) {
    if (outstanding_) {
      if (WaitForSingleObject(state_->done, 0) != WAIT_OBJECT_0) return Outcome::kBusy;
      outstanding_ = false;  // the late one came back: its result is of no present now
    }
    SetEvent(state_->request);
    if (WaitForSingleObject(state_->done, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      outstanding_ = true;
      late_since_ = SteadyClock::now();
      return Outcome::kLate;
    }
    return Outcome::kReturned;
  }

 private:
  struct State {
    HRESULT(WINAPI* flush)() = nullptr;
    HANDLE request = nullptr, done = nullptr;
    HRESULT result = S_OK;
    std::atomic<bool> stop{false};
    ~State() {
      if (request != nullptr) CloseHandle(request);
      if (done != nullptr) CloseHandle(done);
    }
  };
  static DWORD WINAPI Run(void* param) {
    std::shared_ptr<State> state = std::move(*static_cast<std::shared_ptr<State>*>(param));
    delete static_cast<std::shared_ptr<State>*>(param);
    while (WaitForSingleObject(state->request, INFINITE) == WAIT_OBJECT_0 && !state->stop) {
      state->result = state->flush();
      SetEvent(state->done);
    }
    return 0;
  }
  std::shared_ptr<State> state_;
  HANDLE thread_ = nullptr;
  bool outstanding_ = false;
  TimePoint late_since_;
};

// What DwmGetCompositionTimingInfo told of the refresh, on Time()'s clock.
struct CompositorTiming {
  Frame vblank;                    // the latest refresh (cRefresh or the grid's count, qpcVBlank)
  FrameDuration period{};          // qpcRefreshPeriod
  std::optional<Frame> displayed;  // the refresh the compositor's latest frame was shown on
};

std::wstring WideFromCodePoints(const std::u32string& text) {
  const std::u16string utf16 = Utf16FromCodePoints(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::wstring WideFromUtf8(const std::string& utf8) { return WideFromCodePoints(CodePointsFromUtf8(utf8)); }

template <class Function>
Function ProcFrom(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  return handle == nullptr ? nullptr : ProcIn<Function>(handle, name);
}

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
  bool box_up = false;  // the box's thread is running
  bool shown = false;

  // Presenting on the compositor's frame: on while `flusher` is there.
  QpcClock qpc;
  DwmCalls dwm;
  std::unique_ptr<Flusher> flusher;
  bool counts_from_refresh = false;   // cRefresh counts the refreshes (else the grid of qpcVBlank does)
  bool times_from_displayed = false;  // qpcFrameDisplayed tells when the compositor's frame was shown
  std::string present_source;

  // The compositor's timing now; nullopt when the call fails or gives no refresh period.
  std::optional<CompositorTiming> ReadTiming(HRESULT* failure = nullptr) const {
    DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    const HRESULT result = dwm.get_timing_info(nullptr, &info);  // no window: the desktop's timing
    if (failure != nullptr) *failure = result;
    if (FAILED(result)) return std::nullopt;
    std::int64_t period = static_cast<std::int64_t>(info.qpcRefreshPeriod);
    if (period <= 0 && info.rateRefresh.uiNumerator > 0) {
      period = qpc.Frequency() * info.rateRefresh.uiDenominator / info.rateRefresh.uiNumerator;
    }
    if (period <= 0 || info.qpcVBlank == 0) return std::nullopt;
    const std::int64_t vblank = static_cast<std::int64_t>(info.qpcVBlank);
    CompositorTiming timing;
    timing.vblank = Frame{counts_from_refresh ? info.cRefresh : static_cast<std::uint64_t>(vblank / period),
                          qpc.ToTime(vblank)};
    timing.period = qpc.Duration(period);
    if (times_from_displayed && info.qpcFrameDisplayed != 0 && info.cRefreshFrameDisplayed != 0) {
      timing.displayed = Frame{info.cRefreshFrameDisplayed, qpc.ToTime(static_cast<std::int64_t>(info.qpcFrameDisplayed))};
    }
    return timing;
  }

  // Turns presenting on the compositor's frame on when the system has the compositor, and says
  // where presents go in `present_source` either way.
  void StartCompositor() {
    const std::string off = "at once (the desktop compositor is off: ";
    HMODULE module = LoadLibraryW(L"dwmapi.dll");
    if (module == nullptr) {
      present_source = off + "no dwmapi.dll)";
      return;
    }
    dwm.is_composition_enabled = ProcIn<decltype(dwm.is_composition_enabled)>(module, "DwmIsCompositionEnabled");
    dwm.get_timing_info = ProcIn<decltype(dwm.get_timing_info)>(module, "DwmGetCompositionTimingInfo");
    dwm.flush = ProcIn<decltype(dwm.flush)>(module, "DwmFlush");
    if (dwm.is_composition_enabled == nullptr || dwm.get_timing_info == nullptr || dwm.flush == nullptr) {
      present_source = off + "dwmapi.dll lacks DwmIsCompositionEnabled, DwmGetCompositionTimingInfo or DwmFlush)";
      return;
    }
    BOOL enabled = FALSE;
    const HRESULT asked = dwm.is_composition_enabled(&enabled);
    if (FAILED(asked)) {
      present_source = off + "DwmIsCompositionEnabled failed, " + HresultText(asked) + ")";
      return;
    }
    if (!enabled) {
      present_source = off + "DwmIsCompositionEnabled says so)";
      return;
    }
    // Which counts and times the system gives: Windows counts its refreshes in cRefresh and
    // stamps the compositor's frame in qpcFrameDisplayed; a system that leaves them 0 (Wine)
    // keeps qpcVBlank on a grid of qpcRefreshPeriod, whose index is then the count.
    DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    const HRESULT read = dwm.get_timing_info(nullptr, &info);
    if (FAILED(read)) {
      present_source = off + "DwmGetCompositionTimingInfo failed, " + HresultText(read) + ")";
      return;
    }
    counts_from_refresh = info.cRefresh != 0;
    times_from_displayed = info.qpcFrameDisplayed != 0 && info.cRefreshFrameDisplayed != 0;
    const auto timing = ReadTiming();
    if (!timing) {
      present_source = off + "DwmGetCompositionTimingInfo gives no refresh period)";
      return;
    }
    auto started = std::make_unique<Flusher>(dwm.flush);
    if (!started->Started()) {
      present_source = off + "cannot start the thread that waits in DwmFlush)";
      return;
    }
    flusher = std::move(started);
    present_source = "on the compositor's frame (DwmFlush; DwmGetCompositionTimingInfo: refresh " +
                     MsText(timing->period) + " ms, counts from " +
                     (counts_from_refresh ? "cRefresh" : "qpcVBlank / qpcRefreshPeriod, cRefresh is 0") +
                     ", times from " + (times_from_displayed ? "qpcFrameDisplayed" : "qpcVBlank") +
                     (qpc.OffsetNs() == 0 ? ", QPC is steady_clock"
                                          : ", QPC + " + std::to_string(qpc.OffsetNs()) + " ns is steady_clock") +
                     ")";
  }

  // Presenting on the compositor's frame ends for the session.
  void StopCompositor(const std::string& why) {
    flusher.reset();
    present_source = "at once (the desktop compositor stopped: " + why + ")";
  }

  // Sleeps until `until` on the waitable timer.
  void SleepUntil(TimePoint until) {
    const auto remaining = until - clock.Now();
    if (remaining <= SteadyClock::duration::zero()) return;
    LARGE_INTEGER due;
    due.QuadPart = -std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() / 100);
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) WaitForSingleObject(timer, INFINITE);
    while (clock.Now() < until) ::Sleep(0);  // never before it
  }

  // Copies `area` of the surface to the window and hands it to the system.
  void Draw(const Surface& surface, Rect area) {
    const int width = area.Right - area.Left, rows = area.Bottom - area.Top;
    // The rows of the area as a top-down DIB of their own: 0x00RRGGBB is BI_RGB's 32-bit layout.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = surface.width;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.Left, area.Top, static_cast<DWORD>(width), static_cast<DWORD>(rows), area.Left, 0, 0,
                      static_cast<UINT>(rows), surface.Row(area.Top), &info, DIB_RGB_COLORS);
    GdiFlush();
  }

  // Draws the area and waits for the compositor's frame that takes it: the refresh planned for
  // it (`frame`), or the next one. The report's refresh is the one the compositor says showed its
  // frame (qpcFrameDisplayed) when the system tells it, else the latest refresh when DwmFlush
  // returned; never one before the draw began.
  std::optional<PresentReport> PresentOnFrame(const Surface& surface, Rect area, std::optional<Frame> frame) {
    auto before = ReadTiming();
    if (!before) {
      Draw(surface, area);
      return std::nullopt;
    }
    const FrameDuration period = before->period;
    const std::uint64_t planned = frame ? frame->count : before->vblank.count + 1;
    // Called more than a refresh ahead of its frame, the area would be shown early: wait till
    // past the refresh before the planned one (at most two refreshes).
    if (planned > before->vblank.count + 1) {
      const TimePoint previous = TimeOfFrame(before->vblank, period, planned - 1);
      SleepUntil(std::min(previous + period / 8, clock.Now() + 2 * period));
      if (auto again = ReadTiming()) before = again;
    }
    Draw(surface, area);
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(kFlushRefreshes * period);
    switch (flusher->Flush(limit)) {
      case Flusher::Outcome::kReturned:
        break;
      case Flusher::Outcome::kLate:
        return std::nullopt;  // out, on a refresh not known
      case Flusher::Outcome::kBusy:
        if (clock.Now() - *flusher->LateSince() >= kFlushGiveUp) {
          StopCompositor("DwmFlush did not return for " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFlushGiveUp).count()) + " s");
        }
        return std::nullopt;  // out at once
    }
    if (FAILED(flusher->Result())) {
      StopCompositor("DwmFlush failed, " + HresultText(flusher->Result()));
      return std::nullopt;
    }
    const auto after = ReadTiming();
    const std::uint64_t earliest = before->vblank.count + 1;  // the first refresh after the draw began
    if (!after) return std::nullopt;
    Frame shown;
    if (after->displayed && after->displayed->count >= earliest) {
      shown = *after->displayed;
    } else if (after->vblank.count >= earliest) {
      shown = after->vblank;
    } else {
      return std::nullopt;  // DwmFlush came back before a refresh: when the area is shown is not known
    }
    return PresentReport{shown.time, shown.count, FramesLate(planned, shown.count), "compositor"};
  }

  Rect ScreenRect() const { return Rect{0, 0, screen.Width, screen.Height}; }

  void QueueRepaint(Rect area) { ready.PushRepaint(area, ScreenRect()); }

  void SetTopMost(bool top_most) {
    if (window == nullptr) return;
    SetWindowPos(window, top_most ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void OpenBox(BoxRequest request) {
    SetTopMost(false);  // the box goes above the window
    auto* copy = new BoxRequest(std::move(request));
    HANDLE thread = CreateThread(nullptr, 0, RunMessageBox, copy, 0, nullptr);
    if (thread == nullptr) {
      delete copy;
      throw std::runtime_error("cannot start the error box's thread");
    }
    CloseHandle(thread);
    box_up = true;
  }

  void BoxClosed() {
    if (!box_up) return;
    box_up = false;
    ready.Push(Event{EventKind::BoxDismissed, 0, {}, {}});
    SetTopMost(true);
    if (shown) SetForegroundWindow(window);  // the keys come back to the window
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
        ready.Push(Event{EventKind::Key, static_cast<Word>(wparam & 0xFFFF), {}, {}});
        return 0;
      case WM_SYSKEYDOWN:  // Alt, F10 and keys held with Alt; the system still gets Alt+F4
        ready.Push(Event{EventKind::Key, static_cast<Word>(wparam & 0xFFFF), {}, {}});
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
        ready.Push(Event{EventKind::Quit, 0, {}, {}});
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
        ready.Push(Event{EventKind::Quit, 0, {}, {}});
        continue;
      }
      if (msg.hwnd == nullptr && msg.message == kBoxClosed) {
        BoxClosed();
        continue;
      }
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
    d.StartCompositor();
  }
}

Win32Backend::~Win32Backend() {
  Impl& d = *impl_;
  d.flusher.reset();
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

void Win32Backend::CreateWindow(const std::string& caption_utf8) {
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
  const bool box_up = d.box_up;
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
    if (InterruptSignal() != 0) return Event{EventKind::Quit, 0, {}, {}};
    d.Pump();
    if (auto e = d.ready.Pop()) return e;
    if (!wake) {
      d.Wait(std::nullopt);
      continue;
    }
    const auto remaining = *wake - SteadyClock::now();
    if (remaining <= SteadyClock::duration::zero()) return std::nullopt;
    d.Wait(remaining);
  }
}

std::optional<Frame> Win32Backend::FrameFor(TimePoint deadline) {
  Impl& d = *impl_;
  if (!d.flusher) return std::nullopt;
  const auto timing = d.ReadTiming();
  if (!timing) return std::nullopt;
  const std::uint64_t count = FrameNearest(timing->vblank, timing->period, deadline);
  return Frame{count, TimeOfFrame(timing->vblank, timing->period, count)};
}

SteadyClock::duration Win32Backend::DrawBudget() const {
  return impl_->flusher ? SteadyClock::duration(kDrawBudget) : SteadyClock::duration::zero();
}

std::optional<PresentReport> Win32Backend::Present(const Surface& surface, Rect area, std::optional<Frame> frame) {
  Impl& d = *impl_;
  if (d.window == nullptr || d.dc == nullptr) return std::nullopt;
  area = area.Intersect(surface.Bounds()).Intersect(d.ScreenRect());
  if (area.Empty()) return std::nullopt;
  if (d.flusher) return d.PresentOnFrame(surface, area, frame);
  d.Draw(surface, area);
  return std::nullopt;  // out at once; when the display showed it is not known
}

std::string Win32Backend::PresentSource() const { return impl_->present_source; }

void Win32Backend::ShowMessageBox(const std::string& caption_cp932, const std::string& message_cp932) {
  Impl& d = *impl_;
  d.OpenBox(BoxRequest{d.window, GetCurrentThreadId(), WideFromCodePoints(DecodeCp932(caption_cp932)),
                       WideFromCodePoints(DecodeCp932(message_cp932))});
}

}  // namespace platform
