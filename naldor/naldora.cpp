// naldor's data files, random order and handlers.
#include "naldor/naldora.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/random.h"
#include "platform/strtoint.h"
#include "platform/text_codec.h"
#include "shell/data_check.h"
#include "shell/line_reader.h"
#include "shell/stimulus_window.h"

namespace naldor {
namespace {

// "読み終わったら Enterキーを押してください" (when you have read this, press Enter), 40 bytes.
const std::string kPagePrompt =
    "\x93\xc7\x82\xdd\x8f\x49\x82\xed\x82\xc1\x82\xbd\x82\xe7 Enter"
    "\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// "Enterキーを押してください" (press Enter), 25 bytes.
const std::string kStimulusPrompt =
    "Enter\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// "の": joins the common word to the stimulus text.
const std::string kJoiningParticle = "\x82\xcc";

constexpr std::uint32_t kLineInterval = 2000;       // ms: instruction lines, and before the first stimulus
constexpr std::uint32_t kAfterEnterInterval = 500;  // ms: from Enter to the next stimulus
constexpr std::size_t kPieceBytes = 40;
constexpr int kPromptX = 10, kPromptY = 700;

// "表示時間が N ミリ秒です。1 以上にしてください" (the display time is N ms; make it 1 or more)
std::string DisplayTimeRejected(std::int32_t value) {
  return "\x95\x5c\x8e\xa6\x8e\x9e\x8a\xd4\x82\xaa " + std::to_string(value) +
         " \x83\x7e\x83\x8a\x95\x62\x82\xc5\x82\xb7\x81\x42"
         "1 \x88\xc8\x8f\xe3\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}

// "刺激の数が N です。1 から 100 までにしてください" (there are N stimuli; make it 1 to 100)
std::string StimulusCountRejected(std::int32_t value) {
  return "\x8e\x68\x8c\x83\x82\xcc\x90\x94\x82\xaa " + std::to_string(value) +
         " \x82\xc5\x82\xb7\x81\x42"
         "1 \x82\xa9\x82\xe7 100 \x82\xdc\x82\xc5\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}

// "選択語の番号が K です。1 か 2 にしてください" (the choice word number is K; make it 1 or 2)
std::string KeyRejected(const std::string& key) {
  return "\x91\x49\x91\xf0\x8c\xea\x82\xcc\x94\xd4\x8d\x86\x82\xaa " + key +
         " \x82\xc5\x82\xb7\x81\x42"
         "1 \x82\xa9 2 \x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}

// A decimal digit that selects no choice word. Any other key that is not a number fails only
// when its stimulus comes up.
bool IsRejectedKey(const std::string& key) {
  return key.size() == 1 && key[0] >= '0' && key[0] <= '9' && key != "1" && key != "2";
}

}  // namespace

namespace {

// Reads a line whole (read text, skip to next line), noting where it was. Past the end of the file
// each value read is given the line it would have had, one after the other (`beyond` counts them).
std::string ReadWhole(shell::TextFile& file, FileLines::Whole& at, int& beyond) {
  at.line = file.Line();
  std::string text = file.ReadLine();
  // Past the end nothing is consumed; a last line without a line break holds text.
  at.past_end = text.empty() && file.Line() == at.line;
  if (at.past_end) at.line += beyond++;
  return text;
}

}  // namespace

void load_experiment_files(Variables& v, FileLines* lines) {
  FileLines unused;
  FileLines& at = lines ? *lines : unused;
  const std::string dir = shell::CurrentDirectory();
  shell::TextFile file;

  file.Open(shell::DataFilePath(dir, kInstFileName));
  file.Check();
  int beyond = 0;
  for (std::size_t i = 0; i < v.inst_lines.size(); ++i) v.inst_lines[i] = ReadWhole(file, at.inst_lines[i], beyond);
  file.Close();
  file.Check();

  const std::string stim_path = shell::DataFilePath(dir, kStimFileName);
  file.Open(stim_path);
  file.Check();
  file.SkipLineChecked();
  beyond = 0;
  v.common_word = ReadWhole(file, at.common_word, beyond);
  file.SkipLineChecked();
  v.choice_words[1] = ReadWhole(file, at.choice_words[1], beyond);
  v.choice_words[2] = ReadWhole(file, at.choice_words[2], beyond);
  file.SkipLineChecked();
  const std::int32_t display_time = file.ReadNumberLine(&at.display_time);
  if (display_time < 1) {
    throw shell::DataFileError(kStimFileName, at.display_time, DisplayTimeRejected(display_time), stim_path);
  }
  v.display_time = display_time;
  file.SkipLineChecked();
  const std::int32_t count = file.ReadNumberLine(&at.stimulus_count);
  if (count < 1 || count > kMaxStimuli) {
    throw shell::DataFileError(kStimFileName, at.stimulus_count, StimulusCountRejected(count), stim_path);
  }
  v.stimulus_count = static_cast<std::uint8_t>(count);
  file.SkipLineChecked();
  for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
    const std::string whole = ReadWhole(file, at.stimuli[i], beyond);
    if (lines) at.stimulus_lines[i] = whole;
    stimulus_type& s = v.stimuli[i];
    s.key = whole.substr(0, 1);
    s.text = whole.size() > 2 ? whole.substr(2) : std::string();
    if (IsRejectedKey(s.key)) {
      throw shell::DataFileError(kStimFileName, at.stimuli[i].line, KeyRejected(s.key), stim_path);
    }
  }
  file.Close();
  file.Check();
}

std::string compose_sentence(const Variables& v, const stimulus_type& stimulus) {
  const auto k = static_cast<std::size_t>(platform::StrToInt(stimulus.key));
  return v.choice_words.at(k) + v.common_word + kJoiningParticle + stimulus.text;
}

void make_presentation_order(PresentationOrder& order, int n) {
  const auto draw = [n] { return static_cast<std::uint8_t>(platform::Random(static_cast<std::uint32_t>(n)) + 1); };
  for (int i = 1; i <= n; ++i) {
    std::uint8_t r = draw();
    while (std::find(order.begin() + 1, order.begin() + i, r) != order.begin() + i) r = draw();
    order[static_cast<std::size_t>(i)] = r;
  }
}

std::vector<std::string> sentence_pieces(std::string_view sentence) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < sentence.size();) {
    const std::size_t width = platform::Cp932Step(sentence, i);
    if (i + width - start > kPieceBytes) {
      pieces.emplace_back(sentence.substr(start, i - start));
      start = i;
    }
    i += width;
  }
  if (start < sentence.size()) pieces.emplace_back(sentence.substr(start));
  return pieces;
}

void TForm1::FormCreate() {
  shell::ScreenCover(*this);
  Canvas.Brush.Color = platform::clMaroon;
  shell::ClearFromPlace(*this);
  Canvas.Pen.Color = platform::clWhite;
  Canvas.Font.Size = kFontSize;
  Canvas.Font.Style = platform::fsBold;
  Canvas.TextOut(100, 350, shell::kStartMessage);
  Mark({"start_screen", shell::kStartMessage});
  const std::uint32_t seed = platform::Randomize();
  Mark({"seed", std::to_string(seed)});
  load_experiment_files(vars);
  vars.tick_count = 0;
  vars.position = 0;
  vars.state = State::WaitingToStart;
  vars.awaiting_enter = true;
  make_presentation_order(vars.presentation_order, vars.stimulus_count);
  if (Recording()) {
    std::string order;
    for (int i = 1; i <= vars.stimulus_count; ++i) {
      order += (i > 1 ? " " : "") + std::to_string(vars.presentation_order[static_cast<std::size_t>(i)]);
    }
    Mark({"order", order});
  }
  Timer1.SetEnabled(false);
  Timer1.SetInterval(kLineInterval);
}

void TForm1::OnKeyDown(platform::Word& Key, platform::TShiftState) {
  // The sentence whose steps are on screen: from its onset through its prompt to the blank after
  // it (the blank after the last one lasts while the timer runs to the end screen).
  const bool on_sentence = vars.position >= 1 && (vars.state == State::Stimuli ||
                                                  (vars.state == State::Ended && Timer1.Enabled()));
  Mark(platform::SessionMark::Key(on_sentence ? vars.position : 0,
                                  on_sentence ? vars.presentation_order[vars.position] : 0));
  if (Key == platform::kKeyEscape) Close();
  if (Key != platform::kKeyEnter || !vars.awaiting_enter) return;
  switch (vars.state) {
    case State::WaitingToStart:
      shell::ClearFromPlace(*this);
      Mark({"blank", "", 0, 0, true});
      vars.awaiting_enter = false;
      Timer1.SetEnabled(true);
      vars.state = State::InstructionPages;
      break;
    case State::InstructionPages:
      shell::ClearFromPlace(*this);
      Mark({"blank", ""});
      Timer1.SetEnabled(true);
      vars.awaiting_enter = false;
      if (vars.position == 2) {
        vars.state = State::Stimuli;
        vars.tick_count = 0;
        vars.position = 0;
      }
      break;
    case State::Stimuli:
      // awaiting_enter stays true: a second Enter before the next stimulus clears again, but
      // the timer is already running with this interval, so the stimulus is not put off.
      shell::ClearFromPlace(*this);
      // Only the first Enter after the prompt ends the reading; a second one clears again.
      Mark({"blank", "", vars.position, vars.presentation_order[vars.position], false, !Timer1.Enabled()});
      Timer1.SetEnabled(true);
      Timer1.SetInterval(kAfterEnterInterval);
      if (vars.position == vars.stimulus_count) vars.state = State::Ended;
      break;
    case State::Ended:
      break;
  }
}

void TForm1::Timer1Timer() {
  Timer1.SetEnabled(false);
  ++vars.tick_count;
  switch (vars.state) {
    case State::InstructionPages:
      ShowPageLine();
      break;
    case State::Stimuli:
      if (vars.tick_count % 2 == 1) {
        ++vars.position;
        ShowStimulus();
      } else {
        shell::ClearFromPlace(*this);
        DrawPrompt(kStimulusPrompt);
        Mark({"prompt", kStimulusPrompt, vars.position, vars.presentation_order[vars.position]});
        vars.awaiting_enter = true;
      }
      break;
    case State::Ended:
      shell::ClearFromPlace(*this);
      Canvas.TextOut(250, 350, shell::kEndLine1);
      Canvas.TextOut(250, 450, shell::kEndLine2);
      Mark({"end_screen", shell::kEndLine1 + " " + shell::kEndLine2});
      break;
    case State::WaitingToStart:  // only after a failed start-up
      break;
  }
}

// Four ticks a page: its three lines 70 pixels apart, then the page prompt.
void TForm1::ShowPageLine() {
  if (vars.tick_count % 4 == 1) ++vars.position;
  const int line = (vars.tick_count - 1) % 4;
  if (line < 3) {
    const std::string& text = vars.inst_lines[static_cast<std::size_t>((vars.position - 1) * 3 + line)];
    Canvas.TextOut(kTextX, 200 + 70 * line, text);
    Mark({"instruction", text});
    Timer1.SetEnabled(true);
  } else {
    vars.awaiting_enter = true;
    DrawPrompt(kPagePrompt);
    Mark({"prompt", kPagePrompt});
  }
}

// Composes the sentence of the stimulus at the current position, stores it as the stimulus's
// text and draws it whole, piece under piece from y = 220, for display_time.
void TForm1::ShowStimulus() {
  vars.awaiting_enter = false;
  stimulus_type& stimulus = vars.stimuli[vars.presentation_order[vars.position]];
  stimulus.text = compose_sentence(vars, stimulus);
  int y = kFirstPieceY;
  for (const std::string& piece : sentence_pieces(stimulus.text)) {
    Canvas.TextOut(kTextX, y, piece);
    y += kPieceSpacing;
  }
  Mark({"sentence", stimulus.text, vars.position, vars.presentation_order[vars.position]});
  Timer1.SetInterval(static_cast<std::uint32_t>(vars.display_time));
  Timer1.SetEnabled(true);
}

void TForm1::DrawPrompt(const std::string& prompt) {
  Canvas.Font.Color = platform::clYellow;
  Canvas.TextOut(kPromptX, kPromptY, prompt);
  Canvas.Font.Color = platform::clWhite;
}

}  // namespace naldor
