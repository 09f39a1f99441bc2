// The CSV record: names, quoting, the facts file and writing between steps.
#include "shell/record.h"

#include <cstdio>

#include "platform/csv.h"
#include "platform/files.h"
#include "shell/workbook.h"

namespace shell {
namespace {

// Excel opens a UTF-8 CSV as UTF-8 only with this mark first; R and pandas skip it when told
// the encoding ("UTF-8-BOM", "utf-8-sig").
constexpr char kBom[] = "\xEF\xBB\xBF";

// An absent value becomes an empty cell, not 0.000, so a missing time cannot be read as a measured
// zero. 12.3456 is written as 12.346.
std::string Number(const std::optional<double>& value) {
  if (!value) return "";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", *value);
  return buffer;
}

// Zero stands for "does not apply" in step, trial and stimulus, and leaves the cell empty. Columns
// where 0 is a real value, such as key and frame, use optionals instead and do write it.
std::string Count(int value) { return value == 0 ? "" : std::to_string(value); }

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // A '/' at the end is accepted on every system, beside the system's own separator, so "data/"
  // does not get a second one.
  if (last == '/' || last == platform::PathSeparator()) return folder + name;
  return folder + platform::PathSeparator() + name;
}

}  // namespace

// Quotes are added only where a comma, a quote or a line break needs them, and inner quotes are
// doubled: a,"b" becomes "a,""b""". Other text passes unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The one table of the record's columns: CsvHeader, CsvRow and WriteWorkbook all walk it, so
// names, cells and workbook types stay in the same order. A column added or moved here changes all
// three together. The flag and the number after each name are the workbook's cell kind and
// decimals; the CSV text comes from the function alone.
const std::vector<RecordColumn>& RecordColumns() {
  using R = RecordRow;
  using P = const std::string&;
  static const std::vector<RecordColumn> kColumns = {
      {"participant", false, 0, [](P p, const R&) { return p; }},
      {"run", true, 0, [](P, const R& r) { return std::to_string(r.run); }},
      {"step", true, 0, [](P, const R& r) { return Count(r.step); }},
      {"trial", true, 0, [](P, const R& r) { return Count(r.trial); }},
      {"stimulus", true, 0, [](P, const R& r) { return Count(r.stimulus); }},
      {"event", false, 0, [](P, const R& r) { return r.event; }},
      {"text", false, 0, [](P, const R& r) { return r.text; }},
      {"deadline_ms", true, 3, [](P, const R& r) { return Number(r.deadline_ms); }},
      {"shown_ms", true, 3, [](P, const R& r) { return Number(r.shown_ms); }},
      {"key", true, 0, [](P, const R& r) { return r.key ? std::to_string(*r.key) : std::string(); }},
      {"key_ms", true, 3, [](P, const R& r) { return Number(r.key_ms); }},
      {"reading_time_ms", true, 3, [](P, const R& r) { return Number(r.reading_time_ms); }},
      {"frame", true, 0, [](P, const R& r) { return r.frame ? std::to_string(*r.frame) : std::string(); }},
      {"frames_late", true, 0, [](P, const R& r) { return r.frames_late ? std::to_string(*r.frames_late) : std::string(); }},
      {"frames_planned", true, 0,
       [](P, const R& r) { return r.frames_planned ? std::to_string(*r.frames_planned) : std::string(); }},
      {"frames_shown", true, 0,
       [](P, const R& r) { return r.frames_shown ? std::to_string(*r.frames_shown) : std::string(); }},
      {"planned_ms", true, 3, [](P, const R& r) { return Number(r.planned_ms); }},
      {"shown_alone", true, 0,
       [](P, const R& r) { return r.shown_alone ? std::to_string(*r.shown_alone) : std::string(); }},
      {"trigger", true, 0, [](P, const R& r) { return r.trigger ? std::to_string(*r.trigger) : std::string(); }},
      {"trigger_ms", true, 3, [](P, const R& r) { return Number(r.trigger_ms); }},
  };
  return kColumns;
}

// The UTF-8 mark is not part of this text; the constructor puts it in front when it starts the
// file.
std::string CsvHeader() {
  std::string header;
  for (const RecordColumn& column : RecordColumns()) header += std::string(header.empty() ? "" : ",") + column.name;
  return header + "\r\n";
}

