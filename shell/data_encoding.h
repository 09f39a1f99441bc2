// How a data file's bytes are written, and bringing them to the cp932 text the reading rules work
// on. Files saved as Shift-JIS (cp932) are taken byte for byte; files saved as UTF-8 or UTF-16 by
// today's editors are converted to cp932 once, as they are opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class TextEncoding { kCp932, kUtf8, kUtf16LE, kUtf16BE };

struct EncodingDecision {
  TextEncoding encoding;
  std::size_t bom_size;  // the byte-order mark's length, 0 when the file has none
};

// Decided once per file, from all its bytes: UTF-8 when they start with the UTF-8 byte-order mark,
// or when they are valid UTF-8 as a whole, hold at least one multi-byte character and no code point
// U+0080-U+009F (the rare cp932 text that happens to be valid UTF-8 almost always decodes to one);
// UTF-16 little or big endian after its byte-order mark; cp932 otherwise.
EncodingDecision DetectEncoding(std::string_view bytes);

// What keeps a UTF file from becoming cp932 text.
struct EncodingProblem {
  enum class Kind {
    kNoCp932Form,      // value: the character
    kBrokenUtf8,       // value: the byte where the broken sequence starts
    kBrokenUtf16,      // value: the unpaired surrogate
    kOddUtf16Length,   // value: the last byte, left over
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
// take that code whichever of the two an editor wrote.
Cp932Text ToCp932(std::string file_bytes);

// The problem in words (cp932), to follow "<file> の <line> 行目 <column> 文字目: ", e.g.
// "文字 U+1F600 は Shift-JIS で表せません".
std::string EncodingProblemText(const EncodingProblem& problem);

}  // namespace shell
