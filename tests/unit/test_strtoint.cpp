// The shared integer number forms and StrToInt's conversion error.
#include "platform/strtoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"

namespace {

struct NumberCase {
  // A C string ends at its first NUL, so tokens with a NUL inside are tested separately.
  const char* token;
  std::optional<std::int32_t> value;  // nullopt: not an integer
};

// Decimal tokens are checked against the signed range, sign included: -2147483648 passes,
// 2147483648 does not. Hexadecimal ones give a 32-bit pattern of at most eight digits, so
// $FFFFFFFF is -1; a minus then negates with wrap-around, making -$FFFFFFFF 1 and leaving
// -$80000000 at INT32_MIN. Leading zeros are unlimited in decimal but count as digits in
// hexadecimal.
const NumberCase kNumberCases[] = {
    {"0", 0},
    {"42", 42},
    {"+42", 42},
    {"-42", -42},
    {"-0", 0},
    {"007", 7},
    {"-0000000000000000000012", -12},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {"x1F", 31},
    {"X1f", 31},
    {"0x1F", 31},
    {"0X1F", 31},
    {"+$10", 16},
    {"-0x10", -16},
    {"-$1", -1},
    {"$FFFFFFFF", -1},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"-$80000000", INT32_MIN},
    {"-$FFFFFFFF", 1},
    {"$00000001", 1},
    {"$000000001", std::nullopt},  // nine hex digits, even with leading zeros
    {"$100000000", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"-$", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"$G", std::nullopt},
    {"0x1G", std::nullopt},
    {"12abc", std::nullopt},
    {"1 2", std::nullopt},
    {" 12", std::nullopt},
    {"12 ", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"-+1", std::nullopt},
    {"$-1", std::nullopt},
    {"$+1", std::nullopt},
    {"0$1", std::nullopt},
    {"00x1", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"\xef\xbc\x91", std::nullopt},  // a full-width digit one, in UTF-8
    {"\x82\x50", std::nullopt},      // the same in cp932
};

TEST(ParseIntegerTest, AcceptsTheDecimalAndHexadecimalFormsOnly) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(platform::ParseInteger(c.token), c.value) << "token '" << c.token << "'";
  }
}

TEST(ParseIntegerTest, TakesTheTokenLengthFromTheViewNotFromANul) {
  EXPECT_EQ(platform::ParseInteger(std::string_view("123", 2)), 12);
  // The literal is split because \02 would be read as a single octal escape. The NUL counts as an
  // ordinary wrong character, so the token is refused rather than cut to 1.
  EXPECT_EQ(platform::ParseInteger(std::string_view("1\0" "2", 3)), std::nullopt);
}

// Only the space is skipped, and only in front: a tab or line feed there is refused, as is a blank
// behind the number. A sign and a hexadecimal prefix may follow the blanks.
TEST(StrToIntTest, SkipsLeadingBlanksOnly) {
  EXPECT_EQ(platform::StrToInt("   12"), 12);
  EXPECT_EQ(platform::StrToInt(" -$10"), -16);
  EXPECT_EQ(platform::StrToInt("2147483647"), 2147483647);
  for (const char* text : {"\t12", "12 ", "\n12", " ", "", "1 2", " +"}) {
    EXPECT_THROW(platform::StrToInt(text), platform::EConvertError) << "text '" << text << "'";
  }
}

// Tokens with a leading blank are left out of the refusals, since StrToInt takes " 12" and
// ParseInteger does not. The empty token still gets tested: its first character is the terminating
// NUL, not a blank.
TEST(StrToIntTest, AgreesWithParseIntegerOnEveryNumberForm) {
  for (const NumberCase& c : kNumberCases) {
    if (c.value) {
      EXPECT_EQ(platform::StrToInt(c.token), *c.value) << "token '" << c.token << "'";
    } else if (c.token[0] != ' ') {
      EXPECT_THROW(platform::StrToInt(c.token), platform::EConvertError) << "token '" << c.token << "'";
    }
  }
}

// The quoted text is the input before any blanks are skipped, with its cp932 bytes unchanged. The
// first expected message is spelled out in bytes, so it does not depend on the conversion helper.
TEST(StrToIntTest, ErrorMessageQuotesTheWholeInput) {
  struct {
    const char* text;
    std::string message;
  } const cases[] = {
      {"", "'' \x82\xcd\x90\xae\x90\x94\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"},  // '' は整数ではありません
      {"  12a ", testing_support::Utf8ToCp932("'  12a ' は整数ではありません")},
      {"\x83\x8a\x83\x93\x83\x53", testing_support::Utf8ToCp932("'リンゴ' は整数ではありません")},
  };
  for (const auto& c : cases) {
    try {
      platform::StrToInt(c.text);
      ADD_FAILURE() << "no exception for '" << c.text << "'";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
