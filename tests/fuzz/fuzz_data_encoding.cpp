// The data-file encoding on any bytes: a file taken as cp932 comes out unchanged; an EUC-JP file
// comes out as the cp932 codes of its characters, or as the first one without a cp932 form; a UTF
// file comes out as cp932 text that decodes back to its own characters (the pairs Unicode holds
// twice for one cp932 code as cp932's own), with every line end kept, or as a problem on the line
// where the file has it.
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "shell/data_encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The character cp932 decodes to where Unicode has two for one code.
char32_t Cp932Own(char32_t c) {
  for (const platform::Cp932Variant& variant : platform::kCp932Variants) {
    if (variant.jis == c) return variant.windows;
  }
  return c;
}

// A reference decoder, written independently of the one under test: UTF-8 by the table of
// well-formed byte sequences, UTF-16 by units. Returns false for anything ill-formed.
bool DecodeUtf8(std::string_view s, std::u32string& out) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto in = [&](std::size_t k, int lo, int hi) { return i + k < s.size() && b(k) >= lo && b(k) <= hi; };
    if (b(0) <= 0x7F) {
      out += b(0), i += 1;
    } else if (b(0) >= 0xC2 && b(0) <= 0xDF && in(1, 0x80, 0xBF)) {
      out += char32_t((b(0) & 0x1F) << 6 | (b(1) & 0x3F)), i += 2;
    } else if (b(0) >= 0xE0 && b(0) <= 0xEF && in(1, b(0) == 0xE0 ? 0xA0 : 0x80, b(0) == 0xED ? 0x9F : 0xBF) &&
               in(2, 0x80, 0xBF)) {
      out += char32_t((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)), i += 3;
    } else if (b(0) >= 0xF0 && b(0) <= 0xF4 && in(1, b(0) == 0xF0 ? 0x90 : 0x80, b(0) == 0xF4 ? 0x8F : 0xBF) &&
               in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) {
      out += char32_t((b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F)), i += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool DecodeUtf16(std::string_view s, bool big_endian, std::u32string& out) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    units += static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out += char32_t(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return false;
    } else {
      out += u;
    }
  }
  return s.size() % 2 == 0;
}

// A reference EUC-JP reader, written independently of the one under test: the cp932 bytes of each
// character (a JIS X 0208 code by the inverse of the Shift-JIS mapping, a half-width kana as its
// byte), or false at the first byte that starts no EUC-JP character. A JIS X 0212 code gives "".
bool EucJpToShiftJis(std::string_view s, std::vector<std::string>& out) {
  auto high = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const auto next = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    if (b < 0x80) {
      out.emplace_back(1, static_cast<char>(b)), i += 1;
    } else if (b == 0x8E && next(1) >= 0xA1 && next(1) <= 0xDF) {
      out.emplace_back(1, static_cast<char>(next(1))), i += 2;
    } else if (b == 0x8F && high(next(1)) && high(next(2))) {
      out.emplace_back(), i += 3;
    } else if (high(b) && high(next(1))) {
      const int row = b - 0xA0, cell = next(1) - 0xA0;  // 1..94
      const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
      const int trail = row % 2 == 1 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
      out.push_back({static_cast<char>(lead), static_cast<char>(trail)}), i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const shell::EncodingDecision decision = shell::DetectEncoding(bytes);
  const shell::Cp932Text text = shell::ToCp932(std::string(bytes));
  if (decision.encoding == shell::TextEncoding::kCp932) {
    FUZZ_CHECK(decision.bom_size == 0 && !text.problem && text.bytes == bytes);
    return 0;
  }
  if (decision.encoding == shell::TextEncoding::kEucJp) {
    // Valid EUC-JP, a fifth or more kana; cp932 text made character for character, or the first
    // character without a cp932 form.
    std::vector<std::string> characters;
    FUZZ_CHECK(decision.bom_size == 0 && EucJpToShiftJis(bytes, characters));
    const shell::EucJpReading reading = shell::ReadAsEucJp(bytes);
    FUZZ_CHECK(reading.valid && reading.kana >= 1 && reading.kana * 5 >= reading.multi_byte);
    std::string expected;
    for (const std::string& c : characters) {
      const bool defined = c.size() == 1 || (c.size() == 2 && platform::DecodeCp932(c).size() == 1 &&
                                             platform::DecodeCp932(c)[0] != platform::kReplacementCharacter);
      if (!defined) {
        FUZZ_CHECK(text.problem && text.problem->kind == shell::EncodingProblem::Kind::kNoCp932FormEucJp);
        FUZZ_CHECK(text.bytes.empty() && text.problem->line >= 1 && text.problem->column >= 1);
        return 0;
      }
      expected += c;
    }
    FUZZ_CHECK(!text.problem && text.bytes == expected);
    return 0;
  }
  std::u32string chars;
  const std::string_view body = bytes.substr(decision.bom_size);
  const bool well_formed = decision.encoding == shell::TextEncoding::kUtf8
                               ? DecodeUtf8(body, chars)
                               : DecodeUtf16(body, decision.encoding == shell::TextEncoding::kUtf16BE, chars);
  if (decision.bom_size == 0) {
    // Taken as UTF-8 without a mark: valid, with a multi-byte character and no C1 control.
    FUZZ_CHECK(well_formed);
    bool multi_byte = false;
    for (const char32_t c : chars) {
      FUZZ_CHECK(c < 0x80 || c > 0x9F);
      multi_byte |= c >= 0x80;
    }
    FUZZ_CHECK(multi_byte);
  }
  if (text.problem) {
    FUZZ_CHECK(text.bytes.empty() && text.problem->line >= 1 && text.problem->column >= 1);
    FUZZ_CHECK(!shell::EncodingProblemText(*text.problem).empty());
    if (text.problem->kind == shell::EncodingProblem::Kind::kNoCp932Form) {
      FUZZ_CHECK(chars.find(static_cast<char32_t>(text.problem->value)) != std::u32string::npos);
    } else {
      FUZZ_CHECK(!well_formed);
    }
    return 0;
  }
  FUZZ_CHECK(well_formed);
  std::u32string own;
  for (const char32_t c : chars) own += Cp932Own(c);
  FUZZ_CHECK(platform::DecodeCp932(text.bytes) == own);
  return 0;
}
