// The backend contract on the Windows backend, under Wine (tests/wine/test_backend_contract.sh)
// or on Windows: the screen read back from the desktop's device context (BitBlt), keys sent
// through the system's input (SendInput, as a keyboard's). The error box is the system's own
// (MessageBoxW): its keys are the system's, so the box case checks that no key reaches the window
// while it is up and that the system's Enter dismisses it; a click on its OK button is not sent
// (its place is the system's layout, not ours).
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/win32_backend.h"
#include "tests/contract/backend_contract.h"
#include "platform/win32/windows_api.h"  // after the portable headers

namespace {

// The whole screen as the desktop's device context has it.
platform::Surface ReadDesktop(platform::Backend& b) {
  const platform::TScreen screen = b.Screen();
  platform::Surface surface(screen.Width, screen.Height, 0);
  HDC desktop = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(desktop);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = screen.Width;
  info.bmiHeader.biHeight = -screen.Height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, screen.Width, screen.Height, desktop, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < screen.Height; ++y) {
      for (int x = 0; x < screen.Width; ++x) {
        surface.Row(y)[x] = pixels[static_cast<std::size_t>(y) * screen.Width + x] & 0xFFFFFF;
      }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, desktop);
  return surface;
}

// A key pressed and released through the system's input. The key table numbers keys as Windows does.
void PressKey(platform::Backend&, platform::Word code) {
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

contract::System Windows(const char* name, bool present_immediately) {
  contract::System system;
  system.name = name;
  system.make = [present_immediately]() -> std::unique_ptr<platform::Backend> {
    return std::make_unique<platform::Win32Backend>(present_immediately);
  };
  system.read_screen = ReadDesktop;
  system.press_key = PressKey;
  system.system_box = true;
  return system;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  contract::RegisterContract(Windows("WindowsCompositor", false));
  contract::RegisterContract(Windows("WindowsAtOnce", true));
  return RUN_ALL_TESTS();
}
