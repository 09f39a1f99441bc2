// Statistics of the timing benchmarks.
#include "bench/stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "platform/statistics.h"

namespace bench {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) throw std::invalid_argument("percentile of no values");
  // Negated so that a NaN p, for which both comparisons are false, is rejected too.
  if (!(p >= 0 && p <= 100)) throw std::invalid_argument("percentile outside 0..100");
  return platform::Quantile(std::move(values), p / 100.0);
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 50); }

double Max(const std::vector<double>& values) {
  // max_element returns end() for an empty range, which must not be dereferenced.
  if (values.empty()) throw std::invalid_argument("largest of no values");
  return *std::max_element(values.begin(), values.end());
}

double StandardDeviation(const std::vector<double>& values) {
  // A single value would make the divisor n − 1 zero.
  if (values.size() < 2) return 0;
  const double n = static_cast<double>(values.size());
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / (n - 1));
}

Spread SpreadOf(const std::vector<double>& intervals) {
  Spread s;
  s.count = intervals.size();
  // Throws on empty input, so the steps below have at least one interval.
  s.median = Median(intervals);
  s.sd = StandardDeviation(intervals);
  std::vector<double> deviations;
  deviations.reserve(intervals.size());
  // Measured from the median, whereas sd is about the mean: 99, 100, 104 give deviations 1, 0, 4,
  // but an sd of √7 ≈ 2.65 around 101.
  for (double v : intervals) deviations.push_back(std::fabs(v - s.median));
  s.p99_abs_dev = Percentile(deviations, 99);
  s.max_abs_dev = Max(deviations);
  return s;
}

Summary Summarize(const std::vector<double>& values) {
  // Filled by position, so the order must match Summary's fields; an empty input throws.
  return Summary{values.size(), Median(values), Percentile(values, 99), Max(values)};
}

}  // namespace bench
