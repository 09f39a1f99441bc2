// Rows of the results table.
#include "bench/rows.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace bench {

// Fields go out unescaped, so none may contain a tab or a newline.
void WriteRow(std::ostream& out, const Row& row) {
  out << row.measurement << '\t' << row.run << '\t' << row.result << '\t' << row.target << '\t' << row.verdict
      << '\n';
}

std::string Verdict(bool met) { return met ? "met" : "missed"; }

std::string Ms(double ms, int decimals, bool sign) {
  // At two decimals the limit is 0.005, so -0.004 becomes 0 and prints as "+0.00 ms" when signed.
  if (std::fabs(ms) < 0.5 * std::pow(10.0, -decimals)) ms = 0;  // no "-0.00"
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f ms" : "%.*f ms", decimals, ms);
  return text;
}

}  // namespace bench
