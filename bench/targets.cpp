// Spread and memory targets of the onset runs.
#include "bench/targets.h"

#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

std::string Fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

// Fields that the chosen kind does not use keep their defaults.
SpreadTarget ParseSpreadTarget(const std::string& text) {
  SpreadTarget target;
  if (text == "relative") return target;
  if (text == "none") {
    target.kind = SpreadTarget::Kind::None;
    return target;
  }
  double p99 = 0, sd = 0, ratio = 0;
  char extra = 0;
  if (text.rfind("sd:", 0) == 0) {
    // The trailing %c catches leftovers: "sd:1.2x" converts two items instead of one and is
    // rejected.
    if (std::sscanf(text.c_str() + 3, "%lf%c", &ratio, &extra) != 1 || !(ratio > 0)) {
      throw std::invalid_argument("a spread target sd:RATIO needs a ratio above 0, not '" + text + "'");
    }
    target.kind = SpreadTarget::Kind::SdRatio;
    target.ratio = ratio;
    return target;
  }
  // The p99 comes first: "4,1.5" means p99 ≤ 4 ms and SD ≤ 1.5 ms.
  if (std::sscanf(text.c_str(), "%lf,%lf%c", &p99, &sd, &extra) != 2 || p99 <= 0 || sd <= 0) {
    throw std::invalid_argument("a spread target is relative, none, P99,SD in ms or sd:RATIO, not '" + text + "'");
  }
  target.kind = SpreadTarget::Kind::Absolute;
  target.p99_ms = p99;
  target.sd_ms = sd;
  return target;
}

Judgement JudgeSpread(const SpreadTarget& target, const Spread& program, const Spread* reference) {
  switch (target.kind) {
    case SpreadTarget::Kind::None: return {};
    case SpreadTarget::Kind::Absolute:
      return {"SD ≤ " + Fixed(target.sd_ms) + ", p99 ≤ " + Fixed(target.p99_ms) + " ms",
              program.sd <= target.sd_ms && program.p99_abs_dev <= target.p99_ms};
    case SpreadTarget::Kind::Relative:
    case SpreadTarget::Kind::SdRatio: break;
  }
  // One interval has an SD of 0, which would make a limit of 0, so too short a reference gives no
  // target and no verdict.
  if (reference == nullptr || reference->count < 2) return {};
  if (target.kind == SpreadTarget::Kind::SdRatio) {
    const double sd = target.ratio * reference->sd;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%g", target.ratio);
    return {"SD ≤ " + Fixed(sd) + " ms (" + ratio + " × reference)", program.sd <= sd};
  }
  // A reference with SD 0.2 and p99 0.6 gives limits of 0.30 and 0.90 at ratio 1.5. A program with
  // SD 0.5 and p99 0.95 misses both but still passes, being under the 1 ms floor; without it, a
  // very steady reference would fail programs over tiny differences.
  const double sd = target.ratio * reference->sd, p99 = target.ratio * reference->p99_abs_dev;
  return {"SD ≤ " + Fixed(sd) + " and p99 ≤ " + Fixed(p99) + " ms (1.5 × reference), or p99 < " +
              Fixed(target.floor_p99_ms) + " ms",
          (program.sd <= sd && program.p99_abs_dev <= p99) || program.p99_abs_dev < target.floor_p99_ms};
}

double PeakRssTargetMb(int width, int height) {
  const double base = 1024.0 * 768.0;
  // Widened before multiplying, so the product cannot overflow an int.
  const double pixels = static_cast<double>(width) * height;
  // Two images at 4 bytes a pixel, counted only beyond the base size: 1920 × 1080 has 1,287,168
  // pixels more, adding about 10.3 MB for a limit of 50.3 MB.
  return 40.0 + (pixels > base ? 2 * 4 * (pixels - base) / 1e6 : 0.0);
}

}  // namespace bench
