// The text rules every system shares: the byte classes of code page 932, UTF-8 and UTF-16, the
// characters Unicode holds twice for one cp932 code, and the cp932 conversions built on them (to
// Unicode for drawing, to UTF-8 for the console, strict encoding of data files saved as UTF-8 or
// UTF-16): one U+FFFD per undecodable byte or broken pair, the same on every system
// (platform/text_codec.cpp). A system supplies only its table of the code page, one character at
// a time (the two System... functions at the end: platform/linux through iconv, platform/win32
// through MultiByteToWideChar and WideCharToMultiByte).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// --- cp932 bytes ---

// The first byte of a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A byte that may follow a lead byte.
constexpr bool IsCp932TrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// A character of one byte: ASCII and the half-width katakana. 0x80, 0xA0 and 0xFD..0xFF have no
// character in the code page's published table (some system tables map them to private-use or
// control characters: not taken here, on any system).
constexpr bool IsCp932SingleByte(unsigned char b) { return b <= 0x7F || (b >= 0xA1 && b <= 0xDF); }

// Length of the character at bytes[i]: 1 or 2, or 0 for a byte that starts no character (an
// undefined byte, a lead byte at the end or before a byte that cannot trail it).
std::size_t Cp932CharacterLength(std::string_view bytes, std::size_t i);
// The bytes the character at bytes[i] takes when text is read a lead byte at a time, as the
// programs read their texts (a sentence split into pieces, a sequence stepped through): 2 for a lead
// byte with a byte after it, whatever that byte is, else 1. Never 0, unlike Cp932CharacterLength.
constexpr std::size_t Cp932Step(std::string_view bytes, std::size_t i) {
  return IsCp932LeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
}

// The Shift-JIS code of a JIS X 0208 code (row and cell bytes 0x21-0x7E; EUC-JP holds them with
// the high bit set): the arithmetic mapping between the two forms, exact for every cell, so no
// table is needed. Rows 1-94 give lead bytes 0x81-0x9F and 0xE0-0xEF.
constexpr void JisToShiftJis(unsigned char row, unsigned char cell, unsigned char& lead, unsigned char& trail) {
  lead = static_cast<unsigned char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
  trail = static_cast<unsigned char>((row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E);
}

// --- Unicode ---

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr char32_t FromSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }
// A Unicode scalar value: a code point up to U+10FFFF that is not a surrogate.
constexpr bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// A UTF-8 continuation byte (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
// The length of the sequence a UTF-8 byte that is not a continuation starts, by its high bits (1
// for ASCII and for bytes that start no sequence).
constexpr std::size_t Utf8SequenceLength(unsigned char first) {
  return first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
}

// Decodes the UTF-8 character at utf8[i] into cp and returns its length, or returns 0 for a
// malformed sequence (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8At(std::string_view utf8, std::size_t i, char32_t& cp);
// The length of the malformed sequence at utf8[i] as one character: its first byte and the
// continuation bytes after it, at most 4 bytes in all.
std::size_t MalformedUtf8Length(std::string_view utf8, std::size_t i);
void AppendUtf8(char32_t cp, std::string& out);
std::string Utf8FromCodePoints(std::u32string_view text);
// UTF-8 -> code points; a malformed sequence (MalformedUtf8Length) becomes one U+FFFD.
std::u32string CodePointsFromUtf8(std::string_view utf8);

// Code points -> UTF-16 (a character beyond the BMP as a surrogate pair).
void AppendUtf16(char32_t cp, std::u16string& out);
std::u16string Utf16FromCodePoints(std::u32string_view text);
// UTF-16 -> code points; a lone surrogate becomes U+FFFD.
std::u32string CodePointsFromUtf16(std::u16string_view utf16);

// --- cp932 and Unicode ---

// A character that the JIS standard and the Windows table of the code page give different code
// points: one cp932 code, two code points. Decoding gives the Windows one (as every system's table
// does); encoding takes either, on every system (a system's own converter may take the JIS one only
// among its best-fit look-alikes, which also turn e.g. 'é' into 'e').
struct Cp932Variant {
  char32_t jis;
  char32_t windows;
  std::string_view bytes;
};
inline constexpr Cp932Variant kCp932Variants[] = {
    {0x301C, 0xFF5E, "\x81\x60"},  // wave dash / full-width tilde
    {0x2016, 0x2225, "\x81\x61"},  // double vertical line / parallel to
    {0x2212, 0xFF0D, "\x81\x7C"},  // minus sign / full-width hyphen-minus
    {0x2014, 0x2015, "\x81\x5C"},  // em dash / horizontal bar
    {0x00A2, 0xFFE0, "\x81\x91"},  // cent sign
    {0x00A3, 0xFFE1, "\x81\x92"},  // pound sign
    {0x00AC, 0xFFE2, "\x81\xCA"},  // not sign
    {0x00A5, 0x005C, "\x5C"},      // yen sign: 0x5C, drawn as a yen sign by Japanese fonts
    {0x203E, 0x007E, "\x7E"},      // overline: 0x7E
};

// The cp932 form of one code point: its bytes, or "" when it has none. Never a replacement and
// never a best-fit look-alike; the variants above either way; nothing for the code points some
// tables give the undefined single bytes (U+0080, U+00A0, U+F8F0..U+F8F3, ...).
std::string EncodeCp932Character(char32_t cp);

// --- cp932 text ---

// Decodes cp932 bytes to Unicode code points. A byte sequence that is not valid cp932 becomes
// U+FFFD (one per undecodable byte or broken pair); never throws for bad input.
std::u32string DecodeCp932(std::string_view bytes);

// cp932 bytes -> UTF-8 (invalid bytes as U+FFFD).
std::string Cp932ToUtf8(std::string_view bytes);

// Unicode code points -> cp932 bytes, strictly: each character by its own cp932 code, with no
// replacement and no best-fit substitute (no accent dropped, no look-alike taken). Appends to `out`
// and returns text.size() when every character has a cp932 form; otherwise returns the index of the
// first character that has none, `out` then holding the bytes of the characters before it.
std::size_t EncodeCp932Strict(std::u32string_view text, std::string& out);

// --- What each system supplies ---

// The code point of one well-formed cp932 character (one or two bytes, as Cp932CharacterLength
// gives them) by the system's table of the code page; false when the table has none for it.
bool SystemDecodeCp932Character(std::string_view character, char32_t& cp);
// The bytes of one Unicode scalar value by the system's table, with no best-fit look-alike; ""
// when the table has no form for it.
std::string SystemEncodeCp932Character(char32_t cp);

}  // namespace platform
