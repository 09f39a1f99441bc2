// The data-file line reader driven by an operation script, against an in-memory model of its
// rules. Input: byte 0 = script length n (mod 64), the next n bytes = operations, the rest = the
// file. The model reads the whole file at once, so it also checks the 128-byte block handling,
// the line count and the pending errors.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/strtoint.h"
#include "shell/line_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kCtrlZ = 26;

// The reading rules on a string: what each operation returns and where it leaves the position.
struct Model {
  std::string bytes;
  std::size_t pos = 0;
  bool open = true;
  int error = 0;

  unsigned char At() const { return static_cast<unsigned char>(bytes[pos]); }
  bool More() const { return pos < bytes.size(); }
  int Line() const {
    int line = 1;
    for (std::size_t i = 0; i < pos; ++i) line += bytes[i] == '\n';
    return line;
  }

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

int Checked(shell::TextFile& file) {
  try {
    file.Check();
    return 0;
  } catch (const platform::EInOutError& e) {
    FUZZ_CHECK(e.Message() == shell::InOutErrorMessage(e.ErrorCode));
    FUZZ_CHECK(e.Detail == file.Path());
    return e.ErrorCode;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t script_size = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string_view script = fuzz::AsText(data + 1, script_size);
  Model model{std::string(fuzz::AsText(data + 1 + script_size, size - 1 - script_size))};
  fuzz::Folder().Write("data.txt", model.bytes);

  shell::TextFile file;
  file.Open(shell::DataFilePath(shell::CurrentDirectory(), "data.txt"));
  FUZZ_CHECK(Checked(file) == 0 && file.IsOpen());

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
        int code = 0;
        try {
          text = file.ReadLine();
        } catch (const platform::EInOutError& e) {
          code = e.ErrorCode;
        }
        const std::string expected = model.ReadText();
        model.SkipLine();
        FUZZ_CHECK(code == model.Take());
        if (code == 0) FUZZ_CHECK(text == expected);
        break;
      }
      case 4: {  // read a number line
        int line = 0;
        std::int32_t value = 0;
        int code = 0;
        try {
          value = file.ReadNumberLine(&line);
        } catch (const platform::EInOutError& e) {
          code = e.ErrorCode;
        }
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
        model.pos = 0;
        model.open = true;
        break;
      case 7:
        FUZZ_CHECK(Checked(file) == model.Take());
        break;
    }
    FUZZ_CHECK(file.IsOpen() == model.open);
    FUZZ_CHECK(file.PendingError() == model.error);
    if (model.open) FUZZ_CHECK(file.Line() == model.Line());
  }
  return 0;
}
