/*
 * Checks how a table of 65536 16-bit entries is reset to the identity and how a curve file of
 * one-byte points is expanded into it. Each parameterised case pairs file bytes with a function
 * giving the wanted entry for an input; the test writes the bytes to a temporary directory, loads
 * them and compares the whole table. Point k stands at input 256 * k with value 256 * byte,
 * straight lines join neighbours, and the last segment stays flat. A failed load must leave the
 * table as it was.
 */
#include "core/gamma_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(ResetCurve, IsTheExactIdentity) {
  GammaTable table;
  // Spoils one entry and the flag first, so a reset that skips either is caught; the 3 has to turn
  // back into 65535.
  table.entries[65535] = 3;
  table.curveLoaded = 1;
  ResetCurve(table);
  EXPECT_EQ(table.curveLoaded, 0);
  EXPECT_TRUE(IsIdentity(table));
  EXPECT_EQ(table.entries[65535], 65535);
}

struct CurveCase {
  const char* name;
  std::vector<std::uint8_t> file;
  std::function<std::uint16_t(std::uint32_t)> expected;
};

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadCurveExamples : public ::testing::TestWithParam<CurveCase> {};

TEST_P(LoadCurveExamples, ExpandsPointsIntoStraightSegments) {
  TempDir dir;
  WriteFile(dir / "c.amp", GetParam().file);
  GammaTable table;
  const std::string path = (dir / "c.amp").string();
  std::string warning;
  ASSERT_TRUE(LoadCurve(table, path, &warning).ok());
  EXPECT_EQ(table.curveLoaded, 1);
  // ASSERT stops at the first wrong entry, which spares a log of up to 65536 failures.
  for (std::uint32_t v = 0; v < 65536; ++v)
    ASSERT_EQ(table.entries[v], GetParam().expected(v)) << "input " << v;
  // A short file is used all the same, but says so.
  const std::size_t points = GetParam().file.size();
  EXPECT_EQ(warning, points >= 256 ? ""
                                   : "curve " + path + " has " + std::to_string(points) +
                                         " of 256 points; the rest read as 0");
}

std::vector<std::uint8_t> Points(std::function<std::uint8_t(int)> point, int count = 256) {
  std::vector<std::uint8_t> p(count);
  for (int k = 0; k < count; ++k)
    p[k] = point(k);
  return p;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadCurveExamples,
                         ::testing::Values(
                             // Not an exact identity: the last segment is flat at 65280.
                             CurveCase{"Rising", Points([](int k) { return k; }),
                                       [](std::uint32_t v) { return v <= 65279 ? v : 65280; }},
                             CurveCase{"Falling", Points([](int k) { return 255 - k; }),
                                       [](std::uint32_t v) { return v <= 65280 ? 65280 - v : 0; }},
                             CurveCase{"Constant", Points([](int) { return 77; }),
                                       [](std::uint32_t) { return 77 * 256; }},
                             CurveCase{"Steep", Points([](int k) { return k == 0 ? 0 : 255; }),
                                       [](std::uint32_t v) { return v < 256 ? v * 255 : 65280; }},
                             // Points past the file's end are 0: the hundredth segment falls to 0.
                             CurveCase{"HundredBytes", Points([](int k) { return 100 + k; }, 100),
                                       [](std::uint32_t v) -> std::uint32_t {
                                         const std::uint32_t k = v / 256, f = v % 256;
                                         if (k < 99) return 256 * (100 + k) + f;
                                         // Point 99 is 199 and point 100 is missing, so the line
                                         // drops from 256 * 199 = 50944 to 0 in 256 steps of 199;
                                         // f = 1 gives 50745.
                                         if (k == 99) return 256 * 199 - 199 * f;
                                         return 0;
                                       }},
                             CurveCase{"Empty", {}, [](std::uint32_t) { return 0; }},
                             // Bytes after the 256th are ignored.
                             CurveCase{"Longer",
                                       [] {
                                         auto p = Points([](int) { return 1; });
                                         // Were the 257th byte taken as the end of the last
                                         // segment, entries above 65280 would climb from 256
                                         // towards 2304 instead of staying at 256.
                                         p.resize(300, 9);
                                         return p;
                                       }(),
                                       [](std::uint32_t) { return 256; }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadCurve, AFileThatCannotBeReadChangesNothing) {
  TempDir dir;
  // Every entry becomes 3 * 256 = 768, a state that neither an identity reset nor a cleared table
  // could be mistaken for.
  WriteFile(dir / "c.amp", Points([](int) { return 3; }));
  GammaTable table;
  ASSERT_TRUE(LoadCurve(table, (dir / "c.amp").string()).ok());
  const GammaTable before = table;

  // The second path is the directory itself: it exists, yet cannot be read as a curve.
  for (const std::string& path : {(dir / "missing.amp").string(), dir.path().string()}) {
    Status loaded = LoadCurve(table, path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().message.find(path), std::string::npos) << loaded.error().message;
    EXPECT_EQ(table.entries, before.entries);
    EXPECT_EQ(table.curveLoaded, 1);
  }
}

}  // namespace
}  // namespace mirelva
