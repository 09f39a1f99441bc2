// naldor's window: the self-paced sentence experiment — instruction pages line by line, then the
// stimulus sentences in random order, each for the display time and followed by a prompt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/form.h"

namespace naldor {

constexpr int kMaxStimuli = 100;  // the size of the stimulus and order tables

// The data files, looked up in the current directory.
inline const std::string kInstFileName = "inst.txt";
inline const std::string kStimFileName = "stim.txt";

// One stimulus of stim.txt.
struct stimulus_type {
  std::string key;   // at most 1 byte: "1" or "2" selects the choice word
  std::string text;  // cp932; replaced by the composed sentence when shown
};

// Entries [1 … stimulus_count] are used; [0] is unused, as the tables count from 1.
using StimulusTable = std::array<stimulus_type, kMaxStimuli + 1>;
using PresentationOrder = std::array<std::uint8_t, kMaxStimuli + 1>;

enum class State : std::uint8_t { WaitingToStart = 0, InstructionPages = 1, Stimuli = 2, Ended = 3 };

// The program-wide variables of one run.
struct Variables {
  // From the data files.
  std::array<std::string, 6> inst_lines;  // 2 pages × 3 lines, page-major
  std::string common_word;
  std::array<std::string, 3> choice_words;  // [1] and [2]
  std::int32_t display_time = 0;            // ms
  std::uint8_t stimulus_count = 0;
  StimulusTable stimuli;

  PresentationOrder presentation_order{};  // position → stimulus number

  // The sequencer.
  State state = State::WaitingToStart;
  std::uint8_t tick_count = 0;  // ticks since start-up; 0 again when the stimuli begin
  std::uint8_t position = 0;    // the page (1, 2), or the stimulus's place in presentation_order
  bool awaiting_enter = false;  // Enter is acted on only while true
};

// The fixed layout: instruction lines and sentence pieces start at x = 50 (sentence pieces at
// y = 220, 290, …), all text at 32 points, bold.
constexpr int kTextX = 50;
constexpr int kFontSize = 32;
constexpr int kFirstPieceY = 220, kPieceSpacing = 70;

// Where load_experiment_files found what it read: 1-based line numbers (0 for what it did not
// reach). A number's line is filled in even when the number is refused.
struct FileLines {
  // A line read whole: where, and whether the file had already ended there (it then reads as empty).
  struct Whole {
    int line = 0;
    bool past_end = false;
  };
  std::array<Whole, 6> inst_lines;  // in inst.txt
  // In stim.txt:
  Whole common_word;
  std::array<Whole, 3> choice_words;  // [1] and [2]
  int display_time = 0;
  int stimulus_count = 0;
  std::array<Whole, kMaxStimuli + 1> stimuli;   // [1 … stimulus_count]
  std::array<std::string, kMaxStimuli + 1> stimulus_lines;  // each stimulus line as read, before the split
};

// Reads inst.txt and stim.txt from the current directory into `v` and, when `lines` is given,
// where each value was found. Throws EInOutError for a file that cannot be read, and a data-file
// error (file, line, what is allowed) for a display time below 1, a stimulus count outside
// 1 … 100 or a key that is a digit other than 1 and 2. Values stored before an error keep their
// new values.
void load_experiment_files(Variables& v, FileLines* lines = nullptr);

// The composed sentence of a stimulus: the choice word its key selects, the common word, "の" and
// its text. Raises EConvertError for a key that is not a number, as when the stimulus comes up.
std::string compose_sentence(const Variables& v, const stimulus_type& stimulus);

// Fills order[1 … n] with a random permutation of 1 … n, drawing from the platform's generator
// until each position gets a number not yet used (0 ≤ n ≤ 100). Entries beyond n are left as they were.
void make_presentation_order(PresentationOrder& order, int n);

// The composed sentence cut into the pieces drawn one under another: at most 40 bytes each, never
// ending between the two bytes of a double-byte character.
std::vector<std::string> sentence_pieces(std::string_view sentence);

class TForm1 : public platform::TForm {
 public:
  explicit TForm1(platform::Application& application) : TForm(application) {}

  void FormCreate() override;
  void OnKeyDown(platform::Word& Key, platform::TShiftState Shift) override;
  void Timer1Timer() override;

  Variables vars;

 private:
  void ShowPageLine();
  void ShowStimulus();
  void DrawPrompt(const std::string& prompt);
};

}  // namespace naldor
