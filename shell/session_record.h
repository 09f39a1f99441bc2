// The record of a session (--record FOLDER): listens to what the application tells of each turn
// and keeps it as rows of the record file — what was shown when, which key when, each sentence's
// reading time, the seed and order of each start — with the session's facts beside it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/session.h"
#include "shell/record.h"
#include "shell/session_start.h"

namespace shell {

// The facts of a session, key and value (UTF-8): program, version, date, participant, data files
// with their SHA-256 and encoding (read from the current folder at the session's start), screen,
// priority, seed, command line, where the times come from; in the browser, the parameters of the
// page's query the program ignored (page_query_ignored).
SessionFacts FactsOf(const SessionStart& start);

class SessionRecorder final : public platform::SessionListener {
 public:
  // Opens the record in the folder of --record. Throws RecordError with the user's message.
  explicit SessionRecorder(const SessionStart& start);

  // The facts of how the session presents (shown_ms: the path as it runs, where the times come
  // from), written once the window is up; at the end, `presents`: the summary with the refresh
  // seen.
  void WindowShown(const std::string& present_source) override;
  void Turn(const platform::SessionTurn& turn) override;
  void Idle(platform::TimePoint now, std::optional<platform::TimePoint> next) override;
  bool End(const std::string& present_summary) override;
  void Interrupted(const std::string& how) override;

  const std::string& Path() const { return record_.Path(); }

  // Rows wait in memory until the loop has at least this long before its next tick.
  static constexpr auto kWriteMargin = std::chrono::milliseconds(4);

 private:
  double Ms(platform::TimePoint t) const;
  void AddTrigger(RecordRow& row, const std::optional<platform::SentTrigger>& trigger) const;
  void Write();
  // A start (the start screen): its rows belong to the run it begins, counted from the session's start.
  void BeginStart(const std::map<std::string, std::string>& reads);

  Record record_;
  std::vector<std::string> data_files_;
  // The run the rows belong to: the one begun by the last Enter on a start screen, or, from a start
  // until its Enter, the run that start begins.
  int run_ = 1;
  bool run_begun_ = false;
  int step_ = 0;
  int trial_ = 0;
  int stimulus_ = 0;
  platform::TimePoint session_origin_;
  platform::TimePoint origin_;  // the run's Enter (before it: the session's start)
  std::map<int, platform::TimePoint> onsets_;  // stimulus → its sentence's onset in this run
  std::vector<std::string> start_data_;  // what the last start read of each data file
  SessionFacts run_data_;                // what each run read, for the facts file at the end
  std::string interrupted_;
  bool failure_told_ = false;
};

// The record --record asks for, as the program's entry opens it.
std::unique_ptr<platform::SessionListener> OpenRecord(const SessionStart& start);

}  // namespace shell
