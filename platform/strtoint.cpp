// String-to-integer conversion: the decimal and hexadecimal number forms shared by StrToInt and
// the data-file integer reader.
#include "platform/strtoint.h"

#include "platform/errors.h"

namespace platform {
namespace {

// "' は整数ではありません": the message after the quoted input ("'...' is not an integer").
constexpr char kNotAnInteger[] = "' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the hexadecimal prefix that opens digits ("$", "x", "X", "0x", "0X"), or 0 if none.
std::size_t HexPrefixLength(std::string_view s) {
  if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) return 1;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 2;
  return 0;
}

std::optional<std::uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
}

// Magnitude of a run of decimal digits, or nullopt when it is empty, has another character or
// exceeds limit.
std::optional<std::int64_t> ParseDecimal(std::string_view digits, std::int64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (std::size_t prefix = HexPrefixLength(token)) {
    std::optional<std::uint32_t> bits = ParseHex(token.substr(prefix));
    if (!bits) return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *bits : *bits);
  }
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::optional<std::int64_t> magnitude = ParseDecimal(token, limit);
  if (!magnitude) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

std::int32_t StrToInt(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (std::optional<std::int32_t> value = ParseInteger(rest)) return *value;
  throw EConvertError("'" + std::string(text) + kNotAnInteger);
}

}  // namespace platform
