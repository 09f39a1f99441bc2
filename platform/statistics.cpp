// Medians and quantiles.
#include "platform/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

template <class T>
T HighMiddle(std::vector<T> values) {
  if (values.empty()) return T(0);
  // Of four values this is index 2, the third smallest, hence the higher middle.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

double Quantile(std::vector<double> values, double q) {
  // Negated so that a NaN q, which fails both comparisons, throws too.
  if (!(q >= 0 && q <= 1)) throw std::invalid_argument("quantile outside 0..1");
  // Must precede the rank, since size() - 1 wraps round when there are no values.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = q * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  // At q = 1 `below` is already the last index, and the clamp keeps `above` inside the vector.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  // For 1, 2, 3, 10 and q = 0.5 the rank is 1.5, giving 2 + (3 - 2) * 0.5 = 2.5.
  return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

double HighMedian(std::vector<double> values) { return HighMiddle(std::move(values)); }
float HighMedian(std::vector<float> values) { return HighMiddle(std::move(values)); }

}  // namespace platform
