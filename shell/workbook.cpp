// The .xlsx writer: the sheets' XML and the stored ZIP archive around them.
#include "shell/workbook.h"

#include <algorithm>
#include <array>
#include <utility>

namespace shell {
namespace {

// Builds an .xlsx file in memory. WorkbookBytes writes the package's fixed parts and has SheetXml
// turn each sheet's rows into XML, then StoredZip packs the named parts into one archive with
// their checksums. The parts refer to each other by name, by relationship id and by style index,
// so a change to one of these has to be made on both sides. Nothing is written to disk here, and
// the one thing kept between calls is the CRC table.
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelations[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelations[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// XML text; a character XML cannot hold (a control character) as Excel writes it, _xHHHH_, and an
// underscore that would otherwise read as the start of one as _x005F_.
std::string XmlText(std::string_view text) {
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and
    // pass the control character test below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      // Two hex digits are enough after the "00", as the character is below 0x20: 0x1F becomes
      // _x001F_.
      out += "_x00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += '_';
    } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
               is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_') {
      // Only the underscore is replaced, the rest follows as it is: the text "_x0041_" goes out as
      // "_x005F_x0041_" and reads back as typed, not as "A".
      out += "_x005F_";
    } else if (c == '\r') {
      out += "&#13;";  // kept: XML would read a bare CR as a line break
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A decimal number as the record writes one: an optional minus, digits, an optional fraction.
bool IsDecimalNumber(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  auto digits = [](std::string_view d) { return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }); };
  // Excel keeps 15 significant digits, so a longer whole part is left as text and loses none. A
  // lone "-" and ".5" end here too, since their whole part is empty.
  if (whole.empty() || whole.size() > 15 || !digits(whole)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view fraction = s.substr(dot + 1);
  // A point needs digits after it: "12." is text. The fraction's length has no limit here.
  return !fraction.empty() && digits(fraction);
}

constexpr int kMaxDecimals = 6;

// The cell style (an index into styles.xml's cellXfs) that shows `decimals` decimals: 1 + decimals.
int NumberStyle(int decimals) { return 1 + std::clamp(decimals, 0, kMaxDecimals); }

// Styles: the default, then one number format per count of decimals (0: Excel's own "0").
std::string StylesXml() {
  // `cells` must follow the order NumberStyle counts in: the default format is index 0, then comes
  // one for each count of decimals from 0.
  std::string formats, cells;
  for (int d = 1; d <= kMaxDecimals; ++d) {
    // Ids below 164 belong to the built-in formats, so these run from 164 to 169: two decimals
    // give id 165 and the code "0.00".
    formats += "<numFmt numFmtId=\"" + std::to_string(163 + d) + "\" formatCode=\"0." + std::string(d, '0') + "\"/>";
  }
  for (int d = 0; d <= kMaxDecimals; ++d) {
    cells += "<xf numFmtId=\"" + std::to_string(d == 0 ? 1 : 163 + d) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  }
  // The counts must match what is listed: six number formats, and eight cell formats, which are
  // the default and those for 0 to 6 decimals. The two fills are the pair Excel expects in the
  // first two places.
  return std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMain + "\"><numFmts count=\"" +
         std::to_string(kMaxDecimals) + "\">" + formats +
         "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
         "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
         std::to_string(kMaxDecimals + 2) + "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>" +
         cells + "</cellXfs></styleSheet>";
}

std::string ColumnName(std::size_t index) {
  std::string name;
  // The letters have no zero digit, hence the `n - 1` in both places. Index 27 starts with n = 28:
  // 27 % 26 gives B, then n = 27 / 26 = 1 gives A, so the name is "AB".
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string SheetXml(const WorkbookSheet& sheet) {
  std::string xml = std::string(kXmlHead) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>";
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const std::vector<std::string>& row = sheet.rows[r];
    const std::string number = std::to_string(r + 1);
    xml += "<row r=\"" + number + "\">";
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string& field = row[c];
      // Leaving a cell out does not move those after it, since each one carries its own reference,
      // such as "C2".
      if (field.empty()) continue;
      const std::string ref = ColumnName(c) + number;
      // The first row stays text even above a number column, and so does a field in a column the
      // sheet does not describe.
      const bool in_number_column = r > 0 && c < sheet.columns.size() && sheet.columns[c].number;
      if (in_number_column && IsDecimalNumber(field)) {
        // The field needs no escaping: IsDecimalNumber lets through only digits, a minus and a
        // point. The style rounds what is shown, while the value keeps the decimals it was written
        // with.
        xml += "<c r=\"" + ref + "\" s=\"" + std::to_string(NumberStyle(sheet.columns[c].decimals)) + "\"><v>" + field +
               "</v></c>";
      } else {
        // The text sits in the cell itself, so the package needs no shared strings part. Without
        // xml:space, blanks at either end could be lost.
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + XmlText(field) + "</t></is></c>";
      }
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Lowest byte first on any machine: 20 in two bytes is 14 00 in hex. Higher bytes that do not fit
// are dropped.
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  // Built on the first call and only read afterwards; C++ makes the initialisation of a local
  // static run once even with several threads.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starting from all ones makes leading zero bytes count. With no input the final inversion gives
  // 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// One pass over the files: `out` takes each header with its bytes while `directory` collects the
// matching entries, which can go in only after the last file.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out, directory;
  for (const auto& [name, bytes] : files) {
    const std::uint32_t crc = Crc32(bytes);
    // Sizes and offsets have 32 bits and the number of files 16, with no ZIP64 records, so the
    // archive must stay below 4 GiB and 65,536 files.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // Taken before the header is appended, as the directory entry has to point at the header's
    // first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Local header: version 2.0, no flags, stored, 1980-01-01 00:00.
    PutLittle(out, 0x04034b50, 4);
    PutLittle(out, 20, 2), PutLittle(out, 0, 2), PutLittle(out, 0, 2);
    // 0x21 is month 1 in the bits from 5 up and day 1 in the low five, with year 0 standing for
    // 1980. With a fixed date the same files give the same archive bytes.
    PutLittle(out, 0, 2), PutLittle(out, 0x21, 2);
    // The size is written twice, as packed and as unpacked, because stored bytes have the same
    // length in both.
    PutLittle(out, crc, 4), PutLittle(out, size, 4), PutLittle(out, size, 4);
    PutLittle(out, static_cast<std::uint32_t>(name.size()), 2), PutLittle(out, 0, 2);
    out += name;
    out += bytes;
    PutLittle(directory, 0x02014b50, 4);
    PutLittle(directory, 20, 2), PutLittle(directory, 20, 2), PutLittle(directory, 0, 2), PutLittle(directory, 0, 2);
    PutLittle(directory, 0, 2), PutLittle(directory, 0x21, 2);
    PutLittle(directory, crc, 4), PutLittle(directory, size, 4), PutLittle(directory, size, 4);
    PutLittle(directory, static_cast<std::uint32_t>(name.size()), 2);
    PutLittle(directory, 0, 2), PutLittle(directory, 0, 2), PutLittle(directory, 0, 2), PutLittle(directory, 0, 2);
    PutLittle(directory, 0, 4), PutLittle(directory, offset, 4);
    directory += name;
  }
  // Also taken before appending: the end record gives the place where the directory starts.
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  PutLittle(out, 0x06054b50, 4);
  PutLittle(out, 0, 2), PutLittle(out, 0, 2);
  PutLittle(out, static_cast<std::uint32_t>(files.size()), 2), PutLittle(out, static_cast<std::uint32_t>(files.size()), 2);
  PutLittle(out, static_cast<std::uint32_t>(directory.size()), 4), PutLittle(out, directory_at, 4);
  PutLittle(out, 0, 2);
  return out;
}

std::string WorkbookBytes(const std::vector<WorkbookSheet>& sheets) {
  std::string types = std::string(kXmlHead) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  std::string book = std::string(kXmlHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations + "\"><sheets>";
  std::string book_relations = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelations + "\">";
  std::vector<std::pair<std::string, std::string>> parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // This number ties a sheet's parts together: the second sheet is sheet2.xml in the content
    // types, in the relationship's target and in the archive, and rId2 in the workbook and its
    // relationships.
    const std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    book += "<sheet name=\"" + XmlText(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    book_relations += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelations + "/worksheet\" Target=\"worksheets/sheet" +
                      n + ".xml\"/>";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", SheetXml(sheets[i]));
  }
  types += "</Types>";
  book += "</sheets></workbook>";
  // The styles take the id after the last sheet's, so that it cannot clash: rId3 with two sheets.
  book_relations += "<Relationship Id=\"rId" + std::to_string(sheets.size() + 1) + "\" Type=\"" + kRelations +
                    "/styles\" Target=\"styles.xml\"/></Relationships>";
  const std::string relations = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelations +
                                "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  std::vector<std::pair<std::string, std::string>> files = {{"[Content_Types].xml", types},
                                                            {"_rels/.rels", relations},
                                                            {"xl/workbook.xml", book},
                                                            {"xl/_rels/workbook.xml.rels", book_relations},
                                                            {"xl/styles.xml", StylesXml()}};
  for (auto& part : parts) files.push_back(std::move(part));
  return StoredZip(files);
}

}  // namespace shell
