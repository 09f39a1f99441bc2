// The backend contract on the headless backend: its virtual screen is the screen, its scripted
// keys and clicks the user's input. Twice: presenting at once, and on a virtual display of 59.94 Hz
// whose presents are reported later.
#include <gtest/gtest.h>

#include <memory>

#include "platform/headless/headless_backend.h"
#include "tests/contract/backend_contract.h"

namespace {

using platform::HeadlessBackend;

HeadlessBackend& Headless(platform::Backend& b) { return static_cast<HeadlessBackend&>(b); }

contract::System Headless(const char* name, bool refresh) {
  contract::System system;
  system.name = name;
  system.make = [refresh]() -> std::unique_ptr<platform::Backend> {
    auto backend = std::make_unique<HeadlessBackend>(platform::TScreen{640, 480, 96});
    if (refresh) backend->SetRefresh(platform::FrameDuration(16'683'333));
    return backend;
  };
  system.read_screen = [](platform::Backend& b) { return Headless(b).Screenshot(); };
  system.press_key = [](platform::Backend& b, platform::Word code) { Headless(b).PressKey(code); };
  system.click = [](platform::Backend& b, int x, int y) { Headless(b).Click(x, y); };
  return system;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  contract::RegisterContract(Headless("HeadlessAtOnce", false));
  contract::RegisterContract(Headless("HeadlessOnRefresh", true));
  return RUN_ALL_TESTS();
}
