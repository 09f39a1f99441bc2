// A stand-in for the system's dwmapi.dll, for test_compositor_frame.sh: a desktop compositor on a
// grid of the performance counter, as Windows reports one, set by STIMULUS_FAKE_DWM (words
// separated by spaces; each one a case of the test):
//   hz=N               the refresh rate (default 60)
//   composition=off    DwmIsCompositionEnabled says the compositor is off
//   count=grid         cRefresh is 0, as Wine gives it (default: the refresh count since the DLL
//                      was loaded, plus 1000)
//   displayed=yes      qpcFrameDisplayed and cRefreshFrameDisplayed: the latest refresh
//   flush=hang|fail|return  DwmFlush never returns | fails | returns at once (default: it returns
//                      at the next refresh of the grid)
//   timing=fail        DwmGetCompositionTimingInfo fails
// Copied next to the probe as dwmapi.dll and loaded before Wine's own (WINEDLLOVERRIDES).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dwmapi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Config {
  long long hz = 60;
  bool composition = true;
  bool grid_count = false;
  bool displayed = false;
  enum { kWait, kHang, kFail, kReturn } flush = kWait;
  bool timing_fails = false;
};

bool Has(const char* words, const char* word) {
  const std::size_t n = std::strlen(word);
  for (const char* at = std::strstr(words, word); at != nullptr; at = std::strstr(at + 1, word)) {
    const bool starts = at == words || at[-1] == ' ';
    const bool ends = at[n] == '\0' || at[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

Config ReadConfig() {
  Config config;
  char words[256] = "";
  GetEnvironmentVariableA("STIMULUS_FAKE_DWM", words, sizeof words);
  if (const char* hz = std::strstr(words, "hz=")) config.hz = std::atoll(hz + 3) > 0 ? std::atoll(hz + 3) : 60;
  config.composition = !Has(words, "composition=off");
  config.grid_count = Has(words, "count=grid");
  config.displayed = Has(words, "displayed=yes");
  if (Has(words, "flush=hang")) config.flush = Config::kHang;
  if (Has(words, "flush=fail")) config.flush = Config::kFail;
  if (Has(words, "flush=return")) config.flush = Config::kReturn;
  config.timing_fails = Has(words, "timing=fail");
  return config;
}

const Config& Settings() {
  static const Config config = ReadConfig();
  return config;
}

long long Frequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

long long Counter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

long long Period() { return Frequency() / Settings().hz; }

// The grid's index of the DLL's start: cRefresh counts from there (plus 1000).
const long long kFirst = Counter() / Period();

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled == nullptr) return E_INVALIDARG;
  *enabled = Settings().composition ? TRUE : FALSE;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* info) {
  if (info == nullptr || window != nullptr) return E_INVALIDARG;
  if (info->cbSize != sizeof(DWM_TIMING_INFO)) return static_cast<HRESULT>(0x88980090L);  // MILERR_MISMATCHED_SIZE
  if (Settings().timing_fails || !Settings().composition) return static_cast<HRESULT>(0x80263001L);  // composition off
  std::memset(info, 0, sizeof *info);
  info->cbSize = sizeof(DWM_TIMING_INFO);
  const long long period = Period();
  info->rateRefresh.uiNumerator = static_cast<UINT32>(Settings().hz);
  info->rateRefresh.uiDenominator = 1;
  info->rateCompose = info->rateRefresh;
  info->qpcRefreshPeriod = static_cast<QPC_TIME>(period);
  const long long index = Counter() / period;
  info->qpcVBlank = static_cast<QPC_TIME>(index * period);
  if (!Settings().grid_count) info->cRefresh = static_cast<DWM_FRAME_COUNT>(index - kFirst + 1000);
  if (Settings().displayed) {
    info->qpcFrameDisplayed = info->qpcVBlank;
    info->cRefreshFrameDisplayed = Settings().grid_count ? static_cast<DWM_FRAME_COUNT>(index) : info->cRefresh;
  }
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DwmFlush() {
  switch (Settings().flush) {
    case Config::kHang:
      Sleep(INFINITE);
      return S_OK;
    case Config::kFail:
      return E_FAIL;
    case Config::kReturn:
      return S_OK;
    case Config::kWait:
      break;
  }
  // Until the grid's next refresh.
  const long long period = Period(), now = Counter();
  const long long next = (now / period + 1) * period;
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* high resolution */, TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -((next - now) * 10000000 / Frequency() + 1);
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  WaitForSingleObject(timer, INFINITE);
  CloseHandle(timer);
  while (Counter() < next) Sleep(0);
  return S_OK;
}

}  // extern "C"
