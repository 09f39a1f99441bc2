// sorbek --check: what sorbekdata.txt in the current folder makes a run show, and every place where
// a normal run would stop or show something unexpected. Opens no window.
#pragma once

#include "platform/text_renderer.h"
#include "shell/data_check.h"

namespace sorbek {

// Reads sorbekdata.txt with the program's own loader and writes the report: the items, the step
// length and the trials in order; a sequence character that is not a digit (the run stops there),
// a digit with no item (the trial shows the question mark), items wider than the screen (measured
// with `text`, the renderer a run draws with). Exit code 0 when a run goes through, 1 when it would
// stop, 2 when the file cannot be loaded.
shell::CheckResult CheckDataFile(platform::TextRenderer& text);

}  // namespace sorbek
