// Encoding of the data files: the decision from the bytes, UTF-8 and UTF-16 decoding with the line
// of whatever cannot be decoded, the strict encoding to cp932 (the rules themselves are the
// platform's text codec, platform/text_codec.h), and EUC-JP mapped code for code.
#include "shell/data_encoding.h"

#include <cstdio>
#include <utility>

#include "platform/text_codec.h"

namespace shell {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

unsigned char Byte(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

bool IsC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

// Counts lines as an editor shows them (LF, CR LF and a lone CR each end one), and the characters
// of the line up to the next one.
class LineCounter {
 public:
  void Pass(char32_t c) {
    if (c == U'\n') {
      if (!after_cr_) ++line_;
      column_ = 1;
    } else if (c == U'\r') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    after_cr_ = c == U'\r';
  }
  // Where the next character is.
  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  int line_ = 1;
  int column_ = 1;
  bool after_cr_ = false;
};

struct Decoded {
  std::u32string text;
  std::optional<EncodingProblem> problem;
};

Decoded DecodeUtf8(std::string_view bytes) {
  Decoded out;
  out.text.reserve(bytes.size());
  LineCounter lines;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t length = platform::DecodeUtf8At(bytes, i, c);
    if (length == 0) {
      out.problem = EncodingProblem{EncodingProblem::Kind::kBrokenUtf8, Byte(bytes, i), lines.Line(), lines.Column()};
      return out;
    }
    lines.Pass(c);
    out.text += c;
    i += length;
  }
  return out;
}

Decoded DecodeUtf16(std::string_view bytes, bool big_endian) {
  Decoded out;
  out.text.reserve(bytes.size() / 2);
  LineCounter lines;
  auto unit = [&](std::size_t i) -> char32_t {
    const char32_t a = Byte(bytes, i), b = Byte(bytes, i + 1);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (platform::IsHighSurrogate(c) && i + 3 < bytes.size() && platform::IsLowSurrogate(unit(i + 2))) {
      c = platform::FromSurrogates(c, unit(i + 2));
      i += 2;
    } else if (platform::IsSurrogate(c)) {
      out.problem = EncodingProblem{EncodingProblem::Kind::kBrokenUtf16, c, lines.Line(), lines.Column()};
      return out;
    }
    lines.Pass(c);
    out.text += c;
  }
  if (i < bytes.size()) {
    out.problem = EncodingProblem{EncodingProblem::Kind::kOddUtf16Length, Byte(bytes, i), lines.Line(),
                                  lines.Column()};
  }
  return out;
}

// The decoded text in cp932, strictly (EncodeCp932Strict: each character by its own code, the
// variants Unicode holds twice either way), or the first character that has no cp932 form.
Cp932Text Encode(const Decoded& decoded) {
  Cp932Text out;
  const std::u32string& text = decoded.text;
  const std::size_t stop = platform::EncodeCp932Strict(text, out.bytes);
  if (stop < text.size()) {
    LineCounter lines;
    for (std::size_t i = 0; i < stop; ++i) lines.Pass(text[i]);
    out.problem = EncodingProblem{EncodingProblem::Kind::kNoCp932Form, static_cast<std::uint32_t>(text[stop]),
                                  lines.Line(), lines.Column()};
  } else if (decoded.problem) {
    out.problem = decoded.problem;
  }
  if (out.problem) out.bytes.clear();
  return out;
}

bool InEucJpRange(std::string_view bytes, std::size_t i) {
  return i < bytes.size() && Byte(bytes, i) >= 0xA1 && Byte(bytes, i) <= 0xFE;
}

// The length of the EUC-JP character at bytes[i], or 0 when none starts there.
std::size_t EucJpCharacterLength(std::string_view bytes, std::size_t i) {
  const unsigned char b = Byte(bytes, i);
  if (b < 0x80) return 1;
  if (b == 0x8E) return i + 1 < bytes.size() && Byte(bytes, i + 1) >= 0xA1 && Byte(bytes, i + 1) <= 0xDF ? 2 : 0;
  if (b == 0x8F) return InEucJpRange(bytes, i + 1) && InEucJpRange(bytes, i + 2) ? 3 : 0;
  return InEucJpRange(bytes, i) && InEucJpRange(bytes, i + 1) ? 2 : 0;
}

// An EUC-JP file (valid throughout, as DetectEncoding found it) in cp932, or the first character
// that has no cp932 form.
Cp932Text EucJpToCp932(std::string_view bytes) {
  Cp932Text out;
  out.bytes.reserve(bytes.size());
  LineCounter lines;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = EucJpCharacterLength(bytes, i);
    const unsigned char b = Byte(bytes, i);
    std::uint32_t code = 0;
    for (std::size_t k = 0; k < length; ++k) code = code << 8 | Byte(bytes, i + k);
    if (length == 0) {  // never in a file DetectEncoding takes as EUC-JP
      out.problem = EncodingProblem{EncodingProblem::Kind::kNoCp932FormEucJp, b, lines.Line(), lines.Column()};
      out.bytes.clear();
      return out;
    }
    if (length == 1) {
      out.bytes += static_cast<char>(b);
      lines.Pass(b);
    } else if (b == 0x8E) {
      out.bytes += bytes[i + 1];
      lines.Pass(0xFF61);  // a half-width kana
    } else {
      // A JIS X 0208 code, or a JIS X 0212 one (0x8F and two bytes), which cp932 lacks.
      unsigned char lead = 0, trail = 0;
      platform::JisToShiftJis(static_cast<unsigned char>(b - 0x80), static_cast<unsigned char>(Byte(bytes, i + 1) - 0x80),
                              lead, trail);
      const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
      char32_t cp = 0;
      if (b == 0x8F || !platform::SystemDecodeCp932Character(character, cp)) {
        out.problem = EncodingProblem{EncodingProblem::Kind::kNoCp932FormEucJp, code, lines.Line(), lines.Column()};
        out.bytes.clear();
        return out;
      }
      out.bytes += character;
      lines.Pass(cp);
    }
    i += length;
  }
  return out;
}

