// The targets of the onset runs: how a program's spread is judged, against the reference client in
// the same run or against fixed figures, and the peak memory allowed at a screen size.
#pragma once

#include <optional>
#include <string>

#include "bench/stats.h"

namespace bench {

struct SpreadTarget {
  enum class Kind {
    None,      // figures only
    Relative,  // SD and p99 within `ratio` × the reference client's, or p99 under `floor_p99_ms`
    Absolute,  // p99 ≤ p99_ms and SD ≤ sd_ms
    SdRatio,   // SD within `ratio` × the reference's: another build of the same program as reference
  };
  Kind kind = Kind::Relative;
  double ratio = 1.5;
  double floor_p99_ms = 1.0;
  double p99_ms = 0, sd_ms = 0;
};

// "relative", "none", "P99,SD" (milliseconds) or "sd:RATIO"; throws std::invalid_argument for
// anything else.
SpreadTarget ParseSpreadTarget(const std::string& text);

struct Judgement {
  std::string target;       // as shown in the table; empty without a target
  std::optional<bool> met;  // none without a target
};

// `reference` is the reference client's spread in the same run (needed for a relative target).
Judgement JudgeSpread(const SpreadTarget& target, const Spread& program, const Spread* reference);

// Peak RSS allowed: 40 MB at 1024 × 768 and up to it, plus the two screen-sized images (the canvas
// and the window's) for a larger screen, since the program's memory is locked and so all resident.
double PeakRssTargetMb(int width, int height);

}  // namespace bench
