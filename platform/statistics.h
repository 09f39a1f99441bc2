// Medians and quantiles of measured values: the display's refresh reports, the light sensor's
// recording, the benchmarks' timings. The standard library only (the library platform_base).
#pragma once

#include <vector>

namespace platform {

// The q-quantile of `values` (0 ≤ q ≤ 1), linear between the two nearest ranks (q · (n − 1) from
// the smallest: the 0.99 of 101 values is the 100th smallest); 0 for no values. Throws
// std::invalid_argument for a q outside 0..1.
double Quantile(std::vector<double> values, double q);
// Quantile 0.5: of an even count, the mean of the two middle values.
double Median(std::vector<double> values);
// The middle value, of an even count the higher of the two: always one of the values (a level
// read off a signal, a time a report gave); 0 for no values.
double HighMedian(std::vector<double> values);
float HighMedian(std::vector<float> values);

}  // namespace platform
