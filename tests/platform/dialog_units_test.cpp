/*
 * Checks the conversion from dialog units to pixels and what feeds it: a font's base units and the
 * choice of its face. A horizontal unit is a quarter of the base width and a vertical one an
 * eighth of the base height. Results that depend on the machine's fonts are computed from
 * measurements, or the case is skipped.
 */
#include "platform/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <ostream>

#include "platform/fonts.h"

namespace mirelva::platform {
namespace {

struct UnitCase {
  const char* name;
  int dlu;
  BaseUnits base;
  int pixelsX;
  int pixelsY;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogUnits : public ::testing::TestWithParam<UnitCase> {};

// One count is converted on both axes. Negative halves need care: adding a half and dividing as
// integers would turn -3.5 into -3, not -4.
TEST_P(DialogUnits, ScaleByBaseUnitsRoundingHalvesAway) {
  const UnitCase& c = GetParam();
  EXPECT_EQ(DluToPixelsX(c.dlu, c.base), c.pixelsX);
  EXPECT_EQ(DluToPixelsY(c.dlu, c.base), c.pixelsY);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogUnits,
                         ::testing::Values(UnitCase{"Zero", 0, {7, 14}, 0, 0},
                                           // 199 * 7 / 4 = 348.25; 199 * 14 / 8 = 348.25
                                           UnitCase{"DialogWidth", 199, {7, 14}, 348, 348},
                                           // 2 * 7 / 4 = 3.5 -> 4; 2 * 12 / 8 = 3 exactly
                                           UnitCase{"HalfRoundsUp", 2, {7, 12}, 4, 3},
                                           // 5 * 6 / 4 = 7.5 -> 8; 5 * 15 / 8 = 9.375 -> 9
                                           UnitCase{"MixedBases", 5, {6, 15}, 8, 9},
                                           // -2 * 7 / 4 = -3.5 -> -4
                                           UnitCase{"NegativeHalfRoundsAway", -2, {7, 12}, -4, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Vertically both results are exact: 8 * 12 / 8 = 12 and 4 * 12 / 8 = 6.
TEST(DialogUnits, RectConvertsPositionAndSizeSeparately) {
  // Right edge 3 + 3 = 6 dlu would be 10.5 -> 11 px; converted apart it is 5 + 5.
  EXPECT_EQ(DluToPixels(3, 8, 3, 4, {7, 12}), QRect(5, 12, 5, 6));
}

TEST(FontBaseUnits, AverageAlphabetWidthAndFontHeight) {
  const QFont font = DialogFont("Verdana", 9);
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const BaseUnits units = FontBaseUnits(font);
  // Adding 26, half of the 52 letters, rounds the average to the nearest pixel: a width of 390
  // averages 7.5 and gives 416 / 52 = 8.
  EXPECT_EQ(units.x, (alphabet + 26) / 52);
  EXPECT_EQ(units.y, metrics.height());
}

struct SubstituteCase {
  const char* requested;
  const char* standIn;
};

void PrintTo(const SubstituteCase& c, std::ostream* os) {
  *os << c.requested;
}

class FontSubstitutes : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(FontSubstitutes, MissingFacesFallToTheirStandIns) {
  const SubstituteCase& c = GetParam();
  const QString requested = QString::fromUtf8(c.requested);
  if (QFontDatabase::hasFamily(requested)) GTEST_SKIP() << c.requested << " is installed";
  if (!QFontDatabase::hasFamily(QString::fromUtf8(c.standIn)))
    GTEST_SKIP() << c.standIn << " is not installed";
  // QFontInfo names the face really in use, whereas QFont would repeat the one asked for. The
  // substitutes are installed in main() before the tests run.
  EXPECT_EQ(QFontInfo(DialogFont(c.requested, 9)).family(), QString::fromUtf8(c.standIn));
}

INSTANTIATE_TEST_SUITE_P(Faces, FontSubstitutes,
                         ::testing::Values(SubstituteCase{"Verdana", "DejaVu Sans"},
                                           SubstituteCase{"新細明體", "AR PL UMing TW"}));

}  // namespace
}  // namespace mirelva::platform
