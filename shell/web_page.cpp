// The browser build's page asks the program, before its gate, what the address's query gives it
// (page_query.h): the arguments to start it with, the parameters it ignores, or why it cannot
// start. The program keeps the ignored names for its session's facts.
#include <emscripten.h>

#include <string>

#include "shell/page_query.h"

// `query`: the query as the browser's URLSearchParams writes it (UTF-8). The answer is JSON
// (PageQueryJson); the text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* stimulus_page_query(const char* query) {
  static std::string answer;
  const shell::PageQuery read = shell::ReadPageQuery(shell::DecodeQuery(query ? query : ""), shell::ThisProgramUsage());
  if (read.refused.empty()) shell::KeepPageQuery(read);
  answer = shell::PageQueryJson(read);
  return answer.c_str();
}
