// The data-file line reader driven by an operation script, against a model of its rules on a
// string. Input: byte 0 = script length n (mod 64), the next n bytes = operations, the rest = the
// file (held in memory). The model works on the file's bytes as brought to cp932 (a UTF-8 or
// UTF-16 file converted, a cp932 file as it is; fuzz_data_encoding checks that step) and checks
// every result, the line count and the pending errors, including a file that cannot be converted.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/strtoint.h"
#include "shell/data_encoding.h"
#include "shell/line_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/memory_files.h"

namespace {

constexpr char kCtrlZ = 26;

// The reading rules on a string: what each operation returns and where it leaves the position.
struct Model {
  shell::Cp932Text file;  // what Open makes of the file's bytes
  std::string bytes;
  std::size_t pos = 0;
  bool open = false;
  int error = 0;

  void Open() {
    pos = 0;
    counted = 0;
    lines = 1;
    open = !file.problem;
    if (open) {
      bytes = file.bytes;
    } else {
      error = shell::kUnconvertibleText;
    }
  }

  unsigned char At() const { return static_cast<unsigned char>(bytes[pos]); }
  bool More() const { return pos < bytes.size(); }
  // 1 + the LF bytes before pos, counted on from where it was last asked (pos only moves on
  // between openings).
  int Line() {
    if (pos < counted) counted = 0, lines = 1;
    for (; counted < pos; ++counted) lines += bytes[counted] == '\n';
    return lines;
  }
  std::size_t counted = 0;
  int lines = 1;

  std::string ReadText() {
    std::string text;
    if (!open) return error = 104, text;
    while (More() && bytes[pos] != '\n') {
      const char c = bytes[pos++];
      if (c == kCtrlZ) break;
      if (c != '\r') text += c;
    }
    return text;
  }
  void SkipLine() {
    if (!open) return void(error = 104);
    while (More() && bytes[pos] != kCtrlZ) {
      if (bytes[pos++] == '\n') return;
    }
  }
  std::int32_t ReadInteger() {
    if (!open) return error = 104, 0;
    while (More() && At() <= 32) {
      if (At() == kCtrlZ) return 0;
      ++pos;
    }
    std::string token;
    while (token.size() < 32 && More() && At() > 32) token += bytes[pos++];
    if (token.empty()) return 0;
    const bool too_long = token.size() == 32 && More() && At() > 32;
    const std::optional<std::int32_t> value = too_long ? std::nullopt : platform::ParseInteger(token);
    if (!value) return error = 106, 0;
    return *value;
  }
  // The pending error, cleared, as Check would raise it.
  int Take() { return std::exchange(error, 0); }
};

// Runs a checked statement; returns the code of the error it raised (0 none), after checking the
// exception's message.
template <class Statement>
int ErrorOf(shell::TextFile& file, const Model& model, Statement statement) {
  try {
    statement();
    return 0;
  } catch (const platform::EInOutError& e) {
    FUZZ_CHECK(e.Message() == shell::InOutErrorMessage(e.ErrorCode));
    FUZZ_CHECK(e.Detail == file.Path());
    return e.ErrorCode;
  } catch (const shell::EncodingError& e) {
    // The file could not be converted: "data.txt の <line> 行目 <column> 文字目: <what>".
    FUZZ_CHECK(model.file.problem.has_value());
    const shell::EncodingProblem& problem = *model.file.problem;
    FUZZ_CHECK(e.Problem == problem && e.FileName == "data.txt");
    FUZZ_CHECK(e.Message() == "data.txt \x82\xcc " + std::to_string(problem.line) + " \x8d\x73\x96\xda " +
                                  std::to_string(problem.column) + " \x95\xb6\x8e\x9a\x96\xda: " +
                                  shell::EncodingProblemText(problem));
    FUZZ_CHECK(e.Detail == file.Path());
    return shell::kUnconvertibleText;
  }
}

int Checked(shell::TextFile& file, const Model& model) {
  return ErrorOf(file, model, [&] { file.Check(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t script_size = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string_view script = fuzz::AsText(data + 1, script_size);
  const std::string_view bytes = fuzz::AsText(data + 1 + script_size, size - 1 - script_size);
  fuzz::SetMemoryFile("data.txt", bytes);
  Model model;
  model.file = shell::ToCp932(std::string(bytes));
  model.Open();

  shell::TextFile file;
  file.Open(shell::DataFilePath(shell::CurrentDirectory(), "data.txt"));
  FUZZ_CHECK(file.IsOpen() == model.open && file.PendingError() == model.error);
  FUZZ_CHECK(Checked(file, model) == model.Take());

  for (const char op : script) {
    switch (static_cast<unsigned char>(op) % 8) {
      case 0: {
        const std::string text = file.ReadText();
        FUZZ_CHECK(text == model.ReadText());
        FUZZ_CHECK(text.find_first_of(std::string("\n\r\x1a", 3)) == std::string::npos);
        break;
      }
      case 1:
        file.SkipLine();
        model.SkipLine();
        break;
      case 2:
        FUZZ_CHECK(file.ReadInteger() == model.ReadInteger());
        break;
      case 3: {  // read a line
        std::string text;
        const int code = ErrorOf(file, model, [&] { text = file.ReadLine(); });
        const std::string expected = model.ReadText();
        model.SkipLine();
        FUZZ_CHECK(code == model.Take());
        if (code == 0) FUZZ_CHECK(text == expected);
        break;
      }
      case 4: {  // read a number line
        int line = 0;
        std::int32_t value = 0;
        const int code = ErrorOf(file, model, [&] { value = file.ReadNumberLine(&line); });
        const std::int32_t expected = model.ReadInteger();
        const int expected_line = model.Line();
        model.SkipLine();
        FUZZ_CHECK(code == model.Take());
        if (code == 0) FUZZ_CHECK(value == expected && line == expected_line);
        break;
      }
      case 5:
        file.Close();
        if (!model.open) model.error = 103;
        model.open = false;
        break;
      case 6:  // open again: back to the start
        file.Open(shell::DataFilePath(shell::CurrentDirectory(), "data.txt"));
        model.Open();
        break;
      case 7:
        FUZZ_CHECK(Checked(file, model) == model.Take());
        break;
    }
    FUZZ_CHECK(file.IsOpen() == model.open);
    FUZZ_CHECK(file.PendingError() == model.error);
    if (model.open) FUZZ_CHECK(file.Line() == model.Line());
  }
  return 0;
}
