// The backend for the real screen: an SDL2 window on X11 that covers the display, precise
// deadlines, and our own error box as a second window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform {

class SdlBackend : public Backend {
 public:
  // Opens the X display; throws std::runtime_error when there is none.
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  ScreenMetrics Screen() const override;
  TimePoint Now() override;
  void CreateWindow(const std::string& caption_utf8) override;
  void ShowWindow() override;
  Event WaitEvent(std::optional<TimePoint> deadline) override;
  void Present(const Surface& surface, Rect area) override;
  void ShowMessageBox(TextRenderer& text, const std::string& caption_cp932,
                      const std::string& message_cp932) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
