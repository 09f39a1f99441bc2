// String-to-integer conversion of the run-time library, and the number forms it shares with the
// data-file integer reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Parses one whole token as an integer: optional '+' or '-', then either decimal digits
// (value in -2147483648..2147483647, leading zeros allowed) or a hexadecimal number introduced
// by '$', 'x', 'X', "0x" or "0X" with 1 to 8 hex digits (a 32-bit pattern, negated after '-').
// Anything else gives nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view token);

// Skips leading blanks (byte 32 only), then converts the rest with ParseInteger.
// Throws EConvertError "'%s' は整数ではありません" (cp932, the whole input in place of %s).
std::int32_t StrToInt(std::string_view text);

}  // namespace platform
