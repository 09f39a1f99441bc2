// How a data file's bytes are written, and bringing them to the cp932 text the reading rules work
// on. Files saved as Shift-JIS (cp932) are taken byte for byte; files saved as UTF-8 or UTF-16 by
// today's editors, or as EUC-JP by older Unix ones, are converted to cp932 once, as they are opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class TextEncoding { kCp932, kUtf8, kUtf16LE, kUtf16BE, kEucJp };

// The encoding's usual name: "Shift-JIS (cp932)", "UTF-8", "UTF-16LE", "UTF-16BE", "EUC-JP".
const char* TextEncodingName(TextEncoding encoding);

struct EncodingDecision {
  TextEncoding encoding;
  std::size_t bom_size;  // the byte-order mark's length, 0 when the file has none
};

// Decided once per file, from all its bytes: UTF-8 when they start with the UTF-8 byte-order mark,
// or when they are valid UTF-8 as a whole, hold at least one multi-byte character and no code point
// U+0080-U+009F (the rare cp932 text that happens to be valid UTF-8 almost always decodes to one);
// UTF-16 little or big endian after its byte-order mark; EUC-JP when they read as Japanese EUC-JP
// text (IsEucJpText); cp932 otherwise.
EncodingDecision DetectEncoding(std::string_view bytes);

// The bytes read as EUC-JP: valid when every byte above 0x7F belongs to a two-byte JIS X 0208 code
// (0xA1-0xFE twice), a half-width kana (0x8E, 0xA1-0xDF) or a three-byte JIS X 0212 code (0x8F,
// 0xA1-0xFE twice); how many characters of more than one byte, and how many of them are hiragana
// or katakana (rows 4 and 5, lead byte 0xA4 or 0xA5).
struct EucJpReading {
  bool valid;
  int multi_byte;
  int kana;
};
EucJpReading ReadAsEucJp(std::string_view bytes);
// Valid EUC-JP whose two-byte characters are at least one fifth kana. Japanese cp932 text is never
// valid EUC-JP once it holds a hiragana, a full-width katakana or mark or a common kanji (their
// lead bytes 0x81-0x9F are no EUC-JP bytes); what is left, half-width katakana and ASCII, reads as
// EUC-JP pairs of which few start with 0xA4 or 0xA5 (the half-width 、 and ・), where Japanese
// EUC-JP text is a third to a half kana. Measured in docs/developer-notes.md.
bool IsEucJpText(const EucJpReading& reading);

// What keeps a UTF or EUC-JP file from becoming cp932 text.
struct EncodingProblem {
  enum class Kind {
    kNoCp932Form,      // value: the character
    kBrokenUtf8,       // value: the byte where the broken sequence starts
    kBrokenUtf16,      // value: the unpaired surrogate
    kOddUtf16Length,   // value: the last byte, left over
    kNoCp932FormEucJp, // value: the EUC-JP character's bytes (0xB0A1, 0x8FB0A1)
  };
  Kind kind;
  std::uint32_t value;
  // 1-based, counted as an editor shows the file: LF, CR LF and a lone CR each end a line.
  int line;
  // 1-based character of that line, counted as in the cp932 text the file becomes (every
  // character before it is one cp932 character): the column --check gives everywhere.
  int column;

  bool operator==(const EncodingProblem&) const = default;
};

struct Cp932Text {
  std::string bytes;  // the text in cp932 (empty when there is a problem)
  std::optional<EncodingProblem> problem;
};

// The file's bytes as cp932 text: a cp932 file unchanged; a UTF file decoded (its byte-order mark
// dropped) and encoded character for character, strictly: nothing is ever replaced. Characters
// that Unicode holds twice for one cp932 code (the wave dash U+301C and the full-width tilde
// U+FF5E for 0x8160, the minus sign U+2212 and the full-width hyphen-minus U+FF0D for 0x817C, ...)
// take that code whichever of the two an editor wrote. An EUC-JP file is mapped code for code
// (platform::JisToShiftJis, a half-width kana to its single byte), with no table: a code whose
// Shift-JIS form is no cp932 character (the unassigned rows) and a JIS X 0212 code are refused.
Cp932Text ToCp932(std::string file_bytes);

// The problem in words (cp932), to follow "<file> の <line> 行目 <column> 文字目: ", e.g.
// "文字 U+1F600 は Shift-JIS で表せません".
std::string EncodingProblemText(const EncodingProblem& problem);

}  // namespace shell
