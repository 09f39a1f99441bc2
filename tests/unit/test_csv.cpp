// The CSV reader the record's workbook, onsetcheck and the benchmarks share.
#include "platform/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using platform::BlankLines;

TEST(Csv, RowsOfATableOfTexts) {
  struct Case {
    const char* name;
    std::string text;
    BlankLines blank;
    Rows rows;
  } cases[] = {
      {"nothing", "", BlankLines::kEmptyRow, {}},
      {"a last line without its break", "a,b\r\nc", BlankLines::kEmptyRow, {{"a", "b"}, {"c"}}},
      {"a break at the end adds no row", "a\r\n", BlankLines::kEmptyRow, {{"a"}}},
      {"LF, CR LF and a CR alone each end a line", "a\nb\r\nc\rd", BlankLines::kEmptyRow, {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"empty fields", ",,\r\n", BlankLines::kEmptyRow, {{"", "", ""}}},
      {"a quoted comma", "\"a, b\",c", BlankLines::kEmptyRow, {{"a, b", "c"}}},
      {"a doubled quote is one", "\"say \"\"hi\"\"\",x", BlankLines::kEmptyRow, {{"say \"hi\"", "x"}}},
      {"a quoted line break", "\"two\r\nlines\",x\r\ny", BlankLines::kEmptyRow, {{"two\r\nlines", "x"}, {"y"}}},
      {"quotes open and close within a field", "a\"b,c\"d,e", BlankLines::kEmptyRow, {{"ab,cd", "e"}}},
      {"a quote never closed runs to the end", "\"a\nb,c", BlankLines::kEmptyRow, {{"a\nb,c"}}},
      {"a blank line is a row of one empty field", "a\r\n\r\nb", BlankLines::kEmptyRow, {{"a"}, {""}, {"b"}}},
      {"or is skipped", "a\r\n\r\n\nb\n\n", BlankLines::kSkipped, {{"a"}, {"b"}}},
      {"an empty quoted field is not a blank line", "a\n\"\"\nb", BlankLines::kSkipped, {{"a"}, {""}, {"b"}}},
      {"a lone comma is not a blank line", ",\n", BlankLines::kSkipped, {{"", ""}}},
      {"a byte-order mark is the caller's", "\xEF\xBB\xBF" "a,b", BlankLines::kEmptyRow, {{"\xEF\xBB\xBF" "a", "b"}}},
      {"bytes as they are (UTF-8)", "電車,\"教示, 1\"", BlankLines::kEmptyRow, {{"電車", "教示, 1"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ReadCsv(c.text, c.blank), c.rows) << c.name;
}

TEST(Csv, WithoutUtf8BomTakesOneWholeMarkOnly) {
  EXPECT_EQ(platform::WithoutUtf8Bom("\xEF\xBB\xBF" "a,b"), "a,b");
  EXPECT_EQ(platform::WithoutUtf8Bom("\xEF\xBB\xBF\xEF\xBB\xBF" "a"), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(platform::WithoutUtf8Bom("\xEF\xBB" "a"), "\xEF\xBB" "a");
  EXPECT_EQ(platform::WithoutUtf8Bom("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
  EXPECT_EQ(platform::WithoutUtf8Bom(""), "");
}

}  // namespace
