/*
 * Checks how control texts and buttons turn into settings. The number rule and the radio rule are
 * tested alone first; the later tests read whole settings from a FakeSource, whose untouched
 * controls hold the start-up values, so a test sets just what it wants changed.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

// One text with its full 32-bit reading and the low 16 bits of that reading, taken as unsigned.
struct NumberCase {
  const char* text;
  std::int32_t number;
  std::uint16_t low16;
};

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, ReadsSignedDecimalKeptToLow16Bits) {
  EXPECT_EQ(ParseNumber(GetParam().text), GetParam().number);
  EXPECT_EQ(ParseNumber16(GetParam().text), GetParam().low16);
}

// Reading stops at the first character that is not a digit, and a text with no number gives 0. A
// value outside 32 bits also gives 0 instead of the nearest limit. Keeping 16 bits wraps: -64
// becomes 65536 - 64 = 65472, and 65536 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRule,
    ::testing::Values(NumberCase{"2528", 2528, 2528}, NumberCase{"  256", 256, 256},
                      NumberCase{"-1", -1, 65535}, NumberCase{"65536", 65536, 0},
                      NumberCase{"-64", -64, 65472}, NumberCase{"+7", 7, 7}, NumberCase{"", 0, 0},
                      NumberCase{"abc", 0, 0}, NumberCase{"-", 0, 0}, NumberCase{"12abc", 12, 12},
                      NumberCase{"2147483647", 2147483647, 65535},
                      NumberCase{"-2147483648", -2147483647 - 1, 0}, NumberCase{"2147483648", 0, 0},
                      NumberCase{"99999999999999999999", 0, 0}));

TEST(RadioRule, FirstCheckedInTableOrderWinsAndNoneGives99) {
  std::set<ControlId> checked;
  // Captures the set by reference, so each new assignment to checked below changes what the same
  // lambda answers.
  const auto isChecked = [&](ControlId id) { return checked.count(id) != 0; };
  EXPECT_EQ(RadioCode(kInputDepths, isChecked, InputDepth::kNone), InputDepth::kNone);

  // 12 bits is tested before 16 and 10 bits, whatever the dialog's layout.
  checked = {control::kIn10Bits, control::kIn16Bits, control::kIn12Bits};
  EXPECT_EQ(RadioCode(kInputDepths, isChecked, InputDepth::kNone), InputDepth::k12);
  checked = {control::kIn10Bits};
  EXPECT_EQ(RadioCode(kInputDepths, isChecked, InputDepth::kNone), InputDepth::k10);
  checked = {control::kCfa4, control::kCfa3};
  EXPECT_EQ(RadioCode(kCfaOrders, isChecked, CfaPattern::kNone), CfaPattern::kGbrg);
}

TEST(ReadSettings, ReadsEveryFieldFromItsControl) {
  testing::FakeSource source;
  source.SetControlText(control::kWidth, "65536");
  source.SetControlText(control::kHeight, "7");
  source.SetControlText(control::kGainR, "-1");
  // An empty text reads as 0; it does not fall back to the start-up gain of 256.
  source.SetControlText(control::kGainG, "");
  source.SetControlText(control::kGainB, "300");
  source.SetControlText(control::kObOffset, "-64");
  source.CheckRadio(control::kCfa2);
  source.CheckRadio(control::kIn10Bits);
  source.Check(control::kRawPack);
  SetCurrentPath(source, "dir/a.raw");

  const RawSettings s = ReadSettings(source);
  // 65536 wraps to 0 without an error, as the gain of -1 wraps to 65535.
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 7);
  EXPECT_EQ(s.gainR, 65535);
  EXPECT_EQ(s.gainG, 0);
  EXPECT_EQ(s.gainB, 300);
  EXPECT_EQ(s.obOffset, 65472);
  EXPECT_EQ(s.cfa, CfaPattern::kGrbg);
  EXPECT_EQ(s.inputDepth, InputDepth::k10);
  EXPECT_EQ(s.packed, 1);
  EXPECT_EQ(s.path, "dir/a.raw");
}

TEST(ReadSettings, StartUpValues) {
  testing::FakeSource source;
  const RawSettings s = ReadSettings(source);
  EXPECT_EQ(s.width, 2528);
  EXPECT_EQ(s.height, 1896);
  EXPECT_EQ(s.inputDepth, InputDepth::k16);
  EXPECT_EQ(s.cfa, CfaPattern::kRggb);
  EXPECT_EQ(s.packed, 0);
  EXPECT_EQ(s.gainR, 256);
  EXPECT_EQ(s.obOffset, 0);
  // The output depth is not part of RawSettings and has its own reader.
  EXPECT_EQ(ReadOutputDepth(source), 16u);
}

TEST(ReadOutputDepth, LastCheckedInTestOrderWins) {
  testing::FakeSource source;
  source.Check(control::kOut16Bits, false);
  // With the start-up choice unchecked and nothing else checked, the answer is still 16.
  EXPECT_EQ(ReadOutputDepth(source), 16u);
  source.Check(control::kOut8Bits);
  EXPECT_EQ(ReadOutputDepth(source), 8u);
  // The 8-bit button was checked above and is not unchecked here, yet 12 is expected: a later
  // match replaces an earlier one, the reverse of RadioCode.
  source.Check(control::kOut12Bits);
  EXPECT_EQ(ReadOutputDepth(source), 12u);
}

}  // namespace
}  // namespace mirelva
