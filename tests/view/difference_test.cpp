#include "view/difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace mirelva {
namespace {

std::uint32_t Red(std::uint32_t c) {
  return c >> 16 & 0xFF;
}
std::uint32_t Green(std::uint32_t c) {
  return c >> 8 & 0xFF;
}
std::uint32_t Blue(std::uint32_t c) {
  return c & 0xFF;
}
std::uint32_t Lightness(std::uint32_t c) {
  return Red(c) + Green(c) + Blue(c);
}
std::string Text(const Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

// Two frames of one steady scene as a sensor gives them: a gradient with
// an edge, the same in both, and independent noise on each, left-justified
// `bits`-bit samples in rows widened to `pitch`, the widening zero.
struct FramePair {
  std::size_t width, height, pitch;
  std::vector<std::uint16_t> a, b;

  FramePair(std::size_t w, std::size_t h, unsigned bits, double noise, unsigned seed)
      : width(w), height(h), pitch((w + 31) / 32 * 32), a(pitch * h), b(pitch * h) {
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0, noise);
    const double top = (1 << bits) - 1;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const double scene = 0.1 * top + 0.6 * top * x / w + (y > h / 2 ? 0.2 * top : 0);
        const auto sample = [&] {
          const double v = std::clamp(std::round(scene + spread(random)), 0.0, top);
          return static_cast<std::uint16_t>(static_cast<unsigned>(v) << (16 - bits));
        };
        a[y * pitch + x] = sample();
        b[y * pitch + x] = sample();
      }
  }
  Array2DRef<const std::uint16_t> A() const { return {a.data(), pitch, height}; }
  Array2DRef<const std::uint16_t> B() const { return {b.data(), pitch, height}; }
};

TEST(DifferenceColours, DivergeFromANeutralZeroToBlueBelowAndRedAbove) {
  const std::uint32_t zero = DivergingColour(0);
  EXPECT_TRUE(Red(zero) == Green(zero) && Green(zero) == Blue(zero));
  std::uint32_t lastBelow = zero, lastAbove = zero;
  for (int i = 1; i <= 100; ++i) {
    const double t = i / 100.0;
    const std::uint32_t below = DivergingColour(-t), above = DivergingColour(t);
    EXPECT_GT(Blue(below), Red(below)) << t;
    EXPECT_GT(Red(above), Blue(above)) << t;
    // Stronger differences are darker on both sides, never lighter.
    EXPECT_LE(Lightness(below), Lightness(lastBelow)) << t;
    EXPECT_LE(Lightness(above), Lightness(lastAbove)) << t;
    lastBelow = below;
    lastAbove = above;
  }
  EXPECT_EQ(DivergingColour(-7), DivergingColour(-1));
  EXPECT_EQ(DivergingColour(7), DivergingColour(1));
}

TEST(DifferenceColours, AmplifiedDifferencesTakeTheMapsColours) {
  // At 16 times, one 16-bit unit is one step of the table; at 1 time,
  // sixteen units are. The map's ends are at the amplified full scale.
  struct Case {
    double amplification;
    std::int32_t unitsPerStep;
  };
  for (const Case c : {Case{16, 1}, Case{1, 16}}) {
    const DifferenceColours colours(c.amplification);
    for (std::int32_t step = -DifferenceColours::kHalf; step <= DifferenceColours::kHalf;
         step += 37)
      ASSERT_EQ(colours(step * c.unitsPerStep),
                DivergingColour(static_cast<double>(step) / DifferenceColours::kHalf))
          << c.amplification << " x, step " << step;
    EXPECT_EQ(colours(0), DivergingColour(0));
    EXPECT_EQ(colours(65535), DivergingColour(1));
    EXPECT_EQ(colours(-65535), DivergingColour(-1));
  }
  // Amplified 64 times, one DN of a 12-bit capture is a visible colour.
  const DifferenceColours strong(64);
  EXPECT_NE(strong(16), strong(0));
  EXPECT_NE(strong(-16), strong(0));
  EXPECT_EQ(strong(65536 / 64), DivergingColour(1));
}

// The colour of each screen pixel, photosite by photosite: the one under
// the pixel's centre, its difference coloured, the background elsewhere.
std::uint32_t PlainPixel(const FramePair& p, const DifferenceColours& colours,
                         const ViewGeometry& view, std::size_t sx, std::size_t sy) {
  const double x = std::floor(view.left + (sx + 0.5) / view.zoom);
  const double y = std::floor(view.top + (sy + 0.5) / view.zoom);
  if (x < 0 || y < 0 || x >= static_cast<double>(p.width) || y >= static_cast<double>(p.height))
    return kBackground;
  const std::size_t at = static_cast<std::size_t>(y) * p.pitch + static_cast<std::size_t>(x);
  return colours(std::int32_t{p.a[at]} - std::int32_t{p.b[at]});
}

TEST(RenderDifference, PaintsEachPhotositesDifferenceAtAnyZoomAndPan) {
  // 37 columns widened to 64: the widening is background, not a zero
  // difference.
  const FramePair pair(37, 29, 12, 20, 5);
  const DifferenceColours colours(32);
  const ViewGeometry views[] = {
      {45, 33, 1, 0, 0},        // whole, background right and below
      {50, 40, 3, -2.5, 4.25},  // magnified, panned off the top-left corner
      {20, 15, 0.5, 0, 0},      // reduced
      {64, 64, 9, 30, 20},      // deep in, past the right edge
  };
  for (const ViewGeometry& view : views) {
    Frame frame;
    ASSERT_TRUE(
        RenderDifference(pair.A(), pair.B(), pair.width, pair.height, colours, view, frame).ok());
    ASSERT_EQ(frame.width, view.width);
    ASSERT_EQ(frame.height, view.height);
    for (std::size_t sy = 0; sy < view.height; ++sy)
      for (std::size_t sx = 0; sx < view.width; ++sx)
        ASSERT_EQ(frame.At(sx, sy), PlainPixel(pair, colours, view, sx, sy))
            << "zoom " << view.zoom << " at " << sx << "," << sy;
  }
}

