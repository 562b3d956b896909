// The viewer's image code on captures in patterns other than a Bayer order:
// the mosaic's tint of each letter, the readout's channel and tile place,
// the histograms' tables and the region's table by tile position, each
// against the processed plane the command line's pattern path makes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/pattern_plane.h"
#include "tests/view/capture_fixture.h"
#include "view/readout.h"
#include "view/region_report.h"
#include "view/render.h"

namespace mirelva {
namespace {

using testing::CaptureFixture;

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The fixture (gains, offset and curve of its own) in `cfa`.
struct InPattern : CaptureFixture {
  explicit InPattern(const char* cfa) {
    settings.cfa = CfaPattern::kTile;
    settings.tile = ParsePattern(cfa).value();
  }
};

Capture Open(const CaptureFixture& f) {
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  EXPECT_TRUE(capture.ok()) << capture.error().message;
  return std::move(capture.value());
}

// The photosites as the command line processes them in the pattern.
SamplePlane Processed(const CaptureFixture& f) {
  Result<SamplePlane> plane = ReadPatternPlane(f.settings, f.curve);
  EXPECT_TRUE(plane.ok()) << plane.error().message;
  return std::move(plane.value());
}

const char* const kPatterns[] = {"BGRG/GIGI/RGBG/GIGI", "RGB/IWG/BIR", "quad-grbg", "mono"};

TEST(PatternView, MosaicTintsEachPhotositeByItsLetter) {
  // The display value d of each letter's photosite, as the mosaic paints it.
  const std::map<char, std::uint32_t (*)(std::uint32_t)> tint = {
      {'R', [](std::uint32_t d) { return Rgb(d, 0, 0); }},
      {'G', [](std::uint32_t d) { return Rgb(0, d, 0); }},
      {'B', [](std::uint32_t d) { return Rgb(0, 0, d); }},
      {'I', [](std::uint32_t d) { return Rgb(d, 0, d); }},
      {'W', [](std::uint32_t d) { return Rgb(d, d, d); }},
  };
  for (const char* cfa : kPatterns) {
    const InPattern f(cfa);
    Capture capture = Open(f);
    ASSERT_FALSE(capture.isBayer()) << cfa;
    const SamplePlane plane = Processed(f);
    DisplayOptions display;
    display.view = ViewKind::kMosaic;
    display.grid = false;
    Frame frame;
    Renderer renderer;
    ASSERT_TRUE(
        renderer
            .Render(capture, display, {capture.imageWidth(), capture.imageHeight(), 1, 0, 0}, frame)
            .ok());
    const Pattern& pattern = capture.pattern();
    for (std::size_t y = 0; y < capture.imageHeight(); ++y)
      for (std::size_t x = 0; x < f.settings.width; ++x)
        ASSERT_EQ(frame.At(x, y), tint.at(pattern.Over(x, y))(plane.View()(y, x) >> 8))
            << cfa << " at " << x << "," << y;
  }
}

TEST(PatternView, CellViewsNeedABayerOrder) {
  const InPattern f("BGRG/GIGI/RGBG/GIGI");
  Capture capture = Open(f);
  Frame frame;
  Renderer renderer;
  for (ViewKind kind : {ViewKind::kColour, ViewKind::kDemosaiced, ViewKind::kChannelR}) {
    DisplayOptions display;
    display.view = kind;
    const Status rendered = renderer.Render(capture, display, {40, 6, 1, 0, 0}, frame);
    ASSERT_FALSE(rendered.ok());
    EXPECT_EQ(rendered.error().message,
              "the BGRG/GIGI/RGBG/GIGI pattern is shown as the raw mosaic: this view needs a 2x2 "
              "Bayer order");
  }
  EXPECT_FALSE(capture.Cells().ok());
}

TEST(PatternView, ReadoutNamesTheChannelAndItsPlaceInTheTile) {
  struct Case {
    const char* cfa;
    std::size_t x, y;
    const char* name;
    unsigned row, column, side;
  };
  const Case cases[] = {{"BGRG/GIGI/RGBG/GIGI", 5, 3, "I", 3, 1, 4},
                        {"BGRG/GIGI/RGBG/GIGI", 6, 2, "B", 2, 2, 4},
                        {"quad-rggb", 9, 2, "Gb", 2, 1, 4},
                        {"quad-rggb", 2, 5, "Gr", 1, 2, 4},
                        {"mono", 17, 4, "W", 0, 0, 1}};
  for (const Case& c : cases) {
    const InPattern f(c.cfa);
    Capture capture = Open(f);
    const SamplePlane plane = Processed(f);
    const std::optional<Readout> r = ReadoutAt(capture, c.x + 0.5, c.y + 0.9);
    ASSERT_TRUE(r) << c.cfa;
    EXPECT_FALSE(r->bayer);
    EXPECT_EQ(r->name, c.name) << c.cfa << " " << c.x << "," << c.y;
    EXPECT_EQ(r->tileRow, c.row) << c.cfa;
    EXPECT_EQ(r->tileColumn, c.column) << c.cfa;
    EXPECT_EQ(r->tileWidth, c.side);
    EXPECT_EQ(r->stored, f.Stored(c.x, c.y));
    EXPECT_EQ(r->processed, plane.View()(c.y, c.x)) << c.cfa;
  }
  const InPattern f("BGRG/GIGI/RGBG/GIGI");
  const std::optional<Readout> r = ReadoutAt(Open(f), 5, 3);
  const std::string stored = std::to_string(f.Stored(5, 3));
  EXPECT_EQ(FormatReadout(*r), "x 5  y 3  I at 3,1 of 4x4  sample " + stored + " (12 bits)  " +
                                   std::to_string(f.Stored(5, 3) << 4) + " (16 bits)  processed " +
                                   std::to_string(r->processed));
}

TEST(PatternView, HistogramTablesHoldEachChannelProcessed) {
  struct Case {
    const char* cfa;
    std::array<std::string, 4> names;
  };
  const Case cases[] = {{"BGRG/GIGI/RGBG/GIGI", {"R", "G", "I", "B"}},
                        {"quad-grbg", {"R", "Gr", "Gb", "B"}},
                        {"mono", {"", "", "W", ""}}};
  for (const Case& c : cases) {
    const InPattern f(c.cfa);
    Capture capture = Open(f);
    EXPECT_EQ(capture.HistogramNames(), c.names) << c.cfa;
    const SamplePlane plane = Processed(f);
    // Every stored photosite counts once, at its processed value, in the
    // table of its channel's name.
    ValueCounts expected;
    for (std::size_t y = 0; y < capture.imageHeight(); ++y)
      for (std::size_t x = 0; x < f.settings.width; ++x) {
        const std::string& name = capture.ChannelOf(x, y).name;
        const auto t = std::find(c.names.begin(), c.names.end(), name) - c.names.begin();
        ASSERT_LT(t, 4) << c.cfa << " " << name;
        ++expected[static_cast<unsigned>(t)][plane.View()(y, x)];
      }
    EXPECT_TRUE(capture.ChannelCounts().counts == expected.counts) << c.cfa;
  }
}

TEST(PatternView, RegionTableByTilePosition) {
  const InPattern f("BGRG/GIGI/RGBG/GIGI");
  Capture capture = Open(f);
  const SamplePlane plane = Processed(f);
  // A region off the tile's corners, and one that runs past the stored
  // columns and the image's last row.
  for (const Region region : {Region{3, 1, 17, 5}, Region{30, 2, 100, 100}}) {
    Result<PatternStatistics> stats = MeasureRegionPattern(capture, region);
    ASSERT_TRUE(stats.ok()) << stats.error().message;
    const std::size_t right = std::min<std::size_t>(region.x + region.width, 40);
    const std::size_t bottom = std::min<std::size_t>(region.y + region.height, 6);
    EXPECT_EQ(stats.value().region.width, right - region.x);
    EXPECT_EQ(stats.value().region.height, bottom - region.y);
    ASSERT_EQ(stats.value().positions.size(), 16u);
    for (std::size_t p = 0; p < 16; ++p) {
      std::uint64_t count = 0;
      double sum = 0;
      std::int64_t low = 1 << 20, high = -1;
      for (std::size_t y = region.y; y < bottom; ++y)
        for (std::size_t x = region.x; x < right; ++x) {
          if ((y % 4) * 4 + x % 4 != p) continue;
          const std::int64_t dn = plane.View()(y, x) >> 4;
          ++count;
          sum += static_cast<double>(dn);
          low = std::min(low, dn);
          high = std::max(high, dn);
        }
      const GroupStatistics& got = stats.value().positions[p];
      EXPECT_EQ(got.name, std::to_string(p / 4) + "," + std::to_string(p % 4) + " " +
                              std::string(1, "BGRGGIGIRGBGGIGI"[p]));
      EXPECT_EQ(got.count, count) << p;
      if (count == 0) continue;
      EXPECT_NEAR(got.mean, sum / static_cast<double>(count), 1e-9) << p;
      EXPECT_EQ(got.min, low) << p;
      EXPECT_EQ(got.max, high) << p;
    }
  }
  Result<RegionReport> report = ReportRegion(capture, {0, 0, 8, 4}, "in.raw");
  ASSERT_TRUE(report.ok());
  EXPECT_NE(report.value().text.find("(DN at 12 bits, BGRG/GIGI/RGBG/GIGI)\nchannel"),
            std::string::npos)
      << report.value().text;
  EXPECT_NE(report.value().text.find("\nposition  count"), std::string::npos)
      << report.value().text;
  EXPECT_FALSE(ReportRegion(capture, {50, 0, 4, 4}, "in.raw").ok());
}

}  // namespace
}  // namespace mirelva
