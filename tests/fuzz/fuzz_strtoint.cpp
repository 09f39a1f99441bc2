// StrToInt and ParseInteger on any bytes, checked against a plain reading of the number forms:
// sign, then decimal in the 32-bit range, or "$", "x", "X", "0x", "0X" and 1 to 8 hex digits.
#include <cctype>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/strtoint.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Gives -1 for a character that is no hex digit, which Reference turns into a refusal.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sign comes off before the prefix is looked at, so "-$10" reads as -16, while a second sign
// fails as a non-digit.
std::optional<std::int32_t> Reference(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  std::string_view hex;
  if (t.starts_with("0x") || t.starts_with("0X")) {
    hex = t.substr(2);
  } else if (t.starts_with("$") || t.starts_with("x") || t.starts_with("X")) {
    hex = t.substr(1);
  } else {
    if (t.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      // Tested after each digit, so a long run of digits cannot overflow the 64-bit value. The
      // limit is one above the largest positive result to let "-2147483648" through; without the
      // minus, the later test refuses it.
      if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  // Leading zeros count towards the eight digits, so "$000000001" is refused.
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  std::uint32_t bits = 0;
  for (char c : hex) {
    if (HexValue(c) < 0) return std::nullopt;
    bits = bits * 16 + static_cast<std::uint32_t>(HexValue(c));
  }
  // Unsigned negation wraps: "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  FUZZ_CHECK(platform::ParseInteger(text) == Reference(text));

  // StrToInt is expected to skip leading spaces, ParseInteger above to refuse them: " 5" gives 5
  // here and nothing there. A trailing space fails in both.
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::optional<std::int32_t> expected = Reference(rest);
  try {
    const std::int32_t value = platform::StrToInt(text);
    FUZZ_CHECK(expected && value == *expected);
  } catch (const platform::EConvertError& e) {
    FUZZ_CHECK(!expected);
    // '<the whole input>' は整数ではありません
    FUZZ_CHECK(e.Message() == "'" + std::string(text) + "' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1");
  }
  return 0;
}
