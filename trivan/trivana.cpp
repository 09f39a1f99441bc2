// trivan's handlers: start screen, then the three-phase cycle over the fixed fruit words.
#include "trivan/trivana.h"

#include <array>

#include "shell/stimulus_window.h"

namespace trivan {
namespace {

// Item texts by code 1..3: リンゴ (apple), ミカン (mandarin), ブドウ (grapes).
const std::array<std::string, 4> fruit_words = {
    "",
    "\x83\x8a\x83\x93\x83\x53",
    "\x83\x7e\x83\x4a\x83\x93",
    "\x83\x75\x83\x68\x83\x45",
};
// Three ideographic spaces: wipes a three-character word.
const std::string kBlank = "\x81\x40\x81\x40\x81\x40";
// Ideographic space, full-width plus, ideographic space: the fixation cross.
const std::string kFixation = "\x81\x40\x81\x7b\x81\x40";
// An unknown code (never in trial_codes) shows nothing rather than reading past the table.
const std::string kNoWord;

constexpr std::uint32_t kStepInterval = 1200;  // ms
constexpr int kTrialCount = 9;

}  // namespace

TForm1::TForm1(platform::Application& application) : TForm(application) {
  params_.blank_text = kBlank;
  params_.fixation_text = kFixation;
  params_.item_text = [](int code) -> const std::string& {
    return code >= 1 && code <= 3 ? fruit_words[static_cast<std::size_t>(code)] : kNoWord;
  };
  params_.text_x = 350, params_.text_y = 300;
  params_.end_font_size = 28;
  params_.end1_x = 300, params_.end1_y = 350;
  params_.end2_x = 300, params_.end2_y = 450;
}

void TForm1::FormCreate() {
  // A fixed 1036 × 778 window at (−5, −5), whatever the screen's size.
  SetLeft(-5);
  SetTop(-5);
  SetWidth(1036);
  SetHeight(778);
  Canvas.Brush.Color = platform::clBlack;
  shell::ClearFromPlace(*this);
  Canvas.Pen.Color = platform::clWhite;
  Canvas.Font.Size = 36;
  Canvas.Font.Style = platform::fsBold;
  Canvas.TextOut(100, 350, shell::kStartMessage);
  Mark({"start_screen", shell::kStartMessage});
  Canvas.Font.Size = 96;
  cycle = sequence::Counters{0, 0, kTrialCount};
  Timer1.SetEnabled(false);
  Timer1.SetInterval(kStepInterval);
  sequence::PrepareTexts(*this, trial_codes, params_);
}

void TForm1::OnKeyDown(platform::Word& Key, platform::TShiftState) { sequence::OnKeyDown(*this, cycle, Key); }

void TForm1::Timer1Timer() { sequence::Timer1Timer(*this, cycle, trial_codes, params_); }

}  // namespace trivan
