// The desktop compositor's calls, its timing on the steady clock, and the compositor's thread: DwmFlush
// (on a thread of its own) for the presents handed over, and their reports.
#include "platform/win32/compositor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/dll_proc.h"  // after the portable headers
#include "platform/win32/windows_api.h"

#include <dwmapi.h>  // its types only: the functions are looked up in dwmapi.dll when the backend starts

namespace platform {
namespace {

// The desktop compositor's calls, looked up in dwmapi.dll when the backend starts: the programs
// import the system's core DLLs only, and a system without the compositor still runs them.
struct DwmCalls {
  HRESULT(WINAPI* is_composition_enabled)(BOOL*) = nullptr;
  HRESULT(WINAPI* get_timing_info)(HWND, DWM_TIMING_INFO*) = nullptr;
  HRESULT(WINAPI* flush)() = nullptr;
};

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

// DwmFlush on a thread of its own, so that the compositor's thread waits for it a bounded time. A
// call that does not return in time leaves the thread in it (the thread keeps what it uses alive);
// the compositor's thread then waits for it to come back. Used by the compositor's thread alone.
class Flusher {
 public:
  enum class Outcome {
    kReturned,  // DwmFlush returned (its result in Result())
    kLate,      // it did not return within the limit (Outstanding from here on)
    kStopped,   // `stop` was set first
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
  // Whether a call that did not return in time is still out, since when, and its completion.
  bool Outstanding() const { return outstanding_; }
  TimePoint LateSince() const { return late_since_; }
  HANDLE Done() const { return state_->done; }
  // The late call came back (Done was set): its result is of no present now.
  void CameBack() { outstanding_ = false; }

  // Calls DwmFlush and waits for it at most `limit`, or until `stop` is set. Not while Outstanding.
  Outcome Flush(std::chrono::milliseconds limit, HANDLE stop) {
    SetEvent(state_->request);
    HANDLE handles[] = {state_->done, stop};
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(limit.count()));
    if (waited == WAIT_OBJECT_0) return Outcome::kReturned;
    outstanding_ = true;
    late_since_ = SteadyClock::now();
    return waited == WAIT_OBJECT_0 + 1 ? Outcome::kStopped : Outcome::kLate;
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

// An SRW lock held for a scope.
class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

// A present handed to the compositor's thread: the first refresh after its draw began (none: the
// timing was not known then) and the refresh period then.
struct Handed {
  std::optional<std::uint64_t> earliest;
  FrameDuration period{};
};

// What DwmGetCompositionTimingInfo told of the refresh, on Time()'s clock.
struct CompositorTiming {
  Frame vblank;                    // the latest refresh (cRefresh or the grid's count, qpcVBlank)
  FrameDuration period{};          // qpcRefreshPeriod
  std::optional<Frame> displayed;  // the refresh the compositor's latest frame was shown on
};

}  // namespace

struct Compositor::Impl {
  QpcClock qpc;
  DwmCalls dwm;
  std::unique_ptr<Flusher> flusher;  // the compositor's thread's alone once it runs
  bool counts_from_refresh = false;   // cRefresh counts the refreshes (else the grid of qpcVBlank does)
  bool times_from_displayed = false;  // qpcFrameDisplayed tells when the compositor's frame was shown

