// sorbek's window: the word sequence of the data file sorbekdata.txt, with every position and font
// size written for a 1024-pixel-wide screen and scaled to the actual width by Sadjust.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/application.h"
#include "platform/form.h"
#include "sequence/three_phase.h"

namespace sorbek {

// The data file, looked up in the current directory.
inline const std::string kDataFileName = "sorbekdata.txt";
constexpr int kMaxItems = 10;

// The program-wide variables: the cycle's counters and what the data file gives.
struct ProgramData {
  sequence::Counters cycle;  // tick_count, trial_no, trial_count
  int item_count = 0;  // 0..kMaxItems
  std::array<std::string, kMaxItems + 1> items;  // items[1..item_count], cp932; [0] unused
  std::int32_t step_interval = 0;  // ms, at least 1
  std::string sequence;  // one item code per trial
};

// The layout written for a 1024-pixel-wide screen, scaled by Sadjust: where every trial text is
// drawn, and its font size in points.
constexpr int kTrialTextX = 230, kTrialTextY = 300;
constexpr int kTrialFontSize = 96;

// Where load_sequence_data found what it read: 1-based line numbers in sorbekdata.txt (0 for what
// it did not reach). A number's line is filled in even when the number is refused.
struct DataFileLines {
  int item_count = 0;
  std::array<int, kMaxItems + 1> items{};  // [1..item_count]
  int step_interval = 0;
  int sequence = 0;
};

// Reads sorbekdata.txt from the current directory into item_count, items, step_interval and
// sequence, in this order, and, when `lines` is given, where each was found. Raises EInOutError
// for a file that cannot be read, and the data-file error (file, line, allowed range) for an item
// count outside 0..10 or a step interval below 1; what was stored before the failure keeps its
// new value.
void load_sequence_data(ProgramData& data, DataFileLines* lines = nullptr);

// The text a trial with item code `code` shows: items[code] for 1 ≤ code ≤ item_count, else the
// question mark "　　？　　".
const std::string& ItemText(const ProgramData& data, int code);

// W × a / 1024 rounded to the nearest integer, halves to the even neighbour.
int Sadjust(int screen_width, int a);

class TForm1 : public platform::TForm {
 public:
  explicit TForm1(platform::Application& application);

  void FormCreate() override;
  void OnKeyDown(platform::Word& Key, platform::TShiftState Shift) override;
  void Timer1Timer() override;

  // A length written for a 1024-pixel-wide screen, scaled to this screen's width.
  int Sadjust(int a) const { return sorbek::Sadjust(Screen.Width, a); }

  ProgramData vars;

 private:
  sequence::Parameters params_;
};

}  // namespace sorbek