std::string Hex(std::uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, static_cast<unsigned>(value));
  return buffer;
}

}  // namespace

EncodingDecision DetectEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return {TextEncoding::kUtf8, kUtf8Bom.size()};
  if (bytes.starts_with(kUtf16LEBom)) return {TextEncoding::kUtf16LE, kUtf16LEBom.size()};
  if (bytes.starts_with(kUtf16BEBom)) return {TextEncoding::kUtf16BE, kUtf16BEBom.size()};
  bool multi_byte = false, utf8 = true;
  for (std::size_t i = 0; i < bytes.size();) {
    if (Byte(bytes, i) < 0x80) {  // the common case, without decoding
      ++i;
      continue;
    }
    char32_t c;
    const std::size_t length = platform::DecodeUtf8At(bytes, i, c);
    if (length == 0 || IsC1(c)) {
      utf8 = false;
      break;
    }
    multi_byte = true;
    i += length;
  }
  if (utf8) return {multi_byte ? TextEncoding::kUtf8 : TextEncoding::kCp932, 0};
  return {IsEucJpText(ReadAsEucJp(bytes)) ? TextEncoding::kEucJp : TextEncoding::kCp932, 0};
}

bool IsEucJpText(const EucJpReading& euc) { return euc.valid && euc.kana > 0 && euc.kana * 5 >= euc.multi_byte; }

EucJpReading ReadAsEucJp(std::string_view bytes) {
  EucJpReading out{true, 0, 0};
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = EucJpCharacterLength(bytes, i);
    if (length == 0) return {false, out.multi_byte, out.kana};
    if (length > 1) {
      ++out.multi_byte;
      if (Byte(bytes, i) == 0xA4 || Byte(bytes, i) == 0xA5) ++out.kana;
    }
    i += length;
  }
  return out;
}

Cp932Text ToCp932(std::string file_bytes) {
  const EncodingDecision decision = DetectEncoding(file_bytes);
  const std::string_view body = std::string_view(file_bytes).substr(decision.bom_size);
  switch (decision.encoding) {
    case TextEncoding::kCp932: return {std::move(file_bytes), std::nullopt};
    case TextEncoding::kUtf8: return Encode(DecodeUtf8(body));
    case TextEncoding::kUtf16LE: return Encode(DecodeUtf16(body, false));
    case TextEncoding::kUtf16BE: return Encode(DecodeUtf16(body, true));
    case TextEncoding::kEucJp: return EucJpToCp932(body);
  }
  return {std::move(file_bytes), std::nullopt};
}

std::string EncodingProblemText(const EncodingProblem& problem) {
  switch (problem.kind) {
    case EncodingProblem::Kind::kNoCp932Form:  // 文字 U+XXXX は Shift-JIS で表せません
      return "\x95\xb6\x8e\x9a U+" + Hex(problem.value, 4) +
             " \x82\xcd Shift-JIS \x82\xc5\x95\x5c\x82\xb9\x82\xdc\x82\xb9\x82\xf1";
    case EncodingProblem::Kind::kBrokenUtf8:  // UTF-8 として正しくないバイト 0xXX があります
      return "UTF-8 \x82\xc6\x82\xb5\x82\xc4\x90\xb3\x82\xb5\x82\xad\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67 0x" +
             Hex(problem.value, 2) + " \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7";
    case EncodingProblem::Kind::kBrokenUtf16:  // UTF-16 として正しくないデータ 0xXXXX があります
      return "UTF-16 \x82\xc6\x82\xb5\x82\xc4\x90\xb3\x82\xb5\x82\xad\x82\xc8\x82\xa2\x83\x66\x81\x5b\x83\x5e 0x" +
             Hex(problem.value, 4) + " \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7";
    case EncodingProblem::Kind::kOddUtf16Length:  // UTF-16 として正しくない末尾のバイト 0xXX があります
      return "UTF-16 \x82\xc6\x82\xb5\x82\xc4\x90\xb3\x82\xb5\x82\xad\x82\xc8\x82\xa2\x96\x96\x94\xf6\x82\xcc"
             "\x83\x6f\x83\x43\x83\x67 0x" +
             Hex(problem.value, 2) + " \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7";
    case EncodingProblem::Kind::kNoCp932FormEucJp:  // EUC-JP の文字 0xXXXX は Shift-JIS で表せません
      return "EUC-JP \x82\xcc\x95\xb6\x8e\x9a 0x" + Hex(problem.value, 4) +
             " \x82\xcd Shift-JIS \x82\xc5\x95\x5c\x82\xb9\x82\xdc\x82\xb9\x82\xf1";
  }
  return {};
}

const char* TextEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kCp932: return "Shift-JIS (cp932)";
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16LE: return "UTF-16LE";
    case TextEncoding::kUtf16BE: return "UTF-16BE";
    case TextEncoding::kEucJp: return "EUC-JP";
  }
  return "?";
}

}  // namespace shell
