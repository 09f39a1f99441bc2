// trivan's window: the fruit-word sequence with its built-in words and fixed layout.
#pragma once

#include <string>

#include "platform/application.h"
#include "platform/form.h"
#include "sequence/three_phase.h"

namespace trivan {

// "121323123": one item code per trial.
inline const std::string trial_codes = "121323123";

class TForm1 : public platform::TForm {
 public:
  explicit TForm1(platform::Application& application);

  void FormCreate() override;
  void OnKeyDown(platform::Word& Key, platform::TShiftState Shift) override;
  void Timer1Timer() override;

  // Program-wide state of the run: tick_count, trial_no, trial_count.
  sequence::Counters cycle;

 private:
  sequence::Parameters params_;
};

}  // namespace trivan
