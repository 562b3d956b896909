#include "va/va_report.h"

#include <gtest/gtest.h>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::FakeList;
using testing::FakeSettings;
using testing::TempDir;

std::string Text(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// An 8-bit 64 x 64 capture whose greens rise by one level per photosite
// column: on the cell grid, greens two cells apart differ by 4 * 256.
void WriteRamp(const std::filesystem::path& path) {
  std::vector<std::uint16_t> samples(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      samples[y * 64 + x] = static_cast<std::uint16_t>(x);
  testing::WriteFile(path, testing::EncodeRaw(samples, 64, 64, 8, false));
}

TEST(VaReport, OneLinePerDecodedRowInListOrder) {
  TempDir dir;
  WriteRamp(dir / "ramp.raw");
  FakeSettings source;
  source.SetGeometry(64, 64, InputDepth::k8, false, CfaPattern::kRggb);
  const std::string ramp = (dir / "ramp.raw").string();
  const std::string missing = (dir / "missing.raw").string();
  FakeList list({ramp, missing, ramp});

  Result<VaReport> report = VaReport::Create((dir / "va.out").string());
  ASSERT_TRUE(report.ok());
  VaWindows windows;
  windows.selected[0][0] = 1;
  const std::vector<RowOutcome> outcomes =
      RunBatch(list, source, GammaTable(), report.value().Step(windows));
  ASSERT_TRUE(report.value().Close().ok());

  // Cells 32 x 32, windows of 4: inner cells 1..2 in both directions, four
  // cells with hGr = hGb = 4.
  EXPECT_EQ(Text(dir / "va.out"), ramp + " 32\n" + ramp + " 32\n");
  EXPECT_EQ(outcomes[1].state, RowState::kFailed);
}

TEST(VaReport, AnEmptyListLeavesAnEmptyReportAndAnUncreatableOneFails) {
  TempDir dir;
  testing::WriteFile(dir / "va.out", {'o', 'l', 'd'});
  Result<VaReport> report = VaReport::Create((dir / "va.out").string());
  ASSERT_TRUE(report.ok());
  FakeSettings source;
  RunBatch(FakeList(), source, GammaTable(), report.value().Step(VaWindows()));
  ASSERT_TRUE(report.value().Close().ok());
  EXPECT_EQ(Text(dir / "va.out"), "");

  Result<VaReport> nowhere = VaReport::Create((dir / "no" / "va.out").string());
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace mirelva
