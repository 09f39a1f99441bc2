// CSV text read into rows.
#include "platform/csv.h"

#include <utility>

namespace platform {

std::vector<std::vector<std::string>> ReadCsv(std::string_view text, BlankLines blank) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool any = false;  // something on this line, if only a quote
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        // Passes the second quote of the pair, so the quoted part stays open.
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || blank == BlankLines::kEmptyRow) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      // A moved-from string or vector has an unspecified value; clearing makes both empty for the
      // next line.
      field.clear();
      row.clear();
      any = false;
      continue;
    }
    // Set before the quote test, so a line holding only "" still gives a row under kSkipped.
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // False right after a line break, so a final break adds no extra row; a quote left open ends
  // here.
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string_view WithoutUtf8Bom(std::string_view text) {
  // substr cuts the count to the length, so shorter text just compares unequal.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace platform