std::string CsvRow(const std::string& participant, const RecordRow& r) {
  std::string row;
  bool first = true;
  for (const RecordColumn& column : RecordColumns()) {
    if (!first) row += ',';
    first = false;
    row += CsvField(column.field(participant, r));
  }
  return row + "\r\n";
}

// Returns the reason an ID cannot be used, or nothing when it can. The ID becomes part of a file
// name, so the rules are those of file names, Windows' included, on every system. The limit counts
// bytes, not characters: 21 kana of three UTF-8 bytes each make 63 and fit, 22 make 66 and do not.
std::optional<std::string> RefuseParticipant(const std::string& id) {
  if (id.empty()) return "参加者 ID が空です (the participant ID is empty)";
  if (id.size() > 64) return "参加者 ID が長すぎます: 64 バイトまで (the participant ID is longer than 64 bytes)";
  if (id == "." || id == "..") return "参加者 ID に '" + id + "' は使えません (not a name)";
  // Unsigned, so the bytes of non-ASCII characters are not taken for control characters.
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7F) return "参加者 ID に制御文字は使えません (a control character)";
    if (std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::string("参加者 ID に '") + static_cast<char>(c) +
             "' は使えません: ファイル名に入らない文字です (a file name cannot hold it)";
    }
  }
  // front and back need a non-empty string, which the first check ensures.
  if (id.front() == ' ' || id.back() == ' ' || id.back() == '.') {
    return "参加者 ID の先頭・末尾に空白や '.' は使えません (no space at either end, no dot at the end)";
  }
  // Names Windows keeps for its devices, whatever follows a dot.
  std::string stem = id.substr(0, id.find('.'));
  // Windows ignores case in device names, so the stem is compared in capitals: "con.txt" gives the
  // stem "CON" and is refused.
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  bool device = false;
  for (const char* d : kDevices) device = device || stem == d;
  // Exactly four characters: "COM1" is refused, while "COM10" and "COMA" pass.
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '0' &&
      stem[3] <= '9') {
    device = true;
  }
  if (device) return "参加者 ID に '" + id + "' は使えません: Windows の装置名です (a Windows device name)";
  return std::nullopt;
}

// Without a participant, that part and its underscore are left out. From the second attempt on,
// the number follows the time, as in "-2.csv". The name must end in ".csv", because the
// constructor and WriteWorkbook cut four characters to name the companion files.
std::string RecordFileName(const std::string& program, const std::string& participant, const std::tm& t,
                           int attempt) {
  char stamp[96];
  // tm counts years from 1900 and months from 0, hence the additions. Even six ints of 11
  // characters each, with the dash and the end mark, need only 68 of the 96 bytes.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  std::string name = program + "_" + (participant.empty() ? "" : participant + "_") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".csv";
}

