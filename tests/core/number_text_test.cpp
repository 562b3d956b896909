/*
 * Runs each text through three readers and compares the results side by side. ParseNumber skips
 * leading blanks, takes an optional sign and stops at the first non-digit, giving 0 where no digit
 * comes or the value leaves 32 bits. ParseNumber16 keeps the low 16 bits of that. ParseWhole
 * accepts a text only if all of it is one signed number within 64 bits.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace mirelva {
namespace {

struct NumberCase {
  const char* name;
  const char* text;
  std::int32_t number;
  // -64 becomes 65536 - 64 = 65472, and 65536 wraps to 0.
  std::uint16_t low16;
  // Holds 64 bits, so 2147483648 is kept here while number is 0; nullopt marks a refused text,
  // distinct from a real zero.
  std::optional<std::int64_t> whole;  // read as a whole number and nothing else
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, ReadsSignedDecimalKeptToLow16Bits) {
  EXPECT_EQ(ParseNumber(GetParam().text), GetParam().number);
  EXPECT_EQ(ParseNumber16(GetParam().text), GetParam().low16);
}

TEST_P(NumberRule, WholeNumbersAreDigitsAfterAnOptionalSignAndNothingElse) {
  EXPECT_EQ(ParseWhole(GetParam().text), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRule,
    ::testing::Values(NumberCase{"Plain", "2528", 2528, 2528, 2528},
                      NumberCase{"LeadingBlanks", "  256", 256, 256, std::nullopt},
                      NumberCase{"MinusOne", "-1", -1, 65535, -1},
                      NumberCase{"Past16Bits", "65536", 65536, 0, 65536},
                      NumberCase{"Negative", "-64", -64, 65472, -64},
                      NumberCase{"Plus", "+7", 7, 7, 7},
                      NumberCase{"Empty", "", 0, 0, std::nullopt},
                      NumberCase{"Letters", "abc", 0, 0, std::nullopt},
                      NumberCase{"SignOnly", "-", 0, 0, std::nullopt},
                      NumberCase{"TrailingLetters", "12abc", 12, 12, std::nullopt},
                      NumberCase{"Int32Max", "2147483647", 2147483647, 65535, 2147483647},
                      NumberCase{"Int32Min", "-2147483648", -2147483647 - 1, 0, -2147483647 - 1},
                      NumberCase{"PastInt32", "2147483648", 0, 0, 2147483648},
                      NumberCase{"Huge", "99999999999999999999", 0, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva
