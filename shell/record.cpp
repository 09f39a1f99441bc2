// The CSV record: names, quoting, the facts file and writing between steps.
#include "shell/record.h"

#include <cstdio>

#include "platform/files.h"

namespace shell {
namespace {

// Excel opens a UTF-8 CSV as UTF-8 only with this mark first; R and pandas skip it when told
// the encoding ("UTF-8-BOM", "utf-8-sig").
constexpr char kBom[] = "\xEF\xBB\xBF";

std::string Number(const std::optional<double>& value) {
  if (!value) return "";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", *value);
  return buffer;
}

std::string Count(int value) { return value == 0 ? "" : std::to_string(value); }

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == platform::PathSeparator()) return folder + name;
  return folder + platform::PathSeparator() + name;
}

}  // namespace

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvHeader() {
  return "run,step,trial,stimulus,event,text,deadline_ms,shown_ms,key,key_ms,reading_time_ms,frame,frames_late,frames_planned,frames_shown\r\n";
}

std::string CsvRow(const RecordRow& r) {
  return std::to_string(r.run) + "," + Count(r.step) + "," + Count(r.trial) + "," + Count(r.stimulus) + "," +
         CsvField(r.event) + "," + CsvField(r.text) + "," + Number(r.deadline_ms) + "," + Number(r.shown_ms) + "," +
         (r.key ? std::to_string(*r.key) : "") + "," + Number(r.key_ms) + "," + Number(r.reading_time_ms) + "," +
         (r.frame ? std::to_string(*r.frame) : "") + "," + (r.frames_late ? std::to_string(*r.frames_late) : "") + "," +
         (r.frames_planned ? std::to_string(*r.frames_planned) : "") + "," +
         (r.frames_shown ? std::to_string(*r.frames_shown) : "") + "\r\n";
}

std::optional<std::string> RefuseParticipant(const std::string& id) {
  if (id.empty()) return "参加者 ID が空です (the participant ID is empty)";
  if (id.size() > 64) return "参加者 ID が長すぎます: 64 バイトまで (the participant ID is longer than 64 bytes)";
  if (id == "." || id == "..") return "参加者 ID に '" + id + "' は使えません (not a name)";
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7F) return "参加者 ID に制御文字は使えません (a control character)";
    if (std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::string("参加者 ID に '") + static_cast<char>(c) +
             "' は使えません: ファイル名に入らない文字です (a file name cannot hold it)";
    }
  }
  if (id.front() == ' ' || id.back() == ' ' || id.back() == '.') {
    return "参加者 ID の先頭・末尾に空白や '.' は使えません (no space at either end, no dot at the end)";
  }
  // Names Windows keeps for its devices, whatever follows a dot.
  std::string stem = id.substr(0, id.find('.'));
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  bool device = false;
  for (const char* d : kDevices) device = device || stem == d;
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '0' &&
      stem[3] <= '9') {
    device = true;
  }
  if (device) return "参加者 ID に '" + id + "' は使えません: Windows の装置名です (a Windows device name)";
  return std::nullopt;
}

std::string RecordFileName(const std::string& program, const std::string& participant, const std::tm& t,
                           int attempt) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  std::string name = program + "_" + (participant.empty() ? "" : participant + "_") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".csv";
}

std::string IsoDateTime(const std::tm& t) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

Record::Record(const std::string& folder, const std::string& program, const std::string& participant,
               const std::tm& local_time, const SessionFacts& facts) {
  if (auto why = participant.empty() ? std::nullopt : RefuseParticipant(participant)) throw RecordError(*why);
  if (!platform::IsWritableFolder(folder)) {
    throw RecordError("記録のフォルダに書き込めません (cannot write in the record folder): " + folder);
  }
  // A second session started within the same second gets the next free name; nothing is replaced.
  platform::NewFile facts_file;
  for (int attempt = 1;; ++attempt) {
    const std::string name = RecordFileName(program, participant, local_time, attempt);
    const std::string path = Join(folder, name);
    const int error = file_.Create(path);
    if (error == platform::NewFile::kAlreadyExists && attempt < 100) continue;
    if (error != 0) {
      throw RecordError("記録のファイルを作れません (cannot create the record): " + path + ": " +
                        platform::FileErrorText(error));
    }
    const std::string facts_path = path.substr(0, path.size() - 4) + ".session.csv";
    const int facts_error = facts_file.Create(facts_path);
    if (facts_error != 0) {
      file_.Close();
      throw RecordError("記録のファイルを作れません (cannot create the record): " + facts_path + ": " +
                        platform::FileErrorText(facts_error));
    }
    path_ = path;
    break;
  }
  std::string facts_text = std::string(kBom) + "key,value\r\n";
  for (const auto& [key, value] : facts) facts_text += CsvField(key) + "," + CsvField(value) + "\r\n";
  int error = facts_file.Write(facts_text);
  if (const int close_error = facts_file.Close(); error == 0) error = close_error;
  if (error == 0) error = file_.Write(std::string(kBom) + CsvHeader());
  if (error != 0) {
    file_.Close();
    throw RecordError("記録のファイルに書けません (cannot write the record): " + path_ + ": " +
                      platform::FileErrorText(error));
  }
}

Record::~Record() { Close(); }

void Record::Add(RecordRow row) {
  if (!Failed()) pending_ += CsvRow(row);
}

bool Record::Flush() {
  if (Failed()) return false;
  if (pending_.empty()) return true;
  const int error = file_.Write(pending_);
  pending_.clear();
  if (error != 0) Fail(error);
  return !Failed();
}

void Record::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  const int error = file_.Close();
  if (error != 0 && !Failed()) Fail(error);
}

void Record::Fail(int error) {
  failure_ = "記録を書けなくなりました。記録はここで終わります (the record could not be written and ends here): " +
             path_ + ": " + platform::FileErrorText(error);
  file_.Close();
}

}  // namespace shell
