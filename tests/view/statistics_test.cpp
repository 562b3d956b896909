/*
 * Checks region statistics and histograms by recomputing their figures the slow way and comparing.
 * An opened capture yields value counts for a region or the whole image, MakeHistograms bins those
 * counts, and MeasureRegion gives the per-channel figures that FormatStatisticsText prints. The
 * expected processed values come from the batch's cells, while the expected clipped counts come
 * from the stored samples, so clipping is checked apart from gains, offset and curve. Smaller
 * tests pin down region parsing, refused regions, log bin edges and the exact text.
 */
#include "view/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "output/channels.h"
#include "tests/view/capture_fixture.h"
#include "view/capture.h"

namespace mirelva {
namespace {

using testing::CaptureFixture;
using testing::EncodeRaw;
using testing::TempDir;
using testing::WriteFile;

// The processed samples of each channel inside `region` (cut to the stored
// columns and the rows of whole cells), straight from the batch's cells.
std::array<std::vector<std::uint16_t>, 4> PlainSamples(const CaptureFixture& f,
                                                       const Region& region) {
  const CellImage cells = f.BatchCells();
  const CfaOrder& order = *FindCfaOrder(f.settings.cfa);
  std::array<std::vector<std::uint16_t>, 4> samples;
  // Halving and doubling the height drops an odd last row, which belongs to no whole cell: the
  // fixture's 7 rows count as 6.
  for (std::size_t y = region.y;
       y < std::min<std::size_t>(region.y + region.height, f.settings.height / 2 * 2); ++y)
    for (std::size_t x = region.x;
         x < std::min<std::size_t>(region.x + region.width, f.settings.width); ++x) {
      // Parity comes from the position in the image, not in the region, so a region with an odd
      // corner still finds the right channel. At (3, 1) the index is 1 * 2 + 1 = 3, the bottom
      // right of the cell.
      const Channel c = order.at[(y & 1) * 2 + (x & 1)];
      samples[c].push_back(Sample(cells.View()(y / 2, x / 2), c));
    }
  return samples;
}

// The stored samples of each channel inside `region`, cut as above, that
// sit at the top of the 12-bit range.
std::array<std::size_t, 4> RawAtTop(const CaptureFixture& f, const Region& region) {
  const CfaOrder& order = *FindCfaOrder(f.settings.cfa);
  // The braces zero the counts; a channel with no sample at the top is not touched by the loop and
  // must still read 0.
  std::array<std::size_t, 4> atTop{};
  for (std::size_t y = region.y;
       y < std::min<std::size_t>(region.y + region.height, f.settings.height / 2 * 2); ++y)
    for (std::size_t x = region.x;
         x < std::min<std::size_t>(region.x + region.width, f.settings.width); ++x)
      if (f.Stored(x, y) == 4095) ++atTop[order.at[(y & 1) * 2 + (x & 1)]];
  return atTop;
}

// A region as asked for and the part of it that should be measured. In a 40x6 image, {35, 3, 100,
// 100} keeps 40 - 35 = 5 columns and 6 - 3 = 3 rows.
struct RegionCase {
  const char* name;
  Region region;
  Region used;
};

// Whole image, odd corners, and a region reaching past the stored columns
// and the last cell row; with the fixture's settings and with gains that
// saturate.
TEST(Statistics, MatchAPlainComputationOverTheBatchCells) {
  CaptureFixture f;
  const RegionCase cases[] = {
      {"whole", {0, 0, 40, 6}, {0, 0, 40, 6}},
      {"odd corner", {3, 1, 9, 4}, {3, 1, 9, 4}},
      {"cut", {35, 3, 100, 100}, {35, 3, 5, 3}},
  };
  // The fixture's settings; gains that saturate; and no processing at all,
  // where the largest 12-bit samples sit exactly on the clip level.
  for (const std::uint16_t gainR : {300, 4000, 256}) {
    f.settings.gainR = gainR;
    // These changes are not undone, so 256 has to stay the last gain in the list; an earlier place
    // would strip the offset and curve from the cases after it.
    if (gainR == 256) {
      f.settings.gainB = 256;
      f.settings.obOffset = 0;
      ResetCurve(f.curve);
    }
    Result<Capture> capture = Capture::Open(f.settings, f.curve);
    ASSERT_TRUE(capture.ok());
    for (const RegionCase& c : cases) {
      Region used;
      Result<ValueCounts> counts = capture.value().RegionCounts(c.region, &used);
      ASSERT_TRUE(counts.ok()) << c.name;
      EXPECT_EQ(used.x, c.used.x);
      EXPECT_EQ(used.width, c.used.width) << c.name;
      EXPECT_EQ(used.height, c.used.height) << c.name;
      // MeasureRegion is given the uncut region as well, so it has to arrive at the same cut as
      // RegionCounts.
      Result<RegionStatistics> measured = MeasureRegion(capture.value(), c.region);
      ASSERT_TRUE(measured.ok());
      const RegionStatistics& stats = measured.value();
      EXPECT_EQ(stats.region.width, used.width);
      EXPECT_EQ(stats.bits, 12u);
      const auto histograms = MakeHistograms(counts.value(), 12);
      const auto samples = PlainSamples(f, c.region);
      for (unsigned ch = 0; ch < 4; ++ch) {
        const auto& v = samples[ch];
        const ChannelStatistics& s = stats.channels[ch];
        // Guards the divisions by v.size() and the dereferenced min_element and max_element below.
        // Even the smallest region, 5 x 3 after the cut, has samples in each channel: 2, 3, 4 and
        // 6 of them.
        ASSERT_FALSE(v.empty());
        double sum = 0;
        for (auto x : v)
          sum += x;
        const double mean = sum / v.size();
        // The deviation is that of the whole population: the squares are divided by the number of
        // samples, not by one less.
        double squares = 0;
        for (auto x : v)
          squares += (x - mean) * (x - mean);
        // Counted from stored samples, so the expected figure is the same for all three gains; red
        // saturated by a gain of 4000 must not add to it.
        const auto clipped = RawAtTop(f, c.region)[ch];
        const std::string what = std::string(c.name) + " gain " + std::to_string(gainR) +
                                 " channel " + std::to_string(ch);
        EXPECT_EQ(s.count, v.size()) << what;
        EXPECT_NEAR(s.mean, mean, 1e-9 * mean) << what;
        EXPECT_NEAR(s.deviation, std::sqrt(squares / v.size()), 1e-6) << what;
        EXPECT_EQ(s.min, *std::min_element(v.begin(), v.end())) << what;
        EXPECT_EQ(s.max, *std::max_element(v.begin(), v.end())) << what;
        EXPECT_DOUBLE_EQ(s.clippedPercent, 100.0 * clipped / v.size()) << what;

        const ChannelHistogram& h = histograms[ch];
        // Linear bins are 256 values wide. Log bin 0 holds only zeros, and each doubling of the
        // value after that is split into 16 equal bins. For 300 the linear bin is 1; the log bin
        // is 1 + 16 * 8 + 2 = 131, as 300 / 256 - 1 is 0.17, and 16 times that is cut to 2.
        std::array<std::uint64_t, kLinearBins> linear{};
        std::array<std::uint64_t, kLogBins> log{};
        for (auto x : v) {
          ++linear[x >> 8];
          ++log[x == 0 ? 0
                       : 1 + 16 * static_cast<int>(std::floor(std::log2(x))) +
                             static_cast<int>(16 * (x / std::exp2(std::floor(std::log2(x))) - 1))];
        }
        EXPECT_EQ(h.linear, linear) << what;
        EXPECT_EQ(h.log, log) << what;
        EXPECT_EQ(h.count, v.size()) << what;
        EXPECT_EQ(h.zeros, static_cast<std::uint64_t>(std::count(v.begin(), v.end(), 0))) << what;
        EXPECT_EQ(h.clipped, static_cast<std::uint64_t>(clipped)) << what;
      }
      // The ratio is optional, so it must be present before it is dereferenced in the next check.
      ASSERT_TRUE(stats.greenRatio.has_value());
      EXPECT_DOUBLE_EQ(*stats.greenRatio, stats.channels[kGr].mean / stats.channels[kGb].mean);
    }
    // The whole image's counts are those of its whole region.
    EXPECT_EQ(capture.value().ChannelCounts().counts,
              capture.value().RegionCounts(capture.value().WholeImage()).value().counts);
  }
}

// Guards the comparison test against passing on data without edge cases. Offset 0, gains of 256
// and a reset curve match that test's last pass, so zeros and clipped samples are known to occur
// there.
TEST(Statistics, FixtureHasZerosAndClippedSamplesInEveryChannel) {
  // Without them the counts above would prove little.
  CaptureFixture f;
  ResetCurve(f.curve);
  f.settings.obOffset = 0;
  f.settings.gainR = f.settings.gainG = f.settings.gainB = 256;
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  ASSERT_TRUE(capture.ok());
  const auto histograms = MakeHistograms(capture.value().ChannelCounts(), 12);
  for (const ChannelHistogram& h : histograms) {
    EXPECT_GT(h.zeros, 0u);
    EXPECT_GT(h.clipped, 0u);
  }
}

// Clipping is read off the raw samples, before offset and gains: the green
// patch at 4095 stays clipped when a negative offset and a gain below 1 carry
// it below the top of the processed range, and red at 4000 does not become
// clipped when a gain above 1 saturates it. A white level moves the line.
TEST(Statistics, ClippedCountsRawSamplesAtTheTopBeforeOffsetAndGains) {
  TempDir dir;
  RawSettings settings;
  settings.path = (dir / "patch.raw").string();
  WriteFile(settings.path, EncodeRaw(testing::GreenPatchSamples(), 40, 32, 12, false));
  settings.width = 40;
  settings.height = 32;
  settings.layout.depth = 12;
  settings.cfa = CfaPattern::kGrbg;
  settings.gainR = 300;
  settings.gainG = 200;
  settings.gainB = 180;
  settings.obOffset = -64;
  GammaTable curve;
  ResetCurve(curve);
  Result<Capture> opened = Capture::Open(settings, curve);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  Capture& capture = opened.value();

  // One white level with the clipped counts and column heading it should give. White 0 means none
  // is set, and the line falls back to the largest 12-bit value, 4095. Each channel has 40 * 32 /
  // 4 = 320 samples.
  struct Case {
    const char* name;
    std::uint32_t white;
    std::array<std::uint64_t, 4> clipped;  // R, Gr, Gb, B, of 320 each
    const char* label;
  };
  // Lowering the line to 4000 takes in all of red and leaves both greens unchanged, so no green
  // sample lies between 4000 and 4094.
  const Case cases[] = {
      {"depth's largest", 0, {0, 160, 155, 0}, "clipped% (raw at 4095)\n"},
      {"white 4000", 4000, {320, 160, 155, 0}, "clipped% (raw >= 4000)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The level has to be set before the counts are taken: MakeHistograms receives only the counts
    // and the depth, yet its clipLevel must follow the white level.
    capture.SetWhiteLevel(c.white);
    const auto histograms = MakeHistograms(capture.ChannelCounts(), 12);
    Result<RegionStatistics> whole = MeasureRegion(capture, capture.WholeImage());
    ASSERT_TRUE(whole.ok());
    for (unsigned ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(histograms[ch].clipped, c.clipped[ch]) << kChannelNames[ch];
      EXPECT_DOUBLE_EQ(whole.value().channels[ch].clippedPercent, 100.0 * c.clipped[ch] / 320)
          << kChannelNames[ch];
    }
    EXPECT_EQ(histograms[kGr].clipLevel, c.white ? c.white : 4095);
    const std::string text = FormatStatisticsText("patch.raw", whole.value());
    EXPECT_NE(text.find(c.label), std::string::npos) << text;
  }
  // Rows 14 to 17 of the first four columns: the patch ends in row 15.
  capture.SetWhiteLevel(0);
  // Each green has four samples here, two per row. Gr sits on rows 14 and 16 and Gb on rows 15 and
  // 17, so one row of each lies in the patch: 2 of 4 is 50%.
  Result<RegionStatistics> edge = MeasureRegion(capture, {0, 14, 4, 4});
  ASSERT_TRUE(edge.ok());
  EXPECT_DOUBLE_EQ(edge.value().channels[kGr].clippedPercent, 50);
  EXPECT_DOUBLE_EQ(edge.value().channels[kGb].clippedPercent, 50);
}

// A region that starts inside is cut to fit, but one with nothing left is an error. The three
// cases start just past the last column, start on row 6, which is stored but completes no cell,
// and have zero width.
TEST(Statistics, ARegionOutsideTheImageIsRefused) {
  CaptureFixture f;
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  ASSERT_TRUE(capture.ok());
  for (const Region r : {Region{40, 0, 5, 5}, Region{0, 6, 5, 5}, Region{3, 3, 0, 2}}) {
    Result<ValueCounts> counts = capture.value().RegionCounts(r);
    ASSERT_FALSE(counts.ok());
    EXPECT_NE(counts.error().message.find("40x6 image"), std::string::npos)
        << counts.error().message;
  }
}

// The parser takes exactly four numbers, with no sign, space or trailing comma, and a size of zero
// is refused. The error must quote the text that was given.
TEST(Statistics, RegionText) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"3,4,100,50", true},   {"0,0,1,1", true},      {"3,4,100", false},     {"3,4,0,50", false},
      {"3,4,100,50,", false}, {"-3,4,100,50", false}, {"3, 4,100,50", false}, {"", false}};
  for (const auto& c : cases) {
    Result<Region> region = ParseRegion(c.text);
    EXPECT_EQ(region.ok(), c.ok) << c.text;
    if (!region.ok()) {
      EXPECT_NE(region.error().message.find(c.text), std::string::npos);
    }
  }
  const Region r = ParseRegion("3,4,100,50").value();
  EXPECT_EQ(r.x, 3u);
  EXPECT_EQ(r.y, 4u);
  EXPECT_EQ(r.width, 100u);
  EXPECT_EQ(r.height, 50u);
}

