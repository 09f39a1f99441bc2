// UTF-8 text as cp932 bytes, for tests that write their texts in plain UTF-8 (the programs take
// their texts as cp932). Needs nothing of the platform but its text rules, so that it can follow
// a system header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_codec.h"

namespace testing_support {

// UTF-8 -> cp932 bytes; a character without a cp932 form (EncodeCp932Character) and each malformed
// sequence become one '?'.
inline std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = platform::DecodeUtf8At(utf8, i, cp);
    std::string encoded;
    if (len == 0) {
      len = platform::MalformedUtf8Length(utf8, i);  // one '?' for the whole malformed sequence
    } else {
      encoded = platform::EncodeCp932Character(cp);
    }
    out += encoded.empty() ? std::string("?") : encoded;
    i += len;
  }
  return out;
}

}  // namespace testing_support