  // The compositor's thread, and what it shares with the window's thread (under `lock`): the
  // presents handed over and not yet taken, the reports not yet taken, where presents go and why
  // the compositor's frame ended.
  HANDLE thread = nullptr;
  HANDLE stop = nullptr;    // set: the thread ends, reporting the presents it has
  HANDLE handed = nullptr;  // set with each present handed over
  DWORD window_thread = 0;
  UINT wake_message = 0;
  mutable SRWLOCK lock = SRWLOCK_INIT;
  std::deque<Handed> presents;
  std::vector<PresentReport> reports;
  std::string source;
  std::string stopped;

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
  // where presents go in `source` either way.
  void StartCompositor() {
    const std::string off = "at once (the desktop compositor is off: ";
    HMODULE module = LoadLibraryW(L"dwmapi.dll");
    if (module == nullptr) {
      source = off + "no dwmapi.dll)";
      return;
    }
    dwm.is_composition_enabled = ProcIn<decltype(dwm.is_composition_enabled)>(module, "DwmIsCompositionEnabled");
    dwm.get_timing_info = ProcIn<decltype(dwm.get_timing_info)>(module, "DwmGetCompositionTimingInfo");
    dwm.flush = ProcIn<decltype(dwm.flush)>(module, "DwmFlush");
    if (dwm.is_composition_enabled == nullptr || dwm.get_timing_info == nullptr || dwm.flush == nullptr) {
      source = off + "dwmapi.dll lacks DwmIsCompositionEnabled, DwmGetCompositionTimingInfo or DwmFlush)";
      return;
    }
    BOOL enabled = FALSE;
    const HRESULT asked = dwm.is_composition_enabled(&enabled);
    if (FAILED(asked)) {
      source = off + "DwmIsCompositionEnabled failed, " + HresultText(asked) + ")";
      return;
    }
    if (!enabled) {
      source = off + "DwmIsCompositionEnabled says so)";
      return;
    }
    // Which counts and times the system gives: Windows counts its refreshes in cRefresh and
    // stamps the compositor's frame in qpcFrameDisplayed; a system that leaves them 0 (Wine)
    // keeps qpcVBlank on a grid of qpcRefreshPeriod, whose index is then the count.
    DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    const HRESULT read = dwm.get_timing_info(nullptr, &info);
    if (FAILED(read)) {
      source = off + "DwmGetCompositionTimingInfo failed, " + HresultText(read) + ")";
      return;
    }
    counts_from_refresh = info.cRefresh != 0;
    times_from_displayed = info.qpcFrameDisplayed != 0 && info.cRefreshFrameDisplayed != 0;
    const auto timing = ReadTiming();
    if (!timing) {
      source = off + "DwmGetCompositionTimingInfo gives no refresh period)";
      return;
    }
    auto started = std::make_unique<Flusher>(dwm.flush);
    if (!started->Started()) {
      source = off + "cannot start the thread that waits in DwmFlush)";
      return;
    }
    flusher = std::move(started);
    source = "on the compositor's frame (DwmFlush; DwmGetCompositionTimingInfo: refresh " +
                     MsText(timing->period) + " ms, counts from " +
                     (counts_from_refresh ? "cRefresh" : "qpcVBlank / qpcRefreshPeriod, cRefresh is 0") +
                     ", times from " + (times_from_displayed ? "qpcFrameDisplayed" : "qpcVBlank") +
                     (qpc.OffsetNs() == 0 ? ", QPC is steady_clock"
                                          : ", QPC + " + std::to_string(qpc.OffsetNs()) + " ns is steady_clock") +
                     ")";
  }

  // Presenting on the compositor's frame ends for the session (the compositor's thread).
  void Stop(const std::string& why) {
    Locked locked(lock);
    if (!stopped.empty()) return;
    stopped = why;
    source = "at once (the desktop compositor stopped: " + why + ")";
  }

  std::deque<Handed> TakePresents() {
    Locked locked(lock);
    return std::exchange(presents, {});
  }

  // Queues the reports and wakes the window's thread.
  void Report(std::vector<PresentReport> made) {
    if (made.empty()) return;
    {
      Locked locked(lock);
      for (PresentReport& report : made) reports.push_back(std::move(report));
    }
    PostThreadMessageW(window_thread, wake_message, 0, 0);
  }

  // Reports each of `taken` without a refresh: given up now.
  void GiveUp(const std::deque<Handed>& taken) {
    PresentReport report;
    report.given_up = SteadyClock::now();
    report.mode = "unreported";
    Report(std::vector<PresentReport>(taken.size(), report));
  }

  // One DwmFlush for the presents `taken` (all drawn before it is called), and the refresh that
  // showed each.
  void FlushFor(const std::deque<Handed>& taken) {
    FrameDuration period = taken.back().period;
    if (period <= FrameDuration::zero()) {
      const auto timing = ReadTiming();
      period = timing ? timing->period : FrameDuration(std::chrono::milliseconds(17));
    }
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(kFlushRefreshes * period);
    switch (flusher->Flush(limit, stop)) {
      case Flusher::Outcome::kReturned:
        break;
      case Flusher::Outcome::kLate:
      case Flusher::Outcome::kStopped:
        return GiveUp(taken);  // out, on a refresh not known
    }
    if (FAILED(flusher->Result())) {
      Stop("DwmFlush failed, " + HresultText(flusher->Result()));
      return GiveUp(taken);
    }
    const auto after = ReadTiming();
    std::vector<PresentReport> made;
    for (const Handed& present : taken) {
      PresentReport report;
      report.mode = "compositor";
      if (after && present.earliest) {
        if (after->displayed && after->displayed->count >= *present.earliest) {
          report.refresh = after->displayed;
        } else if (after->vblank.count >= *present.earliest) {
          report.refresh = after->vblank;
        }
      }
      if (!report.refresh) {  // DwmFlush came back before a refresh: when the area is shown is not known
        report.given_up = SteadyClock::now();
        report.mode = "unreported";
      }
      made.push_back(std::move(report));
    }
    Report(std::move(made));
  }

