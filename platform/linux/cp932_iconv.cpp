// cp932 conversions through glibc iconv ("CP932": the Windows code page, not plain Shift-JIS).
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

// One iconv conversion descriptor, opened per call (conversions are short and rare outside the
// glyph cache, and a local descriptor keeps this free of shared state).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of [*in, *in + *inleft) as possible into out; returns the errno of the stop
  // (0 when all input was consumed).
  int Step(const char** in, std::size_t* inleft, std::string& out, std::size_t unit) {
    char buf[1024];
    char* dst = buf;
    std::size_t room = sizeof buf - (sizeof buf % unit);
    char* src = const_cast<char*>(*in);
    std::size_t r = iconv(cd_, &src, inleft, &dst, &room);
    int err = (r == static_cast<std::size_t>(-1)) ? errno : 0;
    out.append(buf, static_cast<std::size_t>(dst - buf));
    *in = src;
    return err;
  }
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

// Runs a conversion, replacing each undecodable input byte (or a truncated final sequence) by
// `replacement`.
std::string Convert(const char* to, const char* from, std::string_view input, const std::string& replacement,
                    std::size_t unit) {
  Converter conv(to, from);
  const bool utf8_input = std::string_view(from) == "UTF-8";
  std::string out;
  out.reserve(input.size() * unit);
  const char* in = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    int err = conv.Step(&in, &left, out, unit);
    if (err == 0 || err == E2BIG) continue;
    // EILSEQ or EINVAL: skip one character of input (one byte of cp932; a whole UTF-8 sequence,
    // so a character without a cp932 form gives one replacement).
    std::size_t skip = 1;
    if (utf8_input) {
      while (skip < left && skip < 4 && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    }
    out += replacement;
    in += skip;
    left -= skip;
    conv.Reset();
  }
  return out;
}

}  // namespace

std::u32string DecodeCp932(std::string_view bytes) {
  // UTF-32LE replacement character U+FFFD.
  static const std::string kReplacement("\xFD\xFF\x00\x00", 4);
  std::string raw = Convert("UTF-32LE", "CP932", bytes, kReplacement, 4);
  std::u32string out(raw.size() / 4, U'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + i * 4);
    out[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24));
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view bytes) { return Convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD", 1); }

std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, "?", 1); }

std::size_t EncodeCp932Strict(std::u32string_view text, std::string& out) {
  std::string raw(text.size() * 4, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    for (int k = 0; k < 4; ++k) raw[i * 4 + static_cast<std::size_t>(k)] = static_cast<char>((c >> (8 * k)) & 0xFF);
  }
  Converter conv("CP932", "UTF-32LE");
  const char* in = raw.data();
  std::size_t left = raw.size();
  while (left > 0) {
    int err = conv.Step(&in, &left, out, 1);
    if (err == E2BIG) continue;
    if (err != 0) return static_cast<std::size_t>(in - raw.data()) / 4;  // the character iconv stopped at
  }
  return text.size();
}

}  // namespace platform
