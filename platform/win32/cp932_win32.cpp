// cp932 conversions through the system's own code page 932 (MultiByteToWideChar and
// WideCharToMultiByte). The system's converters replace bad input in their own ways (a default
// character, best-fit look-alikes); the byte structure is walked here so that the replacement
// rules are the ones the Linux build has: one U+FFFD per undecodable byte or broken pair, one '?'
// per character without a cp932 form.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cp932.h"

namespace platform {
namespace {

constexpr UINT kCodePage = 932;
constexpr char32_t kReplacement = 0xFFFD;

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// 0x80, 0xA0 and 0xFD..0xFF have no character in the code page (the system maps them to
// private-use or control characters; the Linux build, like the code page's published table,
// treats them as undecodable).
bool IsSingleByte(unsigned char b) { return b <= 0x7F || (b >= 0xA1 && b <= 0xDF); }

// Appends the UTF-32 form of UTF-16 text; a lone surrogate becomes U+FFFD.
void AppendUtf16(const wchar_t* text, std::size_t n, std::u32string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = static_cast<char16_t>(text[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
        continue;
      }
    }
    out += (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u;
  }
}

// Decodes a run of well-formed characters in one call; false (nothing appended) when the system
// has no character for one of them.
bool DecodeRun(const char* bytes, std::size_t n, std::u32string& out) {
  if (n == 0) return true;
  std::wstring wide(n, L'\0');  // cp932 never gives more UTF-16 units than bytes
  const int got = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(n), wide.data(),
                                      static_cast<int>(wide.size()));
  if (got <= 0) return false;
  AppendUtf16(wide.data(), static_cast<std::size_t>(got), out);
  return true;
}

// Length of the character at bytes[i]: 1 or 2, or 0 for a byte that starts no character (an
// undefined byte, a lead byte at the end or before a byte that cannot trail it).
std::size_t CharacterLength(std::string_view bytes, std::size_t i) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (IsSingleByte(b)) return 1;
  if (IsLeadByte(b) && i + 1 < bytes.size() && IsTrailByte(static_cast<unsigned char>(bytes[i + 1]))) return 2;
  return 0;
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

// Decodes the UTF-8 character at utf8[i] into cp and returns its length, or returns 0 for a
// malformed sequence (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view utf8, std::size_t i, char32_t& cp) {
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
  if (i + len > utf8.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(utf8[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that the JIS standard and the Windows table of the code page give different code
// points: the code page decodes these bytes to its own choice, and takes the JIS ones as well when
// encoding, as the Linux build does (the system's converter takes them only among its best-fit
// look-alikes, which also turn e.g. 'é' into 'e').
struct JisForm {
  char32_t cp;
  const char* bytes;
};
constexpr JisForm kJisForms[] = {
    {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00A5, "\x5C"},     {0x00AC, "\x81\xCA"}, {0x2014, "\x81\x5C"},
    {0x2016, "\x81\x61"}, {0x203E, "\x7E"},     {0x2212, "\x81\x7C"}, {0x301C, "\x81\x60"},
};

// The cp932 form of one code point, or "" when it has none (best-fit look-alikes refused).
std::string EncodeCharacter(char32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "";
  for (const JisForm& form : kJisForms) {
    if (form.cp == cp) return form.bytes;
  }
  wchar_t wide[2];
  int units = 1;
  if (cp >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    units = 2;
  } else {
    wide[0] = static_cast<wchar_t>(cp);
  }
  char bytes[8];
  BOOL used_default = FALSE;
  const int got = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, nullptr,
                                      &used_default);
  if (got <= 0 || used_default) return "";
  // U+0080 and U+F8F0..U+F8F3 come back as the undefined single bytes: not a cp932 form here.
  if (got == 1 && !IsSingleByte(static_cast<unsigned char>(bytes[0]))) return "";
  return std::string(bytes, static_cast<std::size_t>(got));
}

}  // namespace

std::u32string DecodeCp932(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest run of well-formed characters goes to the system in one call.
    std::size_t end = i, len = 0;
    while (end < bytes.size() && (len = CharacterLength(bytes, end)) != 0) end += len;
    if (end == i) {
      out += kReplacement;  // a byte that starts no character
      ++i;
      continue;
    }
    if (DecodeRun(bytes.data() + i, end - i, out)) {
      i = end;
      continue;
    }
    // The system refused the run: a well-formed pair has no character. Character by character,
    // such a pair gives one replacement for its lead byte and its trail byte is read again as
    // the start of the next character (which may reach past the run: the outer loop goes on).
    std::size_t k = i;
    while (k < end) {
      len = CharacterLength(bytes, k);
      if (len == 0 || k + len > end) break;
      if (DecodeRun(bytes.data() + k, len, out)) {
        k += len;
      } else {
        out += kReplacement;
        ++k;
      }
    }
    i = k;
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char32_t cp : DecodeCp932(bytes)) AppendUtf8(cp, out);
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      // A malformed sequence: one '?' for its first byte and the continuation bytes after it.
      out += '?';
      std::size_t skip = 1;
      while (skip < 4 && i + skip < utf8.size() && (static_cast<unsigned char>(utf8[i + skip]) & 0xC0) == 0x80) ++skip;
      i += skip;
      continue;
    }
    const std::string encoded = EncodeCharacter(cp);
    out += encoded.empty() ? std::string("?") : encoded;
    i += len;
  }
  return out;
}

std::size_t EncodeCp932Strict(std::u32string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string encoded = EncodeCharacter(text[i]);
    if (encoded.empty()) return i;
    out += encoded;
  }
  return text.size();
}

}  // namespace platform
