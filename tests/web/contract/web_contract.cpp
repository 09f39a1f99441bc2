// The backend contract on the web backend, in the page the programs run in (platform/web/page),
// driven by tests/web/test_contract.js: the screen is the page's canvas as the page shows it, read
// with getImageData; keys and clicks are the browser's own input, sent by the test through the
// browser's debugging protocol (trusted events, as a participant's), the runner waiting for them as
// the backend waits (Asyncify). GoogleTest's report goes to the page's console.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/web/web_backend.h"
#include "shell/page_query.h"
#include "tests/contract/backend_contract.h"

namespace {

// clang-format off
// The canvas's w x h pixels as 0x00RRGGBB into out.
EM_JS(void, contract_read_canvas, (std::uint32_t* out, int w, int h), {
  const canvas = document.getElementById('screen');
  const d = canvas.getContext('2d').getImageData(0, 0, w, h).data;
  const base = out >> 2;
  for (let i = 0; i < w * h; ++i) HEAPU32[base + i] = (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2];
});
// The test's functions (page.exposeFunction): a key of the key table pressed and released, a click
// at a point in canvas pixels; each resolves once the browser has dispatched its events.
EM_ASYNC_JS(void, contract_press_key, (int code), { await window.contractPressKey(code); });
EM_ASYNC_JS(void, contract_click, (int x, int y), {
  const ratio = window.devicePixelRatio || 1;
  await window.contractClick(x / ratio, y / ratio);
});
EM_JS(int, contract_input_ready, (), { return typeof window.contractPressKey === 'function' ? 1 : 0; });
// clang-format on

contract::System Web() {
  contract::System system;
  system.name = "Web";
  system.make = []() -> std::unique_ptr<platform::Backend> { return std::make_unique<platform::WebBackend>(); };
  system.read_screen = [](platform::Backend& b) {
    const platform::TScreen screen = b.Screen();
    platform::Surface shown(screen.Width, screen.Height);
    contract_read_canvas(shown.pixels.data(), screen.Width, screen.Height);
    return shown;
  };
  if (contract_input_ready()) {
    system.press_key = [](platform::Backend&, platform::Word code) { contract_press_key(code); };
    system.click = [](platform::Backend&, int x, int y) { contract_click(x, y); };
  } else {
    system.no_input = "the page has no test driving its input (tests/web/test_contract.js gives it)";
  }
  return system;
}

}  // namespace

// The page asks every module it loads for its query: the runner takes none of the programs' options.
const shell::ProgramUsage& shell::ThisProgramUsage() {
  static const ProgramUsage usage{"contract_web", "the backend contract (tests/contract)", {}, false, false};
  return usage;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  contract::RegisterContract(Web());
  return RUN_ALL_TESTS();
}
