// The medians and quantiles that the refresh's grid, onsetcheck and the benchmarks share.
#include "platform/statistics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(Statistics, MediansAndTheNinetyNinthQuantileOfATableOfSets) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double median;       // Median: the mean of the middle two of an even count
    double high_median;  // HighMedian: the higher of them
    double q99;          // Quantile 0.99, between the nearest ranks
  } cases[] = {
      {"none", {}, 0, 0, 0},
      {"one value", {7}, 7, 7, 7},
      {"odd count, unsorted", {5, 1, 3}, 3, 3, 4.96},
      {"even count, unsorted", {4, 1, 3, 2}, 2.5, 3, 3.97},
      {"two values", {10, 20}, 15, 20, 19.9},
      {"ties", {2, 2, 1, 2}, 2, 2, 2},
      {"negative values", {-3, -1, -2, -4}, -2.5, -2, -1.03},
      {"one far value moves neither median", {1, 1, 1, 1000, 1, 1}, 1, 1, 950.05},
      {"p99 between the two largest", {0, 0, 0, 1, 1, 3}, 0.5, 1, 2.9},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(platform::Median(c.values), c.median) << c.name;
    EXPECT_DOUBLE_EQ(platform::HighMedian(c.values), c.high_median) << c.name;
    EXPECT_DOUBLE_EQ(platform::Quantile(c.values, 0.99), c.q99) << c.name;
    const std::vector<float> floats(c.values.begin(), c.values.end());
    EXPECT_FLOAT_EQ(platform::HighMedian(floats), static_cast<float>(c.high_median)) << c.name << " (float)";
  }
}

TEST(Statistics, QuantileEndsAreTheSmallestAndTheLargestAndNothingBeyond) {
  const std::vector<double> values{3, 9, 1, 4};
  EXPECT_DOUBLE_EQ(platform::Quantile(values, 0), 1);
  EXPECT_DOUBLE_EQ(platform::Quantile(values, 1), 9);
  EXPECT_DOUBLE_EQ(platform::Quantile(values, 1.0 / 3), 3);  // exactly the second smallest
  EXPECT_THROW(platform::Quantile(values, -0.01), std::invalid_argument);
  EXPECT_THROW(platform::Quantile(values, 1.01), std::invalid_argument);
  EXPECT_THROW(platform::Quantile({}, 2), std::invalid_argument);
}

}  // namespace
