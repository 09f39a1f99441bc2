// The record as an Excel workbook (.xlsx): each text a text cell, so that Excel shows what the
// record holds as it is written ("=1+2", "-- 練習 --", "1/2", "0012" stay text; none becomes a
// formula, a date or a number). An Office Open XML package: a few XML parts in a ZIP archive,
// stored without compression (the CRC-32 computed here), so no library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct WorkbookSheet {
  std::string name;                              // ASCII, at most 31 characters
  std::vector<std::vector<std::string>> rows;    // UTF-8; the first row names the columns
  std::vector<std::string> text_columns;         // columns whose fields are always text
};

// The .xlsx file of the sheets: a field of any other column that is a plain decimal number
// ("12", "-3.250") becomes a number cell, every other field a text cell, an empty field no cell.
std::string WorkbookBytes(const std::vector<WorkbookSheet>& sheets);

// The CRC-32 of the ZIP format (polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes);

// A ZIP archive of the files (name, bytes), each stored as it is.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace shell
