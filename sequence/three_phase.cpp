// The trial cycle, one tick at a time.
#include "sequence/three_phase.h"

#include <utility>

#include "platform/keys.h"
#include "platform/strtoint.h"
#include "shell/stimulus_window.h"

namespace sequence {

void PrepareTexts(platform::TForm& form, const std::string& codes, const Parameters& params) {
  platform::TCanvas& canvas = form.Canvas;
  canvas.PrepareText(params.blank_text);
  canvas.PrepareText(params.fixation_text);
  bool prepared[10] = {};
  for (char c : codes) {
    if (c < '0' || c > '9' || prepared[c - '0']) continue;
    prepared[c - '0'] = true;
    canvas.PrepareText(params.item_text(c - '0'));
  }
  const int trial_size = canvas.Font.Size;
  canvas.Font.Size = params.end_font_size;
  canvas.PrepareText(shell::kEndLine1);
  canvas.PrepareText(shell::kEndLine2);
  canvas.Font.Size = trial_size;
}

void OnKeyDown(platform::TForm& form, Counters& counters, platform::Word key) {
  // The trial whose steps are on screen (none before the first and after the last).
  const bool in_trial = counters.trial_no >= 1 && counters.trial_no <= counters.trial_count;
  form.Mark(platform::SessionMark::Key(in_trial ? static_cast<int>(counters.trial_no) : 0, 0));
  if (key == platform::kKeyEscape) form.Close();
  if (key == platform::kKeyEnter && counters.tick_count == 0) {
    // A second Enter before the first tick clears again; the run began with the first.
    form.Mark({"blank", "", 0, 0, !form.Timer1.Enabled()});
    form.Timer1.SetEnabled(true);
    shell::ClearFromPlace(form);
  }
}

void Timer1Timer(platform::TForm& form, Counters& counters, const std::string& codes, const Parameters& params) {
  form.Timer1.SetEnabled(false);
  ++counters.tick_count;
  if (counters.tick_count % 3 == 1) ++counters.trial_no;  // ticks 1, 4, 7, ... open a trial
  const std::uint64_t phase = (counters.tick_count - 1) % 3;  // 0 blank, 1 fixation, 2 item

  if (counters.trial_no <= counters.trial_count) {
    const int code = platform::StrToInt(codes.substr(counters.trial_no - 1, 1));
    shell::ClearClient(form);
    const std::string& text =
        phase == 0 ? params.blank_text : phase == 1 ? params.fixation_text : params.item_text(code);
    form.Canvas.TextOut(params.text_x, params.text_y, text);
    static const char* const kPhaseEvents[] = {"blank", "cross", "word"};
    platform::SessionMark mark(kPhaseEvents[phase], phase == 0 ? "" : text, static_cast<int>(counters.trial_no));
    if (phase == 2) mark.item = code;
    form.Mark(std::move(mark));
  } else if (phase == 1) {
    shell::ClearClient(form);
    form.Canvas.Font.Size = params.end_font_size;
    form.Canvas.TextOut(params.end1_x, params.end1_y, shell::kEndLine1);
    form.Canvas.TextOut(params.end2_x, params.end2_y, shell::kEndLine2);
    form.Mark({"end_screen", shell::kEndLine1 + " " + shell::kEndLine2});
  } else {
    // The closing blank, drawn over the last item without clearing: its opaque band wipes it.
    form.Canvas.TextOut(params.text_x, params.text_y, params.blank_text);
    form.Mark({"blank", ""});
  }

  if (counters.trial_no <= counters.trial_count || phase == 0) form.Timer1.SetEnabled(true);
}

}  // namespace sequence