TEST(RenderDifference, RefusesPlanesOfAnotherSize) {
  const FramePair a(37, 29, 12, 20, 5), b(37, 31, 12, 20, 6);
  Frame frame;
  const Status rendered =
      RenderDifference(a.A(), b.B(), 37, 29, DifferenceColours(1), {10, 10, 1, 0, 0}, frame);
  ASSERT_FALSE(rendered.ok());
  EXPECT_NE(rendered.error().message.find("reference frame"), std::string::npos);
}

TEST(MeasureDifference, GivesEachChannelsDifferenceInDnAsAPlainSumDoes) {
  // 10 bits: a DN is 64 units; the odd corner and size put every channel
  // at another count.
  const FramePair pair(53, 41, 10, 6, 9);
  const CfaOrder& order = *FindCfaOrder(CfaPattern::kGbrg);
  const Region region{3, 5, 27, 19};
  Result<DifferenceStatistics> stats =
      MeasureDifference(pair.A(), pair.B(), pair.width, pair.height, order, region, 10);
  ASSERT_TRUE(stats.ok()) << stats.error().message;
  EXPECT_EQ(Text(stats.value().region), Text(region));
  for (std::size_t c = 0; c < 4; ++c) {
    std::vector<double> d;
    for (std::size_t y = region.y; y < region.y + region.height; ++y)
      for (std::size_t x = region.x; x < region.x + region.width; ++x)
        if (order.at[(y & 1) * 2 + (x & 1)] == c)
          d.push_back(
              (static_cast<double>(pair.a[y * pair.pitch + x]) - pair.b[y * pair.pitch + x]) / 64);
    double mean = 0, squares = 0;
    for (double v : d)
      mean += v / d.size();
    for (double v : d)
      squares += (v - mean) * (v - mean);
    const DifferenceChannel& s = stats.value().channels[c];
    EXPECT_EQ(s.count, d.size()) << c;
    EXPECT_NEAR(s.mean, mean, 1e-9) << c;
    EXPECT_NEAR(s.deviation, std::sqrt(squares / d.size()), 1e-9) << c;
    EXPECT_EQ(s.min, *std::min_element(d.begin(), d.end())) << c;
    EXPECT_EQ(s.max, *std::max_element(d.begin(), d.end())) << c;
    // Two frames of noise 6 DN differ by about 6 * sqrt(2).
    EXPECT_NEAR(s.deviation, 6 * std::sqrt(2.0), 1.5) << c;
  }
}

TEST(MeasureDifference, KeepsStepsBelowOneDnAndCutsTheRegionToTheImage) {
  // A master's correction leaves steps below a DN: 12-bit samples, 16
  // units a DN, differing by 8 units, half a DN, everywhere.
  std::vector<std::uint16_t> a(32 * 4, 1600), b(32 * 4, 1592);
  const Array2DRef<const std::uint16_t> pa{a.data(), 32, 4}, pb{b.data(), 32, 4};
  Result<DifferenceStatistics> stats =
      MeasureDifference(pa, pb, 30, 4, *FindCfaOrder(CfaPattern::kRggb), {20, 2, 100, 100}, 12);
  ASSERT_TRUE(stats.ok()) << stats.error().message;
  EXPECT_EQ(Text(stats.value().region), "20,2,10,2");
  for (const DifferenceChannel& s : stats.value().channels) {
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(s.mean, 0.5);
    EXPECT_EQ(s.deviation, 0);
    EXPECT_EQ(s.min, 0.5);
    EXPECT_EQ(s.max, 0.5);
  }
  EXPECT_NE(FormatDifferenceText("frame 1 minus frame 0", stats.value()).find("0.500"),
            std::string::npos);

  // Differences across the whole range, both ways: +-4095 DN, squares
  // beyond 31 bits.
  std::vector<std::uint16_t> high(32 * 2, 0xFFF0), low(32 * 2, 0);
  for (std::size_t i = 1; i < high.size(); i += 2)
    std::swap(high[i], low[i]);
  Result<DifferenceStatistics> extreme =
      MeasureDifference({high.data(), 32, 2}, {low.data(), 32, 2}, 32, 2,
                        *FindCfaOrder(CfaPattern::kRggb), {0, 0, 32, 2}, 12);
  ASSERT_TRUE(extreme.ok());
  for (std::size_t c = 0; c < 4; ++c) {
    const double sign = c == 0 || c == 2 ? 1 : -1;  // even columns R and Gb
    EXPECT_EQ(extreme.value().channels[c].mean, sign * 4095) << c;
    EXPECT_EQ(extreme.value().channels[c].deviation, 0) << c;
  }

  const Result<DifferenceStatistics> outside =
      MeasureDifference(pa, pb, 30, 4, *FindCfaOrder(CfaPattern::kRggb), {30, 0, 5, 5}, 12);
  ASSERT_FALSE(outside.ok());
  EXPECT_NE(outside.error().message.find("holds no photosite"), std::string::npos);
}

}  // namespace
}  // namespace mirelva
