// The codes a run puts on the trigger line (--trigger): one for each kind of step, one for each
// item a word step shows and each stimulus a sentence step shows, one for Enter and one for Escape.
// The table has its defaults; a small text file (--trigger-codes FILE) changes entries of it:
//
//   # comments and blank lines are skipped
//   start_screen 200        a kind: start_screen blank cross instruction prompt end_screen enter escape
//   word 3 113              the word step of item 3 (0 to 9)
//   sentence 12 12          the sentence step of stimulus 12 (1 to 100)
//
// A code is 0 to 255; 0 sends nothing for that entry (0 on the lines is "no code").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session.h"
#include "platform/types.h"

namespace shell {

struct TriggerCodes {
  // The defaults: a sentence's stimulus n sends n (1 to 100), a word of item n sends 110 + n; the
  // start screen 200, blank 201, cross 202, instruction 203, prompt 204, end screen 205; Enter
  // 250, Escape 251.
  static TriggerCodes Defaults();

  // The code for what a step shows, its mark (SessionTurn::ShownMark); none: that entry is 0, or
  // the step is of no kind in the table.
  std::optional<std::uint8_t> ForStep(const platform::SessionMark& mark) const;
  // The code for a key read: Enter's and Escape's; none for any other key.
  std::optional<std::uint8_t> ForKey(platform::Word key) const;

  // The table, one line per entry that sends a code, "start_screen 200" ..., as the facts and
  // --check give it.
  std::vector<std::string> Lines() const;

  // The kinds in the table's order, their codes beside them.
  static constexpr std::array<const char*, 8> kKinds = {"start_screen", "blank", "cross", "instruction",
                                                        "prompt", "end_screen", "enter", "escape"};
  static constexpr int kLastItem = 9;
  static constexpr int kLastStimulus = 100;
  std::array<int, kKinds.size()> kinds{};
  std::array<int, kLastItem + 1> words{};
  std::array<int, kLastStimulus + 1> sentences{};  // [1 … 100]
};

// A codes file's text read over the defaults; `errors` ("3 行目: ..." with the English beside it,
// UTF-8) says every line that could not be taken, and then there are no codes.
struct TriggerCodesRead {
  std::optional<TriggerCodes> codes;
  std::vector<std::string> errors;
};
TriggerCodesRead ReadTriggerCodes(std::string_view text);

// A codes file that cannot be used: the message names the file and every error (UTF-8).
class TriggerCodesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Reads the codes file `path` (the system's encoding, relative to the current folder) over the
// defaults; `bytes`, when given, gets the file as read. Throws TriggerCodesError.
TriggerCodes LoadTriggerCodes(const std::string& path, std::string* bytes = nullptr);

// The table as a session's facts give it: `source` (the defaults, or a file and its SHA-256), then
// every entry that sends a code (Lines).
std::string TriggerCodesFact(const TriggerCodes& codes, const std::string& source);

}  // namespace shell
