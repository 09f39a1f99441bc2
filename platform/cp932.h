// Code page 932 (Shift-JIS) text: conversion to Unicode for drawing and to UTF-8 for the console.
#pragma once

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

}  // namespace platform
