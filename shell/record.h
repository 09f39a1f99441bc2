// The record of a session that a user asks for with --record: one CSV file of rows, one row per
// event (what was shown and when, which key and when), and beside it a file of the session's
// facts. Rows are kept in memory while a step is due and written once it is on screen, so that
// writing never delays a step and a crash loses at most the step in progress.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/output_file.h"

namespace shell {

// One event of a run. Times are milliseconds from the run's Enter, on the clock the loop uses.
struct RecordRow {
  int run = 0;       // 1 for the first start of a run in this session
  int step = 0;      // the step within the run (0: none)
  int trial = 0;     // 0: none
  int stimulus = 0;  // the stimulus number of a self-paced sentence (0: none)
  std::string event;  // start_screen, blank, cross, word, instruction, sentence, prompt, end_screen,
                      // error_box, key
  std::string text;   // UTF-8
  std::optional<double> deadline_ms;
  std::optional<double> shown_ms;
  std::optional<int> key;  // virtual-key code
  std::optional<double> key_ms;
  std::optional<double> reading_time_ms;  // sentence onset to the Enter that ends it
  // The display's refresh the step was shown on, and how many refreshes after the one planned for
  // it (none: the step went out at once, its refresh not known).
  std::optional<std::uint64_t> frame;
  std::optional<std::uint64_t> frames_late;
  // A timer step on the refresh after another: the refreshes from the previous step's to its own,
  // as planned and as shown (a step shown for fewer than planned was cut short).
  std::optional<std::uint64_t> frames_planned;
  std::optional<std::uint64_t> frames_shown;
  // When the refresh the step was planned for was due (none: presented at once): shown on it
  // (frames_late 0), shown_ms lies there, whatever deadline_ms says.
  std::optional<double> planned_ms;
  // 1: on screen for a refresh of its own; 0: replaced on the same refresh by the next present,
  // never on screen alone (none: not known).
  std::optional<int> shown_alone;
  // The code put on the trigger line for this key or step (--trigger), and when it went out (none
  // with a code: it was not sent, the line had failed).
  std::optional<int> trigger;
  std::optional<double> trigger_ms;
};

// The record's columns, in their order: the CSV header, every CSV row, the kind of each cell in
// the workbook and the guides' lists of columns all follow this one table (a new column is one
// entry in it, record.cpp). A number column's field is a number or empty, written with
// `decimals` decimals; a text column's field is text whatever it looks like.
struct RecordColumn {
  const char* name;
  bool number;
  int decimals;
  std::string (*field)(const std::string& participant, const RecordRow& row);  // as CSV holds it
};
const std::vector<RecordColumn>& RecordColumns();

// The header row and one row of `participant` (UTF-8), as CSV (RFC 4180: "," between fields,
// quotes where needed, CR LF). Every field holds exactly what was shown or measured: nothing is
// added for a spreadsheet's sake (the workbook beside the record is for Excel).
std::string CsvHeader();
std::string CsvRow(const std::string& participant, const RecordRow& row);
std::string CsvField(const std::string& text);
// Read back with platform::ReadCsv (platform/csv.h), the byte-order mark skipped first.

// Why `id` cannot be a participant ID in a file name (UTF-8 message), or nullopt when it can.
std::optional<std::string> RefuseParticipant(const std::string& id);

// <program>_<participant>_<YYYYMMDD-HHMMSS>.csv, the participant part left out when it is empty;
// attempt 2, 3, ... adds "-2", "-3" before ".csv" (a second start in the same second).
std::string RecordFileName(const std::string& program, const std::string& participant, const std::tm& local_time,
                           int attempt = 1);
// 2026-12-17T10:15:00 for the facts.
std::string IsoDateTime(const std::tm& local_time);

class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // UTF-8 message
};

using SessionFacts = std::vector<std::pair<std::string, std::string>>;

class Record {
 public:
  // Creates a new record file in `folder` (never replacing one) and writes its header row, and
  // the facts beside it as <name>.session.csv. Throws RecordError with a message for the user; a
  // record that could not be started leaves no file behind. `participant` in the system's
  // encoding (as the file's name holds it).
  Record(const std::string& folder, const std::string& program, const std::string& participant,
         const std::tm& local_time, const SessionFacts& facts);
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Keeps a row in memory; nothing is written.
  void Add(RecordRow row);
  // Writes the rows kept so far. A failed write ends the record (later rows are dropped; the file
  // is cut back to its last whole row); so does a record file that is no longer there (its folder
  // removed). The run goes on. Returns false when the record has failed.
  bool Flush();
  // Facts known only at the end (which data files each run read), added to the facts file.
  void AddFacts(const SessionFacts& facts);
  // Writes what is kept and closes the files; then, when the record is whole, writes the workbook
  // for Excel beside it (<name>.xlsx: the same rows and facts, every text a text cell). A workbook
  // that cannot be written is said on stderr; the record stands without it.
  void Close();

  bool Failed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }  // UTF-8
  const std::string& Path() const { return path_; }
  // The rows the record file holds whole.
  long long RowsKept() const { return rows_kept_; }

 private:
  void Fail(const std::string& what, const std::string& path, int error);
  void FailGone();
  void WriteWorkbook();

  platform::NewFile file_;
  platform::NewFile facts_file_;
  std::string path_;
  std::string participant_;  // UTF-8
  std::string pending_;
  std::vector<std::size_t> pending_ends_;  // where each row kept in `pending_` ends
  unsigned long long kept_bytes_ = 0;      // the file's bytes that are whole rows (and the header)
  long long rows_kept_ = 0;
  std::string failure_;
};

}  // namespace shell
