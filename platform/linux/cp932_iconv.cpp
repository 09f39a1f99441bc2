// The code page's table on Linux: glibc iconv's "CP932" (the Windows code page, not plain
// Shift-JIS), one character at a time.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/text_codec.h"

namespace platform {
namespace {

// One iconv conversion descriptor per direction and thread, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in` into `out` (room for `size` bytes); false when the table has no form for
  // it. Returns the length written through `written`.
  bool Convert(std::string_view in, char* out, std::size_t size, std::size_t& written) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each character
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* dst = out;
    std::size_t room = size;
    const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
    written = static_cast<std::size_t>(dst - out);
    return r != static_cast<std::size_t>(-1) && left == 0;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool SystemDecodeCp932Character(std::string_view character, char32_t& cp) {
  thread_local Converter decoder("UTF-32LE", "CP932");
  unsigned char out[8];
  std::size_t written = 0;
  if (!decoder.Convert(character, reinterpret_cast<char*>(out), sizeof out, written) || written != 4) return false;
  cp = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24));
  return true;
}

std::string SystemEncodeCp932Character(char32_t cp) {
  thread_local Converter encoder("CP932", "UTF-32LE");
  char in[4];
  for (int k = 0; k < 4; ++k) in[k] = static_cast<char>((cp >> (8 * k)) & 0xFF);
  char out[8];
  std::size_t written = 0;
  if (!encoder.Convert(std::string_view(in, 4), out, sizeof out, written)) return "";
  return std::string(out, written);
}

}  // namespace platform
