// The record of a session on the virtual clock, opened in a folder of its own as the program's
// entry opens it, and read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/csv.h"
#include "platform/random.h"
#include "shell/session_record.h"
#include "tests/support/working_folder.h"

namespace testing_support {

using Row = std::map<std::string, std::string>;

// The record of one session, opened in a folder of its own as the program's entry opens it.
class RecordedSession {
 public:
  // `options`: the rest of the command line's (a trigger line's, say); the record's and the seed's
  // are the session's own.
  RecordedSession(const shell::ProgramUsage& usage, std::optional<std::uint32_t> seed = std::nullopt,
                  shell::Options options = {})
      : folder_("stimulus_record_"), usage_(usage), options_(std::move(options)) {
    options_.record = folder_.Path().string();
    options_.participant = "P01";
    options_.seed = seed;
    platform::FixRandomizeSeed(seed);
    shell::SessionStart start{usage_, options_, {}, {1024, 768, 96}, "", "", "scripted", clock_start_, {}, {}, {}};
    start.local_time.tm_year = 126, start.local_time.tm_mday = 1;
    recorder_ = std::make_unique<shell::SessionRecorder>(start);
  }
  ~RecordedSession() { platform::FixRandomizeSeed(std::nullopt); }

  platform::SessionListener* Listener() { return recorder_.get(); }
  // Ends the session as the entry does and reads the rows back.
  std::vector<Row> Rows() {
    EXPECT_TRUE(recorder_->End(""));
    return Read(recorder_->Path());
  }
  // The facts file, key → value, once the session has ended.
  std::map<std::string, std::string> Facts() {
    const std::string path = recorder_->Path();
    std::map<std::string, std::string> facts;
    for (const Row& r : Read(path.substr(0, path.size() - 4) + ".session.csv")) facts[r.at("key")] = r.at("value");
    return facts;
  }

  static std::vector<Row> Read(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    EXPECT_EQ(all.substr(0, 3), "\xEF\xBB\xBF");
    // Read as CSV (platform::ReadCsv, checked in the unit tests): quoted fields may hold commas.
    const auto lines = platform::ReadCsv(platform::WithoutUtf8Bom(all));
    std::vector<Row> rows;
    for (std::size_t n = 1; n < lines.size(); ++n) {
      EXPECT_EQ(lines[n].size(), lines[0].size()) << n;
      Row row;
      for (std::size_t i = 0; i < lines[0].size() && i < lines[n].size(); ++i) row[lines[0][i]] = lines[n][i];
      rows.push_back(row);
    }
    return rows;
  }

  // The headless backend's virtual clock starts at its own epoch; the session's origin is that.
  static inline const platform::TimePoint clock_start_{};

 private:
  PrivateFolder folder_;
  const shell::ProgramUsage& usage_;
  shell::Options options_;
  std::unique_ptr<shell::SessionRecorder> recorder_;
};

inline std::vector<Row> Where(const std::vector<Row>& rows, const std::string& event) {
  std::vector<Row> out;
  for (const Row& r : rows) {
    if (r.at("event") == event) out.push_back(r);
  }
  return out;
}

}  // namespace testing_support
