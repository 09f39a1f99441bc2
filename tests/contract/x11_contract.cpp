// The backend contract on the X11 backend, under the X server in DISPLAY (the e2e script starts a
// private Xvfb): the screen read back from the server (the root window), keys and clicks sent
// through the server with xdotool, as a user's. Twice: on the display's refresh (X Present) and
// presenting at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/keys.h"
#include "platform/linux/x11/x11_backend.h"
#include "tests/contract/backend_contract.h"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using platform::Word;

// The root window's pixels, as the server has them.
platform::Surface ReadRoot(platform::Backend& b) {
  const platform::TScreen screen = b.Screen();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("cannot open the X display to read the screen");
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(screen.Width),
                            static_cast<unsigned>(screen.Height), AllPlanes, ZPixmap);
  platform::Surface surface(screen.Width, screen.Height, 0);
  if (image != nullptr) {
    for (int y = 0; y < screen.Height; ++y) {
      for (int x = 0; x < screen.Width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        auto channel = [pixel](unsigned long mask) {
          int shift = 0;
          while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
          return static_cast<unsigned>((pixel >> shift) & mask);
        };
        surface.Row(y)[x] = platform::RgbColor(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return surface;
}

// The X keysym name xdotool presses for a code of the key table.
std::string KeysymName(Word code) {
  if (code >= 'A' && code <= 'Z') return std::string(1, static_cast<char>(code - 'A' + 'a'));
  if (code >= '0' && code <= '9') return std::string(1, static_cast<char>(code));
  if (code >= platform::kKeyF1 && code <= platform::kKeyF1 + 11) return "F" + std::to_string(code - platform::kKeyF1 + 1);
  switch (code) {
    case platform::kKeyEnter: return "Return";
    case platform::kKeyEscape: return "Escape";
    case platform::kKeySpace: return "space";
    case platform::kKeyBackspace: return "BackSpace";
    case platform::kKeyTab: return "Tab";
    case platform::kKeyLeft: return "Left";
    case platform::kKeyUp: return "Up";
    case platform::kKeyRight: return "Right";
    case platform::kKeyDown: return "Down";
    case platform::kKeyHome: return "Home";
    case platform::kKeyEnd: return "End";
    case platform::kKeyPageUp: return "Prior";
    case platform::kKeyPageDown: return "Next";
    case platform::kKeyInsert: return "Insert";
    case platform::kKeyDelete: return "Delete";
    default: throw std::runtime_error("no X key for code " + std::to_string(code));
  }
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

contract::System X11(const char* name, bool present_immediately) {
  contract::System system;
  system.name = name;
  system.make = [present_immediately]() -> std::unique_ptr<platform::Backend> {
    return std::make_unique<platform::X11Backend>(present_immediately);
  };
  system.read_screen = ReadRoot;
  system.press_key = [](platform::Backend&, Word code) { Run("xdotool key " + KeysymName(code)); };
  system.click = [](platform::Backend&, int x, int y) {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  };
  return system;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  contract::RegisterContract(X11("X11OnRefresh", false));
  contract::RegisterContract(X11("X11AtOnce", true));
  return RUN_ALL_TESTS();
}
