// The rows of the results table that each benchmark program prints: one figure a row, as
// tab-separated fields, which scripts/bench gathers into one table.
#pragma once

#include <iosfwd>
#include <string>

namespace bench {

struct Row {
  std::string measurement;  // what is measured
  std::string run;          // under which conditions
  std::string result;
  std::string target;   // empty when the figure has none
  std::string verdict;  // "met", "missed", or empty
};

void WriteRow(std::ostream& out, const Row& row);
// "met" or "missed".
std::string Verdict(bool met);
// A duration in milliseconds with `decimals` places; `sign` puts "+" before positive values.
std::string Ms(double ms, int decimals = 2, bool sign = false);

}  // namespace bench
