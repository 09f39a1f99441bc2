// Small helpers every test layer uses: cp932 text written as UTF-8, and a look for a colour.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/surface.h"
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

// cp932 bytes of a UTF-8 literal, so tests read in plain text.
inline std::string sj(std::string_view utf8) { return Utf8ToCp932(utf8); }

// Is there a pixel of `colour` inside the rectangle (clipped to the surface)?
inline bool HasColour(const platform::Surface& s, platform::Rect r, platform::TColor colour) {
  r = r.Intersect(s.Bounds());
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (s.At(x, y) == colour) return true;
  return false;
}

}  // namespace testing_support
