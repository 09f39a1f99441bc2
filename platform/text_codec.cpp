// The shared text rules, and the cp932 conversions built on them over the system's table of the
// code page: one U+FFFD per undecodable byte or broken pair, one '?' per character without a cp932
// form, on every system.
#include "platform/text_codec.h"

namespace platform {

std::size_t Cp932CharacterLength(std::string_view bytes, std::size_t i) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (IsCp932SingleByte(b)) return 1;
  if (IsCp932LeadByte(b) && i + 1 < bytes.size() && IsCp932TrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
    return 2;
  }
  return 0;
}

std::size_t DecodeUtf8At(std::string_view utf8, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (utf8.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(utf8[i + k]);
    if (!IsUtf8Continuation(c)) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || !IsScalarValue(cp)) return 0;
  return len;
}

std::size_t MalformedUtf8Length(std::string_view utf8, std::size_t i) {
  std::size_t skip = 1;
  while (skip < 4 && i + skip < utf8.size() && IsUtf8Continuation(static_cast<unsigned char>(utf8[i + skip]))) ++skip;
  return skip;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8FromCodePoints(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) AppendUtf8(cp, out);
  return out;
}

std::u32string CodePointsFromUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8At(utf8, i, cp);
    if (len == 0) {
      out += kReplacementCharacter;
      i += MalformedUtf8Length(utf8, i);
    } else {
      out += cp;
      i += len;
    }
  }
  return out;
}

void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::u16string Utf16FromCodePoints(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t cp : text) AppendUtf16(cp, out);
  return out;
}

std::u32string CodePointsFromUtf16(std::u16string_view utf16) {
  std::u32string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t u = utf16[i];
    if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      out += FromSurrogates(u, utf16[++i]);
    } else {
      out += IsSurrogate(u) ? kReplacementCharacter : u;
    }
  }
  return out;
}

std::string EncodeCp932Character(char32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  // No C1 control character is text of the code page, whatever a table maps it to.
  if (!IsScalarValue(cp) || cp <= 0x9F) return "";
  for (const Cp932Variant& variant : kCp932Variants) {
    if (variant.jis == cp || variant.windows == cp) return std::string(variant.bytes);
  }
  std::string bytes = SystemEncodeCp932Character(cp);
  // A table that gives one of the undefined single bytes: not a cp932 form here.
  if (bytes.size() == 1 && !IsCp932SingleByte(static_cast<unsigned char>(bytes[0]))) return "";
  return bytes;
}

std::u32string DecodeCp932(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {  // ASCII: the same in every table of the code page
      out += b;
      ++i;
      continue;
    }
    const std::size_t len = Cp932CharacterLength(bytes, i);
    char32_t cp = 0;
    if (len != 0 && SystemDecodeCp932Character(bytes.substr(i, len), cp)) {
      out += cp;
      i += len;
    } else {
      // A byte that starts no character, or a well-formed pair without one: one replacement, and
      // the trail byte of such a pair is read again as the start of the next character.
      out += kReplacementCharacter;
      ++i;
    }
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view bytes) { return Utf8FromCodePoints(DecodeCp932(bytes)); }

std::size_t EncodeCp932Strict(std::u32string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string encoded = EncodeCp932Character(text[i]);
    if (encoded.empty()) return i;
    out += encoded;
  }
  return text.size();
}

}  // namespace platform
