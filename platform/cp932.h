// Code page 932 (Shift-JIS) text: conversion to Unicode for drawing and to UTF-8 for the console,
// and strict encoding of Unicode text (data files saved as UTF-8 or UTF-16). The same rules on
// every system (platform/text_codec.cpp), over the system's table of the code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes cp932 bytes to Unicode code points. A byte sequence that is not valid cp932 becomes
// U+FFFD (one per undecodable byte or broken pair); never throws for bad input.
std::u32string DecodeCp932(std::string_view bytes);

// cp932 bytes -> UTF-8 (invalid bytes as U+FFFD).
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 -> cp932 bytes; characters without a cp932 form become '?'. Used by tests and tools.
std::string Utf8ToCp932(std::string_view utf8);

// Unicode code points -> cp932 bytes, strictly: each character by its own cp932 code, with no
// replacement and no best-fit substitute (no accent dropped, no look-alike taken). Appends to `out`
// and returns text.size() when every character has a cp932 form; otherwise returns the index of the
// first character that has none, `out` then holding the bytes of the characters before it.
std::size_t EncodeCp932Strict(std::u32string_view text, std::string& out);

}  // namespace platform