// The text carries no zone offset, so it means whatever clock filled t.
std::string IsoDateTime(const std::tm& t) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// Creates the record and its facts file and writes the head of both, or throws RecordError. The
// checks on the ID and the folder come before any file is made.
Record::Record(const std::string& folder, const std::string& program, const std::string& participant,
               const std::tm& local_time, const SessionFacts& facts)
    : participant_(platform::SystemTextToUtf8(participant)) {
  // An empty participant is allowed here and only shortens the file name, though RefuseParticipant
  // alone would refuse it.
  if (auto why = participant.empty() ? std::nullopt : RefuseParticipant(participant)) throw RecordError(*why);
  if (!platform::IsWritableFolder(folder)) {
    if (!platform::FolderExists(folder)) {
      throw RecordError("記録のフォルダがありません (the record folder does not exist): " +
                        platform::SystemTextToUtf8(folder));
    }
    throw RecordError("記録のフォルダに書き込めません (cannot write in the record folder): " +
                      platform::SystemTextToUtf8(folder));
  }
  // A second session started within the same second gets the next free name; nothing is replaced.
  for (int attempt = 1;; ++attempt) {
    const std::string name = RecordFileName(program, participant, local_time, attempt);
    const std::string path = Join(folder, name);
    const int error = file_.Create(path);
    // The 100th attempt is not repeated: if that name is taken too, the error is thrown, so the
    // loop always ends.
    if (error == platform::NewFile::kAlreadyExists && attempt < 100) continue;
    if (error != 0) {
      throw RecordError("記録のファイルを作れません (cannot create the record): " + platform::SystemTextToUtf8(path) +
                        ": " + platform::FileErrorText(error));
    }
    const std::string facts_path = path.substr(0, path.size() - 4) + ".session.csv";
    const int facts_error = facts_file_.Create(facts_path);
    if (facts_error != 0) {
      // The record just created is taken away again, so it does not stay behind without its facts.
      file_.Discard();
      throw RecordError("記録のファイルを作れません (cannot create the record): " +
                        platform::SystemTextToUtf8(facts_path) + ": " + platform::FileErrorText(facts_error));
    }
    path_ = path;
    break;
  }
  std::string facts_text = std::string(kBom) + "key,value\r\n";
  for (const auto& [key, value] : facts) facts_text += CsvField(key) + "," + CsvField(value) + "\r\n";
  int error = facts_file_.Write(facts_text);
  const std::string header = std::string(kBom) + CsvHeader();
  // Written only if the facts went in; error keeps the first failure for the message.
  if (error == 0) error = file_.Write(header);
  if (error != 0) {
    // Nothing is left of a record that could not be started (a full disk, say).
    file_.Discard();
    facts_file_.Discard();
    throw RecordError("記録のファイルに書けません。記録は作りませんでした (cannot write the record; none was made): " +
                      platform::SystemTextToUtf8(path_) + ": " + platform::FileErrorText(error));
  }
  // The mark and the header count as kept, since Flush truncates to this offset from the start of
  // the file.
  kept_bytes_ = header.size();
}

// Rows still pending are written here if the owner did not call Close, also when the stack unwinds
// after an error.
Record::~Record() { Close(); }

// Only memory is touched here; the file is written by Flush. pending_ends_ holds the offset just
// past each row, which Flush needs to find the whole rows after a partial write. Rows added after
// a failure are dropped.
void Record::Add(RecordRow row) {
  if (Failed()) return;
  pending_ += CsvRow(participant_, row);
  pending_ends_.push_back(pending_.size());
}

bool Record::Flush() {
  if (Failed()) return false;
  if (pending_.empty()) return true;
  // On POSIX systems a write to a removed file still succeeds, so the write's own result would not
  // show the loss.
  if (!file_.StillThere()) {
    FailGone();
    return false;
  }
  std::size_t written = 0;
  const int error = file_.Write(pending_, &written);
  if (error == 0) {
    kept_bytes_ += pending_.size();
    rows_kept_ += static_cast<long long>(pending_ends_.size());
  } else {
    // The rows that went in whole stay; a row cut off by the failed write is taken out again.
    std::size_t whole = 0;
    // With rows ending at 40, 90 and 130 and 100 bytes written, whole becomes 90 and two rows
    // count as kept; the 10 bytes of the third are cut off by the truncation.
    for (const std::size_t end : pending_ends_) {
      if (end > written) break;
      whole = end;
      ++rows_kept_;
    }
    kept_bytes_ += whole;
    if (whole != written) file_.Truncate(kept_bytes_);
  }
  pending_.clear();
  pending_ends_.clear();
  // Comes after the counting, because Fail puts rows_kept_ into its message.
  if (error != 0) Fail("記録を書けなくなりました (the record could not be written)", path_, error);
  return !Failed();
}

// Facts go to the file at once, not through the pending rows, and follow the lines the constructor
// wrote. After a failure or once the files are closed the call does nothing.
void Record::AddFacts(const SessionFacts& facts) {
  if (Failed() || !facts_file_.IsOpen() || facts.empty()) return;
  std::string text;
  for (const auto& [key, value] : facts) text += CsvField(key) + "," + CsvField(value) + "\r\n";
  if (const int error = facts_file_.Write(text); error != 0) {
    Fail("記録の情報のファイルを書けなくなりました (the facts file could not be written)", facts_file_.Path(), error);
  }
}

