// CSV text read into rows of fields: the session's record read back (its workbook, onsetcheck,
// the benchmarks). The standard library only (the library platform_base).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a line with nothing on it is.
enum class BlankLines {
  kEmptyRow,  // a row of one empty field
  kSkipped,   // no row
};

// The rows of CSV text (RFC 4180): fields split at commas; a double quote opens a quoted part
// anywhere in a field, which holds commas, line breaks and doubled quotes ("" for one) until the
// next single quote. Lines end in CR LF, LF or a CR alone; a last line without its break is a row
// too. The text is read as given: a byte-order mark before it is the caller's (WithoutUtf8Bom).
std::vector<std::vector<std::string>> ReadCsv(std::string_view text, BlankLines blank = BlankLines::kEmptyRow);

// `text` without the UTF-8 byte-order mark it starts with, if it has one (one mark only).
std::string_view WithoutUtf8Bom(std::string_view text);

}  // namespace platform
