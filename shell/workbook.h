// The record as an Excel workbook (.xlsx): each column's cells of one kind, as the caller says. A
// text column's cells are text cells whatever they hold ("=1+2", "-- 練習 --", "1/2", "0012",
// "1e5", "TRUE" stay text; none becomes a formula, a date or a number); a number column's cells are
// number cells shown with its decimals, so that Excel's AVERAGE and SUM take every one of them. An
// Office Open XML package: a few XML parts in a ZIP archive, stored without compression (the
// CRC-32 computed here), so no library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct WorkbookColumn {
  bool number = false;
  int decimals = 0;  // a number column's, 0 to 6
};

struct WorkbookSheet {
  std::string name;                              // ASCII, at most 31 characters
  std::vector<std::vector<std::string>> rows;    // UTF-8; the first row names the columns
  std::vector<WorkbookColumn> columns;           // by position; a column beyond them is text
};

// The .xlsx file of the sheets. The first row is text; below it, a field of a number column that
// is a decimal number ("12", "-3.250", "0.000") is a number cell, any other field a text cell; an
// empty field is no cell.
std::string WorkbookBytes(const std::vector<WorkbookSheet>& sheets);

// The CRC-32 of the ZIP format (polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes);

// A ZIP archive of the files (name, bytes), each stored as it is.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace shell