void Record::Close() {
  // Makes a second Close harmless, such as the destructor's after an explicit one. Fail and
  // FailGone close the file too, so a record that failed earlier gets no workbook.
  if (!file_.IsOpen()) return;
  Flush();
  // Flush returns early when no rows are pending and then does not look for the file, so it is
  // looked for once more.
  if (!Failed() && !file_.StillThere()) FailGone();
  // Both files are closed before either result is judged. If the steps above failed, these results
  // are passed over and the first failure's message stays.
  const int facts_error = facts_file_.Close();
  const int error = file_.Close();
  if (error != 0 && !Failed()) Fail("記録を書けなくなりました (the record could not be written)", path_, error);
  if (facts_error != 0 && !Failed()) {
    Fail("記録の情報のファイルを書けなくなりました (the facts file could not be written)", path_, facts_error);
  }
  // Last, since the workbook is read back from the two files, which must be complete by then.
  if (!Failed()) WriteWorkbook();
}

// Ends the record for good: builds the message for the user and closes both files. rows_kept_ must
// be up to date before the call.
void Record::Fail(const std::string& what, const std::string& path, int error) {
  failure_ = what + "。記録はここで終わり、完全な " + std::to_string(rows_kept_) +
             " 行が残っています (the record ends here with " + std::to_string(rows_kept_) +
             " whole rows): " + platform::SystemTextToUtf8(path) + ": " + platform::FileErrorText(error);
  file_.Close();
  facts_file_.Close();
}

void Record::FailGone() {
  // A removed folder takes the record with it; a moved one keeps the rows written before, under its
  // new name, and nothing after.
  failure_ = "記録のファイルが元の場所にありません (フォルダが消された、または移された)。これ以上は書きません。フォルダが"
             "消されたのなら記録は残っていません。移されたのなら、移った先の記録に完全な " +
             std::to_string(rows_kept_) +
             " 行が残っています (the record file is gone from where it was, its folder removed or moved: nothing more "
             "is written; a removed folder kept nothing, a moved one holds the record's first " +
             std::to_string(rows_kept_) + " whole rows): " + platform::SystemTextToUtf8(path_);
  file_.Close();
  facts_file_.Close();
}

// Builds the workbook from the CSV files on disk, not from memory, so it holds the rows that were
// really written. A failure here is only reported on stderr and does not mark the record as
// failed, since the CSV files are already closed.
void Record::WriteWorkbook() {
  const std::string facts_path = path_.substr(0, path_.size() - 4) + ".session.csv";
  const std::string book_path = path_.substr(0, path_.size() - 4) + ".xlsx";
  std::string record_text, facts_text;
  int error = platform::ReadWholeFile(path_, record_text);
  if (error == 0) error = platform::ReadWholeFile(facts_path, facts_text);
  std::string bytes;
  if (error == 0) {
    // Each column's cells of the kind the columns' table gives; every fact is text.
    std::vector<WorkbookColumn> columns;
    for (const RecordColumn& column : RecordColumns()) columns.push_back({column.number, column.decimals});
    // The mark is taken off first, or it would stick to the first header cell. The header line
    // goes along as the first row.
    const auto rows = [](const std::string& text) { return platform::ReadCsv(platform::WithoutUtf8Bom(text)); };
    bytes = WorkbookBytes({{"record", rows(record_text), columns}, {"session", rows(facts_text), {}}});
  }
  platform::NewFile book;
  // Each step runs only if those before it succeeded, so error holds the first failure.
  if (error == 0) error = book.Create(book_path);
  if (error == 0) error = book.Write(bytes);
  if (error != 0) book.Discard();  // no half a workbook
  // Close runs in any case, but its error counts only when nothing failed before it.
  if (const int close_error = book.Close(); error == 0) error = close_error;
  if (error != 0) {
    std::fprintf(stderr, "Excel 用のファイルを書けませんでした。記録の CSV はそのままです (the workbook for Excel "
                         "could not be written; the CSV record is whole): %s: %s\n",
                 platform::SystemTextToUtf8(book_path).c_str(), platform::FileErrorText(error).c_str());
  }
}

}  // namespace shell
