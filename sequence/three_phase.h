// The three-tick trial cycle: after Enter, each trial shows a blank field, a fixation cross and
// its item, one timer interval apart; after the last trial the blank once more, then the end
// screen. Each program supplies the texts, positions, item lookup and end-screen size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/form.h"

namespace sequence {

struct Parameters {
  std::string blank_text;     // cp932
  std::string fixation_text;  // cp932
  // The item text for a code taken from the sequence string.
  std::function<const std::string&(int code)> item_text;
  int text_x = 0, text_y = 0;  // trial text position
  int end_font_size = 0;       // points
  int end1_x = 0, end1_y = 0;  // end line 1
  int end2_x = 0, end2_y = 0;  // end line 2
};

// The run's counters. They are wide enough never to wrap, so a sequence of any length runs once
// through, trial by trial, and reaches the end screen on tick 3n + 2.
struct Counters {
  std::uint64_t tick_count = 0;   // timer ticks since the start of the run
  std::uint64_t trial_no = 0;     // current trial, 1-based; 0 before the first tick
  std::uint64_t trial_count = 0;  // trials in the run
};

// Renders ahead every text the run can show (at the canvas's current font size for the trial
// texts), so that no tick waits for the font. Call at the end of the start-up routine.
void PrepareTexts(platform::TForm& form, const std::string& codes, const Parameters& params);

// Escape closes; Enter before the first tick starts the timer and clears the screen.
void OnKeyDown(platform::TForm& form, Counters& counters, platform::Word key);

// One tick of the cycle. `codes` holds one character per trial: the decimal code of its item.
// A character that is not a number raises EConvertError before anything is drawn, with the
// timer off, so the run halts.
void Timer1Timer(platform::TForm& form, Counters& counters, const std::string& codes, const Parameters& params);

}  // namespace sequence
