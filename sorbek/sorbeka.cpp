// sorbek's data-file loader and handlers: start screen, then the three-phase cycle over the items,
// pace and order of sorbekdata.txt.
#include "sorbek/sorbeka.h"

#include <cmath>

#include "shell/line_reader.h"
#include "shell/stimulus_window.h"

namespace sorbek {
namespace {

// Five ideographic spaces: wipes a five-character item.
const std::string kBlank = "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40";
// Two ideographic spaces, full-width plus, two ideographic spaces: the fixation cross.
const std::string kFixation = "\x81\x40\x81\x40\x81\x7b\x81\x40\x81\x40";
// Two ideographic spaces, full-width question mark, two ideographic spaces: a code with no item.
const std::string kQuestionMark = "\x81\x40\x81\x40\x81\x48\x81\x40\x81\x40";

// "項目の数 %d は使えません。0 から 10 までの数にしてください" (the item count %d cannot be used;
// give a number from 0 to 10).
std::string ItemCountOutOfRange(std::int32_t count) {
  return "\x8d\x80\x96\xda\x82\xcc\x90\x94 " + std::to_string(count) +
         " \x82\xcd\x8e\x67\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x81\x42"
         "0 \x82\xa9\x82\xe7 10 \x82\xdc\x82\xc5\x82\xcc\x90\x94\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}

// "ステップの長さ %d ミリ秒は使えません。1 以上の数にしてください" (a step length of %d ms cannot be
// used; give a number of 1 or more).
std::string StepIntervalOutOfRange(std::int32_t interval) {
  return "\x83\x58\x83\x65\x83\x62\x83\x76\x82\xcc\x92\xb7\x82\xb3 " + std::to_string(interval) +
         " \x83\x7e\x83\x8a\x95\x62\x82\xcd\x8e\x67\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x81\x42"
         "1 \x88\xc8\x8f\xe3\x82\xcc\x90\x94\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}

}  // namespace

void load_sequence_data(ProgramData& data, DataFileLines* lines) {
  DataFileLines unused;
  DataFileLines& at = lines ? *lines : unused;
  shell::TextFile file;
  file.Open(shell::DataFilePath(shell::CurrentDirectory(), kDataFileName));
  file.Check();
  file.SkipLineChecked();  // line 1: a heading
  const std::int32_t count = file.ReadNumberLine(&at.item_count);
  if (count < 0 || count > kMaxItems) {
    throw shell::DataFileError(kDataFileName, at.item_count, ItemCountOutOfRange(count), file.Path());
  }
  data.item_count = count;
  file.SkipLineChecked();  // free text before the items
  for (int i = 1; i <= data.item_count; ++i) {
    at.items[static_cast<std::size_t>(i)] = file.Line();
    data.items[static_cast<std::size_t>(i)] = file.ReadLine();
  }
  file.SkipLineChecked();  // free text before the step interval
  const std::int32_t interval = file.ReadNumberLine(&at.step_interval);
  if (interval < 1) {
    throw shell::DataFileError(kDataFileName, at.step_interval, StepIntervalOutOfRange(interval), file.Path());
  }
  data.step_interval = interval;
  file.SkipLineChecked();  // free text before the sequence
  at.sequence = file.Line();
  data.sequence = file.ReadLine();
  file.Close();
  file.Check();
}

const std::string& ItemText(const ProgramData& data, int code) {
  return code >= 1 && code <= data.item_count ? data.items[static_cast<std::size_t>(code)] : kQuestionMark;
}

int Sadjust(int screen_width, int a) {
  // Exact in double for any screen width and length; nearbyint rounds halves to even under the
  // default rounding mode.
  return static_cast<int>(std::nearbyint(static_cast<double>(screen_width) * a / 1024.0));
}

TForm1::TForm1(platform::Application& application) : TForm(application) {
  params_.blank_text = kBlank;
  params_.fixation_text = kFixation;
  params_.item_text = [this](int code) -> const std::string& { return ItemText(vars, code); };
  params_.text_x = Sadjust(kTrialTextX), params_.text_y = Sadjust(kTrialTextY);
  params_.end_font_size = Sadjust(28);
  params_.end1_x = Sadjust(300), params_.end1_y = Sadjust(350);
  params_.end2_x = Sadjust(300), params_.end2_y = Sadjust(450);
}

void TForm1::FormCreate() {
  shell::ScreenCover(*this);
  Canvas.Brush.Color = platform::clBlack;
  shell::ClearFromPlace(*this);
  Canvas.Pen.Color = platform::clWhite;  // the outline of every later clear, off-screen
  Canvas.Font.Size = Sadjust(36);
  Canvas.Font.Style = platform::fsBold;
  Canvas.TextOut(Sadjust(100), Sadjust(350), shell::kStartMessage);
  Mark({"start_screen", shell::kStartMessage});
  Canvas.Font.Size = Sadjust(kTrialFontSize);  // every trial text
  vars.cycle.tick_count = 0;
  vars.cycle.trial_no = 0;
  load_sequence_data(vars);
  vars.cycle.trial_count = vars.sequence.size();
  Timer1.SetEnabled(false);
  Timer1.SetInterval(static_cast<std::uint32_t>(vars.step_interval));
  sequence::PrepareTexts(*this, vars.sequence, params_);
}

void TForm1::OnKeyDown(platform::Word& Key, platform::TShiftState) { sequence::OnKeyDown(*this, vars.cycle, Key); }

void TForm1::Timer1Timer() { sequence::Timer1Timer(*this, vars.cycle, vars.sequence, params_); }

}  // namespace sorbek
