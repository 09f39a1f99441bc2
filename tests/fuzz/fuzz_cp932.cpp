// cp932 decoding on any bytes: never more code points than bytes, valid UTF-8 out, the UTF-8 form
// agrees with the decoded code points, and text that decodes cleanly survives a trip through
// UTF-8 and back to the same code points.
#include <string>

#include "platform/text_codec.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/text_and_pixels.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Utf8(const std::u32string& code_points) {
  std::string out;
  for (char32_t c : code_points) {
    FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::u32string decoded = platform::DecodeCp932(bytes);
  FUZZ_CHECK(decoded.size() <= bytes.size());
  FUZZ_CHECK(platform::Cp932ToUtf8(bytes) == Utf8(decoded));

  if (decoded.find(kReplacement) == std::u32string::npos) {
    const std::string again = testing_support::Utf8ToCp932(Utf8(decoded));
    FUZZ_CHECK(platform::DecodeCp932(again) == decoded);
  }
  // Bytes that are not UTF-8 must not break the encoder either.
  testing_support::Utf8ToCp932(bytes);
  return 0;
}