  // The compositor's thread: the presents handed over, each batch of them flushed once, until
  // `stop`; while a late DwmFlush is out, the presents are reported at once without a refresh.
  void Run() {
    while (true) {
      const bool late = flusher->Outstanding() && Stopped().empty();
      HANDLE handles[] = {stop, handed, flusher->Done()};
      DWORD timeout = INFINITE;
      if (late) {
        const auto left = flusher->LateSince() + kFlushGiveUp - SteadyClock::now();
        timeout = static_cast<DWORD>(std::max<std::int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
      }
      const DWORD waited = WaitForMultipleObjects(late ? 3 : 2, handles, FALSE, timeout);
      if (waited == WAIT_OBJECT_0) break;
      if (waited == WAIT_OBJECT_0 + 2) {
        flusher->CameBack();
        continue;
      }
      if (waited == WAIT_TIMEOUT) {
        Stop("DwmFlush did not return for " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFlushGiveUp).count()) + " s");
      }
      const std::deque<Handed> taken = TakePresents();
      if (taken.empty()) continue;
      if (late || !Stopped().empty()) {
        GiveUp(taken);
      } else {
        FlushFor(taken);
      }
    }
    GiveUp(TakePresents());
  }
  static DWORD WINAPI RunThread(void* param) {
    static_cast<Impl*>(param)->Run();
    return 0;
  }

  bool StartThread() {
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    handed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stop == nullptr || handed == nullptr) return false;
    thread = CreateThread(nullptr, 0, RunThread, this, 0, nullptr);
    if (thread == nullptr) return false;
    // Its report out at once when DwmFlush returns, however busy the processors are.
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    return true;
  }

  // Ends the compositor's thread: once it has, every present handed over is reported.
  void EndThread() {
    if (thread == nullptr) return;
    SetEvent(stop);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }

  std::string Stopped() const {
    Locked locked(lock);
    return stopped;
  }

  ~Impl() {
    EndThread();
    if (stop != nullptr) CloseHandle(stop);
    if (handed != nullptr) CloseHandle(handed);
  }
};

Compositor::Compositor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Compositor::~Compositor() = default;

std::unique_ptr<Compositor> Compositor::Start(std::string* source, unsigned wake_message) {
  auto impl = std::make_unique<Impl>();
  impl->window_thread = GetCurrentThreadId();
  impl->wake_message = wake_message;
  impl->StartCompositor();
  if (impl->flusher && !impl->StartThread()) {
    impl->flusher.reset();
    impl->source = "at once (the desktop compositor is off: cannot start the compositor's thread)";
  }
  *source = impl->source;
  if (!impl->flusher) return nullptr;
  return std::unique_ptr<Compositor>(new Compositor(std::move(impl)));
}

std::string Compositor::Source() const {
  Locked locked(impl_->lock);
  return impl_->source;
}

std::string Compositor::Stopped() const { return impl_->Stopped(); }

std::optional<Frame> Compositor::LatestRefresh() const {
  const auto timing = impl_->ReadTiming();
  if (!timing) return std::nullopt;
  return timing->vblank;
}

std::optional<TimePoint> Compositor::DrawFrom(std::uint64_t refresh) const {
  const auto timing = impl_->ReadTiming();
  if (!timing || refresh <= timing->vblank.count + 1) return std::nullopt;
  const auto ahead = static_cast<std::int64_t>(refresh - 1 - timing->vblank.count);
  return timing->vblank.time + std::chrono::duration_cast<SteadyClock::duration>(timing->period * ahead);
}

void Compositor::Present(const std::function<void()>& draw) {
  Impl& d = *impl_;
  const auto before = d.ReadTiming();
  draw();
  Handed present;
  if (before) {
    present.earliest = before->vblank.count + 1;  // the first refresh after the draw began
    present.period = before->period;
  }
  if (d.thread == nullptr) return d.GiveUp({present});  // its thread has ended: the compositor stopped
  {
    Locked locked(d.lock);
    d.presents.push_back(present);
  }
  SetEvent(d.handed);
}

std::vector<PresentReport> Compositor::TakeReports() {
  Impl& d = *impl_;
  if (!d.Stopped().empty()) d.EndThread();  // its reports all in
  Locked locked(d.lock);
  return std::exchange(d.reports, {});
}

}  // namespace platform
