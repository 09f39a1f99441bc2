// Small helpers every test layer uses: cp932 text written as UTF-8 (sj), and a look for a colour.
#pragma once

#include <string>
#include <string_view>

#include "platform/surface.h"
#include "tests/support/cp932_text.h"

namespace testing_support {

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
