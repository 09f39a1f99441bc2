// The browser build's page asks, on its gate, whether the participant ID of its query can name a
// record, by the rule the desktop applies to --participant (record.h), before the program starts.
#include <emscripten.h>

#include <string>

#include "shell/record.h"

// The reason the ID is refused (UTF-8), or "" when it is fine. The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* stimulus_refuse_participant(const char* id) {
  static std::string why;
  why = shell::RefuseParticipant(id).value_or("");
  return why.c_str();
}
