#include "core/display_name.h"

#include <gtest/gtest.h>

namespace mirelva {
namespace {

struct NameCase {
  const char* label;
  std::string name;
  std::string shown;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class DisplayNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayNames, ShowOnOneLineWithoutControls) {
  EXPECT_EQ(DisplayName(GetParam().name), GetParam().shown);
  // What is shown holds nothing to escape any more.
  EXPECT_EQ(DisplayName(GetParam().shown), GetParam().shown);
}

// The terminal-facing cases (newline, tab, escape, DEL, plain UTF-8, a
// Latin-1 byte) are run through the tool itself in the command-line tests;
// these are the UTF-8 edges that decide what counts as a character.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DisplayNames,
    ::testing::Values(NameCase{"Backslash", "a\\nb.raw", "a\\nb.raw"},
                      NameCase{"FourByte", "\xF0\x9F\x93\xB7.raw", "\xF0\x9F\x93\xB7.raw"},
                      NameCase{"NoBreakSpace",
                               "a\xC2\xA0"
                               "b",
                               "a\xC2\xA0"
                               "b"},
                      NameCase{"C1Csi",
                               "a\xC2\x9B"
                               "31m",
                               "a\\xC2\\x9B31m"},
                      NameCase{"Overlong", "\xC0\xAF", "\\xC0\\xAF"},
                      NameCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      NameCase{"PastUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                      NameCase{"CutShort", "\xE2\x82", "\\xE2\\x82"},
                      NameCase{"CutByNewline", "\xE2\n\x82\xAC", "\\xE2\\n\\x82\\xAC"},
                      NameCase{"NulInside", std::string("a\0b", 3), "a\\x00b"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace mirelva
