// The contract every window backend keeps (platform/backend.h), as one table of cases that runs
// against any Backend through its public interface. A system's runner supplies its backend and
// what watches it from outside: the screen as the screen shows it, and the user's keys and clicks
// through the system's own input (none where the runner cannot send them: those cases skip, saying
// why). Timing cases hold the backend to its own clock and its own WakeLateness, never to how fast
// the machine is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/surface.h"
#include "platform/types.h"

namespace contract {

struct System {
  std::string name;  // the test suite's name: BackendContract_<name>
  // A new backend, before OpenWindow.
  std::function<std::unique_ptr<platform::Backend>()> make;
  // The whole screen's pixels (0x00RRGGBB) as the screen shows them now, read outside the backend
  // (a virtual screen's own picture, the X server's root window, the desktop's device context, the
  // page's canvas).
  std::function<platform::Surface(platform::Backend&)> read_screen;
  // Presses and releases the key of `code` (the key table's, platform/keys.h) as the user does,
  // through the system's input; empty when the runner cannot (`no_input` says why).
  std::function<void(platform::Backend&, platform::Word code)> press_key;
  // Clicks the pointer's main button at (x, y) on the screen, as press_key; empty when it cannot.
  std::function<void(platform::Backend&, int x, int y)> click;
  std::string no_input;
  // Whether the error box is this system's own (its keys are the system's, not the controller's:
  // only that no key reaches the window meanwhile is checked, and dismissal by its Enter).
  bool system_box = false;
};

// One case of the table: run on a fresh backend (before OpenWindow), it reports through
// GoogleTest's assertions, and skips with the reason where the system cannot be held to it.
struct Case {
  const char* name;
  void (*run)(const System&, platform::Backend&);
};

// The table, in order: what RegisterContract registers, for a test that runs the cases itself
// (tests/contract/broken_backends.cpp, which shows what each case catches).
const std::vector<Case>& Cases();

// Registers the table of cases for `system` with GoogleTest (before RUN_ALL_TESTS).
void RegisterContract(const System& system);

}  // namespace contract
