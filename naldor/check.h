// naldor --check: what inst.txt and stim.txt in the current folder make a run show, and every place
// where a normal run would stop or show something unexpected. Opens no window.
#pragma once

#include "platform/text_renderer.h"
#include "shell/data_check.h"

namespace naldor {

// Reads both files with the program's own loader and writes the report: the instruction pages, the
// common and choice words, the display time and every stimulus's sentence as it will be drawn;
// keys that are not 1 or 2 and missing stimulus lines (the run stops when such a stimulus comes
// up), a separator that cuts a character in two, text wider than the screen (measured with `text`,
// the renderer a run draws with). Exit code 0 when a run goes through, 1 when it would stop, 2 when
// the files cannot be loaded.
shell::CheckResult CheckDataFiles(platform::TextRenderer& text);

}  // namespace naldor