TEST(Statistics, LogBinsStartWhereTheirValuesBegin) {
  // Zero has a bin of its own, so the loop starts at 1. The counter is 32 bits wide because a
  // 16-bit one would wrap after 65535 and never end the loop.
  for (std::uint32_t v = 1; v < 65536; ++v) {
    const std::size_t bin = LogBin(static_cast<std::uint16_t>(v));
    ASSERT_LE(LogBinStart(bin), v);
    // The last bin has no successor to compare with. For small values some bins hold no whole
    // number: 2 falls in bin 17 and 3 in bin 25, yet bin 18 must still start above 2.
    ASSERT_TRUE(bin + 1 == kLogBins || LogBinStart(bin + 1) > v) << v;
  }
}

// Fixes the output character by character: three decimals for mean and deviation, four for the
// clipped percentage, six for the ratio. The figures are filled in by hand and no clip level is
// set, so the last heading is a bare "clipped%" without the raw level that measured statistics
// show.
TEST(Statistics, Text) {
  RegionStatistics stats;
  stats.region = {2, 4, 10, 8};
  stats.bits = 12;
  stats.channels = {{{20, 100.5, 2.25, 90, 110, 5},
                     {20, 200, 0, 200, 200, 0},
                     {20, 160, 1, 150, 170, 0},
                     {20, 0, 0, 0, 0, 0}}};
  stats.greenRatio = 1.25;
  EXPECT_EQ(FormatStatisticsText("a.raw", stats),
            "a.raw  region 2,4,10,8  (16-bit values)\n"
            "channel  count  mean  stddev  min  max  clipped%\n"
            "R  20  100.500  2.250  90  110  5.0000\n"
            "Gr  20  200.000  0.000  200  200  0.0000\n"
            "Gb  20  160.000  1.000  150  170  0.0000\n"
            "B  20  0.000  0.000  0  0  0.0000\n"
            "Gr/Gb mean ratio  1.250000\n");
}

}  // namespace
}  // namespace mirelva
