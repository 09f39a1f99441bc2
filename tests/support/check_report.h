// What the tests of sorbek --check and naldor --check look for in a report: whole lines, the exit
// code, and a verdict that agrees with the program's own loader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_renderer.h"
#include "shell/data_check.h"

namespace testing_support {

// The verdict of a report on files a normal run cannot load (UTF-8).
inline const std::string kCannotLoadVerdict =
    "結果: データファイルを読み込めません。通常の実行ではこのメッセージが出て、スタート画面から先へ進みません。";

// The renderer a run draws with (the system's text face), that the checks measure texts with:
// opened once for all tests.
inline platform::TextRenderer& CheckText() {
  static platform::TextRenderer text;
  return text;
}

// The report's lines, without their line ends.
inline std::vector<std::string> ReportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report has the exit code and each of `lines` as a whole line of it.
inline void ExpectReport(const shell::CheckResult& result, int exit_code, const std::vector<std::string>& lines) {
  EXPECT_EQ(result.exit_code, exit_code) << result.text;
  const std::vector<std::string> have = ReportLines(result.text);
  for (const std::string& want : lines) {
    EXPECT_NE(std::find(have.begin(), have.end(), want), have.end()) << "missing: " << want << "\nin:\n"
                                                                     << result.text;
  }
}

// Whatever the files, there is a report with a verdict and an exit code of 0, 1 or 2, and it says
// the files cannot be loaded (2) exactly when the program's loader refused them.
inline void ExpectReportAgreesWithTheLoader(const shell::CheckResult& result, bool loader_refused) {
  EXPECT_EQ(result.exit_code == 2, loader_refused) << result.text;
  EXPECT_GE(result.exit_code, 0);
  EXPECT_LE(result.exit_code, 2);
  EXPECT_NE(result.text.find("\n結果: "), std::string::npos) << result.text;
}

}  // namespace testing_support
