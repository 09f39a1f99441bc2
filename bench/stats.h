// Statistics of the timing benchmarks: median, percentiles, spread of intervals around their median.
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// The p-th percentile (0 ≤ p ≤ 100), interpolating linearly between the two nearest ranks.
// Throws std::invalid_argument for no values or p outside 0..100.
double Percentile(std::vector<double> values, double p);
double Median(std::vector<double> values);
double Max(const std::vector<double>& values);
// Sample standard deviation (n − 1 in the divisor); 0 for fewer than two values.
double StandardDeviation(const std::vector<double>& values);

// How a series of intervals spreads around its median.
struct Spread {
  std::size_t count = 0;
  double median = 0;
  double sd = 0;           // of the intervals
  double p99_abs_dev = 0;  // 99th percentile of |interval − median|
  double max_abs_dev = 0;  // largest |interval − median|
};
// Throws std::invalid_argument for no intervals.
Spread SpreadOf(const std::vector<double>& intervals);

// Median, 99th percentile and largest of a set of values (tick lateness, step times).
struct Summary {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
  double max = 0;
};
Summary Summarize(const std::vector<double>& values);

}  // namespace bench
