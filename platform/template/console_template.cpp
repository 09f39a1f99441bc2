// TEMPLATE — the standard streams of a new system (platform_console, platform/console.h): what
// pellox runs on, and what the window programs write their reports to. Copy to
// platform/<system>/ and fill in each stub; every stub says what it lacks.
#include "platform/console.h"

namespace platform {

// A write to a pipe nobody reads must fail with an error number, not end the process.
void PrepareStandardStreams() {}

// Where a window program has no console of its own, stdout and stderr connected to its parent's.
void ConnectToParentConsole() {}

bool IsTerminal(StandardStream) { return false; }  // this system cannot tell a terminal yet

bool SameFile(StandardStream, StandardStream) { return false; }  // nor compare two streams' files

// Every byte written (a write that takes nothing is kDiskFull); 0 or the system's error number.
int WriteAll(StandardStream, std::string_view text) { return text.empty() ? 0 : kDiskFull; }  // no output yet

// At most `size` bytes read; got 0 at the end of the input.
int ReadSome(StandardStream, char*, std::size_t, std::size_t& got) {
  got = 0;  // no input yet: always at its end
  return 0;
}

}  // namespace platform
