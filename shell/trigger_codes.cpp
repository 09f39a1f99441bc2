// The trigger codes' table and its file.
#include "shell/trigger_codes.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/keys.h"

namespace shell {
namespace {

// Keeps the table of trigger codes, changes it from a text file and looks codes up for steps and
// keys. LoadTriggerCodes reads the file and hands its text to ReadTriggerCodes, which lays the
// entries over a copy of the defaults; one bad line means no table, and the load then throws with
// all the errors in one message. ForStep and ForKey go through Code, where a stored 0 becomes "no
// code". The two constants here are positions in kKinds, so the order of that array, of `kinds`
// and of these numbers must change together.
constexpr int kEnter = 6;
constexpr int kEscape = 7;

// The cast would wrap a value above 255, so the table must hold 0 to 255; ReadTriggerCodes refuses
// larger ones.
std::optional<std::uint8_t> Code(int value) {
  if (value <= 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// A whole number of up to `digits` decimal digits, or none.
std::optional<int> Number(std::string_view text, std::size_t digits = 3) {
  // The length is checked first, so the sum below stays at 999 or less by default and cannot
  // overflow. Leading zeros count as digits: "007" gives 7, "0007" gives none. A sign is refused
  // like any other non-digit.
  if (text.empty() || text.size() > digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Splits at runs of spaces and tabs. The fields are views into the caller's text, so they are good
// only as long as it is.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Blanks at the end of a line leave `end` equal to `i`; without the test they would add an
    // empty field and upset the field count.
    if (end > i) fields.push_back(line.substr(i, end - i));
    i = end;
  }
  return fields;
}

// The reader's own error numbers said in words; any other as the system says it.
std::string ReadErrorText(int error) {
  switch (error) {
    case platform::kFileNotFound: return "ファイルがありません (no such file)";
    case platform::kPathNotFound: return "フォルダがありません (no such folder)";
    case platform::kTooManyOpenFiles: return "開いているファイルが多すぎます (too many open files)";
    case platform::kAccessDenied: return "読むことができません (access denied, or not a file)";
    default: return platform::SystemErrorText(error);
  }
}

}  // namespace

TriggerCodes TriggerCodes::Defaults() {
  TriggerCodes codes;
  codes.kinds = {200, 201, 202, 203, 204, 205, 250, 251};
  for (int n = 0; n <= kLastItem; ++n) codes.words[static_cast<std::size_t>(n)] = 110 + n;
  // Starts at 1: element 0 keeps its initial 0, as stimuli are numbered from 1.
  for (int n = 1; n <= kLastStimulus; ++n) codes.sentences[static_cast<std::size_t>(n)] = n;
  return codes;
}

// The item and stimulus numbers are tested against the table's range before they index it, so a
// mark outside it gives no code.
std::optional<std::uint8_t> TriggerCodes::ForStep(const platform::SessionMark& mark) const {
  if (mark.event == "word") {
    if (mark.item < 0 || mark.item > kLastItem) return std::nullopt;
    return Code(words[static_cast<std::size_t>(mark.item)]);
  }
  if (mark.event == "sentence") {
    if (mark.stimulus < 1 || mark.stimulus > kLastStimulus) return std::nullopt;
    return Code(sentences[static_cast<std::size_t>(mark.stimulus)]);
  }
  // Stops before "enter" and "escape": a step's mark with such a name gets no code here, as those
  // two belong to ForKey.
  for (std::size_t i = 0; i < kEnter; ++i) {
    if (mark.event == kKinds[i]) return Code(kinds[i]);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> TriggerCodes::ForKey(platform::Word key) const {
  if (key == platform::kKeyEnter) return Code(kinds[kEnter]);
  if (key == platform::kKeyEscape) return Code(kinds[kEscape]);
  return std::nullopt;
}

// The lines have the file's own form but leave out entries set to 0, so reading them back over the
// defaults would give such an entry its default again.
std::vector<std::string> TriggerCodes::Lines() const {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kinds[i] > 0) lines.push_back(std::string(kKinds[i]) + " " + std::to_string(kinds[i]));
  }
  for (int n = 0; n <= kLastItem; ++n) {
    if (const int code = words[static_cast<std::size_t>(n)]; code > 0) {
      lines.push_back("word " + std::to_string(n) + " " + std::to_string(code));
    }
  }
  for (int n = 1; n <= kLastStimulus; ++n) {
    if (const int code = sentences[static_cast<std::size_t>(n)]; code > 0) {
      lines.push_back("sentence " + std::to_string(n) + " " + std::to_string(code));
    }
  }
  return lines;
}

TriggerCodesRead ReadTriggerCodes(std::string_view text) {
  TriggerCodesRead read;
  TriggerCodes codes = TriggerCodes::Defaults();
  std::vector<std::string> seen;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark an editor adds
  int line_no = 0;
  // The second condition lets an empty text through once; it then leaves by the `break` below with
  // no errors, which gives the plain defaults.
  while (!text.empty() || line_no == 0) {
    ++line_no;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may have no line feed; `end` is then the text's size, and `end + 1` would be
    // past what can be removed.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Fields does not split at a carriage return, so on a file with CRLF line ends the code would
    // otherwise read "200\r" and be refused.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, std::min(line.find('#'), line.size()));
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) {
      if (text.empty()) break;
      continue;
    }
    auto error = [&](const std::string& ja, const std::string& en) {
      read.errors.push_back(std::to_string(line_no) + " 行目: " + ja + " (line " + std::to_string(line_no) + ": " +
                            en + ")");
    };
    const std::string name(fields[0]);
    const bool numbered = name == "word" || name == "sentence";
    const auto kind = std::find_if(TriggerCodes::kKinds.begin(), TriggerCodes::kKinds.end(),
                                   [&](const char* k) { return name == k; });
    if (!numbered && kind == TriggerCodes::kKinds.end()) {
      error("'" + name + "' は表にありません", "'" + name + "' is not in the table; start_screen blank cross "
            "instruction prompt end_screen enter escape word sentence");
      continue;
    }
    if (fields.size() != (numbered ? 3u : 2u)) {
      error(numbered ? name + " の後に番号とコードを書いてください" : name + " の後にコードを一つ書いてください",
            numbered ? name + " takes a number and a code" : name + " takes one code");
      continue;
    }
    // The code is the last field in both forms, "blank 201" and "word 3 113". Number accepts up to
    // 999, hence the second test.
    const std::optional<int> code = Number(fields.back());
    if (!code || *code > 255) {
      error("コード '" + std::string(fields.back()) + "' は 0〜255 の数ではありません",
            "the code '" + std::string(fields.back()) + "' is not a number 0 to 255");
      continue;
    }
    std::string entry = name;
    if (numbered) {
      const int last = name == "word" ? TriggerCodes::kLastItem : TriggerCodes::kLastStimulus;
      const int first = name == "word" ? 0 : 1;
      const std::optional<int> n = Number(fields[1]);
      if (!n || *n < first || *n > last) {
        error(name + " の番号 '" + std::string(fields[1]) + "' は " + std::to_string(first) + "〜" + std::to_string(last) +
                  " ではありません",
              "the " + name + " number '" + std::string(fields[1]) + "' is not " + std::to_string(first) + " to " +
                  std::to_string(last));
        continue;
      }
      // Built from the number, not from its text, so "word 3" and "word 03" count as the same
      // entry.
      entry += " " + std::to_string(*n);
      (name == "word" ? codes.words[static_cast<std::size_t>(*n)] : codes.sentences[static_cast<std::size_t>(*n)]) = *code;
    } else {
      codes.kinds[static_cast<std::size_t>(kind - TriggerCodes::kKinds.begin())] = *code;
    }
    if (std::find(seen.begin(), seen.end(), entry) != seen.end()) {
      error(entry + " は二度目です", entry + " is given twice");
      continue;
    }
    // Only lines that were taken get here, so a good line after a refused one for the same entry
    // is no repeat.
    seen.push_back(entry);
  }
  if (read.errors.empty()) read.codes = codes;
  return read;
}

std::string TriggerCodesFact(const TriggerCodes& codes, const std::string& source) {
  std::string table;
  for (const std::string& entry : codes.Lines()) table += (table.empty() ? "" : ", ") + entry;
  return source + ": " + table;
}

TriggerCodes LoadTriggerCodes(const std::string& path, std::string* bytes_read) {
  const std::string shown = platform::SystemTextToUtf8(path);
  std::string bytes;
  if (const int error = platform::ReadWholeFile(path, bytes); error != 0) {
    throw TriggerCodesError("トリガーのコードのファイル " + shown + " を読めません (cannot read the trigger codes file " +
                            shown + "): " + ReadErrorText(error));
  }
  TriggerCodesRead read = ReadTriggerCodes(bytes);
  // Filled before the errors are looked at, so the caller has the bytes even when the text is
  // refused; a file that cannot be read leaves it untouched.
  if (bytes_read) *bytes_read = bytes;
  if (read.codes) return *read.codes;
  std::string message = "トリガーのコードのファイル " + shown + " に誤りがあります (the trigger codes file " + shown +
                        " has errors):";
  for (const std::string& e : read.errors) message += "\n  " + e;
  throw TriggerCodesError(message);
}

}  // namespace shell
