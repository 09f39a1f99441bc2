// A data file as an editor saves it: the same text in cp932, UTF-8 (with or without the byte-order
// mark) or UTF-16 (little or big endian, with the mark, as editors write it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"

namespace testing_support {

enum class Saved { kCp932, kUtf8, kUtf8Bom, kUtf16LE, kUtf16BE };

inline const char* SavedName(Saved s) {
  switch (s) {
    case Saved::kCp932: return "Cp932";
    case Saved::kUtf8: return "Utf8";
    case Saved::kUtf8Bom: return "Utf8Bom";
    case Saved::kUtf16LE: return "Utf16LE";
    case Saved::kUtf16BE: return "Utf16BE";
  }
  return "?";
}

inline const std::vector<Saved> kUtfForms = {Saved::kUtf8, Saved::kUtf8Bom, Saved::kUtf16LE, Saved::kUtf16BE};

// UTF-8 -> UTF-16 code units as bytes (the input is taken to be valid UTF-8).
inline std::string Utf8ToUtf16(std::string_view utf8, bool big_endian) {
  std::string out;
  auto unit = [&](unsigned u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i + k])); };
    unsigned c;
    if (b(0) < 0x80) {
      c = b(0), i += 1;
    } else if (b(0) < 0xE0) {
      c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F), i += 2;
    } else if (b(0) < 0xF0) {
      c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F), i += 3;
    } else {
      c = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F), i += 4;
    }
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// Text given in UTF-8, saved in the given form.
inline std::string SaveUtf8Text(Saved form, std::string_view utf8) {
  switch (form) {
    case Saved::kCp932: return testing_support::Utf8ToCp932(utf8);
    case Saved::kUtf8: return std::string(utf8);
    case Saved::kUtf8Bom: return "\xEF\xBB\xBF" + std::string(utf8);
    case Saved::kUtf16LE: return "\xFF\xFE" + Utf8ToUtf16(utf8, false);
    case Saved::kUtf16BE: return "\xFE\xFF" + Utf8ToUtf16(utf8, true);
  }
  return {};
}

// A cp932 file's text saved again in the given form.
inline std::string SaveCp932Text(Saved form, const std::string& cp932) {
  return form == Saved::kCp932 ? cp932 : SaveUtf8Text(form, platform::Cp932ToUtf8(cp932));
}

}  // namespace testing_support
