/*
 * Runs small synthetic scenes through the demosaicer and compares every pixel row with values got
 * by slower, simpler means. Mosaic samples a scene into Bayer cells, Demosaiced collects the rows
 * ColourRows makes of them, and the result is held against Reference, against the scene itself, or
 * against values worked out from the cells. The parameterized tests run for the bilinear and the
 * Mhc method. The tests after them cover an image without columns and the method that paints whole
 * cells.
 */
#include "output/demosaic.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace mirelva {
namespace {

// The colour a scene has at a photosite, 0 red, 1 green, 2 blue.
using Scene = std::function<std::uint16_t(std::size_t y, std::size_t x, int colour)>;

// Both greens, kGr and kGb, fall through to 1.
int ColourOf(Channel channel) {
  return channel == kR ? 0 : channel == kB ? 2 : 1;
}

// The scene as a sensor with Bayer order `order` records it, `width` x
// `height` photosites (both even here), in cells.
CellImage Mosaic(const Scene& scene, const CfaOrder& order, std::size_t width, std::size_t height) {
  // An odd width is rounded up to a whole cell: 9 photosites take 5 cells, which leaves a tenth
  // column to fill.
  Result<CellImage> image = AllocateCellImage(static_cast<std::uint16_t>((width + 1) / 2),
                                              static_cast<std::uint16_t>(height / 2));
  EXPECT_TRUE(image.ok());
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  for (std::size_t y = 0; y < cells.height * 2; ++y)
    for (std::size_t x = 0; x < cells.width * 2; ++x) {
      // The order's table is indexed by the parity of row and column: photosite y 3, x 4 takes
      // entry 2 * 1 + 0 = 2.
      const Channel channel = order.at[2 * (y % 2) + x % 2];
      // Treats the cell as an array indexed by Channel, so the enumerators must be numbered in the
      // order the cell's members lie in memory.
      auto* samples = reinterpret_cast<std::uint16_t*>(&cells(y / 2, x / 2));
      // The column past an odd width gets 0 instead of a scene value, so a method that reads it
      // where it should mirror gives a different result.
      samples[channel] = x < width ? scene(y, x, ColourOf(channel)) : 0;
    }
  return std::move(image.value());
}

std::vector<std::uint16_t> Demosaiced(const CellImage& cells, const CfaOrder& order,
                                      std::size_t width, Demosaic method) {
  ColourRows rows(cells.View(), order, width, method);
  std::vector<std::uint16_t> image;
  // Row is called twice for the same y, and the two pointers form a range only if the repeated
  // call returns the same address.
  for (std::size_t y = 0; y < rows.height(); ++y)
    image.insert(image.end(), rows.Row(y), rows.Row(y) + 3 * width);
  return image;
}

// The plain per-photosite computation: each kernel as its 5x5 table in
// sixteenths, applied to the mirrored mosaic.
using Kernel = std::array<std::array<int, 5>, 5>;
// In this table and the three below, the weights add up to 16, so a flat area keeps its level
// after the division by 16. Here the wanted green has four weights of 4, while the site's own
// colour has 8 in the middle and four of -2, which cancel.
constexpr Kernel kGreenAtRedOrBlue = {
    {{0, 0, -2, 0, 0}, {0, 0, 4, 0, 0}, {-2, 4, 8, 4, -2}, {0, 0, 4, 0, 0}, {0, 0, -2, 0, 0}}};
constexpr Kernel kFromLeftAndRight = {
    {{0, 0, 1, 0, 0}, {0, -2, 0, -2, 0}, {-2, 8, 10, 8, -2}, {0, -2, 0, -2, 0}, {0, 0, 1, 0, 0}}};
// The table above with rows and columns exchanged.
constexpr Kernel kFromAboveAndBelow = {
    {{0, 0, -2, 0, 0}, {0, -2, 8, -2, 0}, {1, 0, 10, 0, 1}, {0, -2, 8, -2, 0}, {0, 0, -2, 0, 0}}};
// The wanted colour lies on the four diagonals with a weight of 4 each; the site's own colour adds
// 12 and takes away four times 3.
constexpr Kernel kRedAtBlueAndBack = {
    {{0, 0, -3, 0, 0}, {0, 4, 0, 4, 0}, {-3, 0, 12, 0, -3}, {0, 4, 0, 4, 0}, {0, 0, -3, 0, 0}}};

std::vector<std::uint16_t> Reference(const CellImage& cells, const CfaOrder& order,
                                     std::size_t width, Demosaic method) {
  const std::size_t height = 2u * cells.cellHeight;
  // Reflects about the outermost photosite without repeating it, which keeps the parity and so the
  // colour: -1 becomes 1, and with n = 9 index 9 becomes 7. It reflects only once, so a reach of 2
  // needs n to be at least 3.
  const auto mirror = [](long i, long n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
  // Needs indices of zero or more, because % of a negative number gives a negative remainder and
  // the table index would be wrong.
  const auto channelAt = [&](long y, long x) { return order.at[2 * (y % 2) + x % 2]; };
  const auto sample = [&](long y, long x) {
    y = mirror(y, static_cast<long>(height));
    x = mirror(x, static_cast<long>(width));
    const auto* samples = reinterpret_cast<const std::uint16_t*>(&cells.View()(y / 2, x / 2));
    return int{samples[channelAt(y, x)]};
  };
  std::vector<std::uint16_t> image;
  for (long y = 0; y < static_cast<long>(height); ++y)
    for (long x = 0; x < static_cast<long>(width); ++x) {
      const Channel site = channelAt(y, x);
      for (int colour = 0; colour < 3; ++colour) {
        int value;
        if (colour == ColourOf(site)) {
          value = sample(y, x);
        } else if (method == Demosaic::kBilinear) {
          // The rounded mean of the neighbours of that colour.
          int sum = 0, count = 0;
          // Adding 2 leaves the parity alone and keeps the indices from going negative at the top
          // and left border. The colour is judged before mirroring, so a reflected neighbour
          // counts as often as it is reached.
          for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx)
              if ((dy || dx) && ColourOf(channelAt(y + dy + 2, x + dx + 2)) == colour)
                sum += sample(y + dy, x + dx), ++count;
          // Adding half the count rounds halves up: a sum of 7 over 2 neighbours gives (7 + 1) / 2
          // = 4.
          value = (sum + count / 2) / count;
        } else {
          // At a green site, the colour sharing its row lies left and right and the other one
          // above and below. For kGr, red comes from the sides; for kGb, redRow is false, so blue
          // does.
          const bool redRow = site == kR || site == kGr;
          const Kernel& kernel = colour == 1               ? kGreenAtRedOrBlue
                                 : ColourOf(site) != 1     ? kRedAtBlueAndBack
                                 : redRow == (colour == 0) ? kFromLeftAndRight
                                                           : kFromAboveAndBelow;
          int sum = 0;
          for (long dy = -2; dy <= 2; ++dy)
            for (long dx = -2; dx <= 2; ++dx)
              sum += kernel[dy + 2][dx + 2] * sample(y + dy, x + dx);
          // Adding 8 rounds to the nearest sixteenth part. The clamp is needed because negative
          // weights can push a result below 0 beside a bright spot, and above 0xFFFF beside a dark
          // one.
          value = std::clamp((sum + 8) >> 4, 0, 0xFFFF);
        }
        image.push_back(static_cast<std::uint16_t>(value));
      }
    }
  return image;
}

struct MethodCase {
  const char* name;
  Demosaic method;
};

// GoogleTest finds this by argument type and prints the name for a failed case instead of the
// bytes of the struct.
void PrintTo(const MethodCase& c, std::ostream* os) {
  *os << c.name;
}

class EveryMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(EveryMethod, MatchesThePlainComputationForEveryOrder) {
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const Scene noise = [&](std::size_t, std::size_t, int) {
    return static_cast<std::uint16_t>(random());
  };
  for (const CfaOrder& order : kCfaOrders)
    for (std::size_t width : {std::size_t{9}, std::size_t{12}, std::size_t{37}}) {
      // Built once and shared by both computations: the scene returns a new random value at each
      // call, so a second mosaic would hold different samples.
      const CellImage cells = Mosaic(noise, order, width, 8);
      EXPECT_EQ(Demosaiced(cells, order, width, GetParam().method),
                Reference(cells, order, width, GetParam().method))
          << order.name << ", width " << width;
    }
}

TEST_P(EveryMethod, FlatGreyStaysFlat) {
  // The ends of the range show an error in rounding or clamping: at 0xFFFF the weighted sum is
  // 1048560, and (1048560 + 8) >> 4 is 65535 again. The width of 21 also leaves a column of zeros
  // that must not darken the right edge.
  for (std::uint16_t level : {std::uint16_t{0}, std::uint16_t{23456}, std::uint16_t{0xFFFF}}) {
    const Scene grey = [&](std::size_t, std::size_t, int) { return level; };
    const CfaOrder& order = kCfaOrders[1];
    const CellImage cells = Mosaic(grey, order, 21, 6);
    EXPECT_EQ(Demosaiced(cells, order, 21, GetParam().method),
              std::vector<std::uint16_t>(21 * 6 * 3, level))
        << level;
  }
}

// A scene whose colours rise linearly across and down: both methods
// reproduce it exactly away from the mirrored border, whichever order
// recorded it.
TEST_P(EveryMethod, EveryOrderGivesTheSceneBack) {
  // The ramps stay between 1000 and 60000 over the 32 x 24 image, so nothing is clamped. On a
  // linear ramp opposite neighbours average to the value in the middle, and the site's own colour
  // cancels out of the kernels.
  const Scene ramps = [](std::size_t y, std::size_t x, int colour) {
    return static_cast<std::uint16_t>(colour == 0   ? 1000 + 300 * x + 100 * y
                                      : colour == 1 ? 30000 + 50 * x - 80 * y
                                                    : 60000 - 400 * x - 30 * y);
  };
  const std::size_t width = 32, height = 24;
  for (const CfaOrder& order : kCfaOrders) {
    const std::vector<std::uint16_t> image =
        Demosaiced(Mosaic(ramps, order, width, height), order, width, GetParam().method);
    // Leaves out two photosites on each side, the reach of the 5x5 kernels, because a mirrored
    // ramp is no longer linear.
    for (std::size_t y = 2; y + 2 < height; ++y)
      for (std::size_t x = 2; x + 2 < width; ++x)
        for (int colour = 0; colour < 3; ++colour)
          ASSERT_EQ(image[3 * (y * width + x) + colour], ramps(y, x, colour))
              << order.name << " at " << x << "," << y << " colour " << colour;
  }
}

// Dark to bright between columns 15 and 16 (or rows 15 and 16): every colour
// crosses half way there and nowhere else.
TEST_P(EveryMethod, EdgesKeepTheirPlace) {
  const std::size_t size = 32;
  const std::uint16_t dark = 2000, bright = 50000, half = (dark + bright) / 2;
  for (bool vertical : {true, false}) {
    const Scene edge = [&](std::size_t y, std::size_t x, int) {
      return (vertical ? x : y) < 16 ? dark : bright;
    };
    for (const CfaOrder& order : kCfaOrders) {
      const std::vector<std::uint16_t> image =
          Demosaiced(Mosaic(edge, order, size, size), order, size, GetParam().method);
      for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x) {
          const std::size_t across = vertical ? x : y;
          for (int colour = 0; colour < 3; ++colour) {
            const std::uint16_t v = image[3 * (y * size + x) + colour];
            // Column 14 is the last whose kernels reach only column 16 across the edge. A weight
            // of 1 there adds 48000 / 16 = 3000 to the dark 2000, well below half, which is 26000.
            // Columns 15 and 16 are left unchecked, since the crossing happens there.
            if (across <= 14) {
              ASSERT_LT(v, half) << order.name << " " << x << "," << y;
            }
            if (across >= 17) {
              ASSERT_GT(v, half) << order.name << " " << x << "," << y;
            }
          }
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod,
                         ::testing::Values(MethodCase{"Bilinear", Demosaic::kBilinear},
                                           MethodCase{"Mhc", Demosaic::kMhc}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourRows, AnImageOfNoColumnsHasRowsOfNoPixels) {
  Result<CellImage> image = AllocateCellImage(0, 2);
  ASSERT_TRUE(image.ok());
  for (const DemosaicName& method : kDemosaics) {
    ColourRows rows(image.value().View(), kCfaOrders[0], 0, method.code);
    EXPECT_EQ(rows.width(), 0u);
    // Only the calls matter here; the returned pointers are not read, as a row holds no pixels.
    for (std::size_t y = 0; y < rows.height(); ++y)
      rows.Row(y);
  }
}

TEST(CellsMethod, PaintsEachCellInOneColourAndCutsTheWidening) {
  Result<CellImage> image = AllocateCellImage(16, 1);
  ASSERT_TRUE(image.ok());
  for (std::size_t k = 0; k < 16; ++k)
    image.value().cells[k] = {static_cast<std::uint16_t>(k), 0xFFFF, 0xFFFE,
                              static_cast<std::uint16_t>(1000 + k)};
  // Each cell becomes two pixels across, so 5 columns use cells 0 and 1 whole and the first half
  // of cell 2.
  ColourRows rows(image.value().View(), kCfaOrders[0], 5, Demosaic::kCells);
  ASSERT_EQ(rows.width(), 5u);
  ASSERT_EQ(rows.height(), 2u);
  // Green is the mean of 0xFFFF and 0xFFFE rounded down, 0xFFFE. Their sum does not fit in 16
  // bits, so a sum that wraps around would show.
  const std::vector<std::uint16_t> expected = {0, 0xFFFE, 1000, 0, 0xFFFE, 1000, 1, 0xFFFE, 1001,
                                               1, 0xFFFE, 1001, 2, 0xFFFE, 1002};
  for (std::size_t y = 0; y < 2; ++y)
    EXPECT_EQ(std::vector<std::uint16_t>(rows.Row(y), rows.Row(y) + 15), expected);
}

// Every width from one cell to past two runs of four, over three cell rows:
// each pixel row holds its own cell row's colours, greens of 0xFFFF and
// 0xFFFE included.
TEST(CellsMethod, EveryWidthAndRowAgreesWithTheCellsOneByOne) {
  for (std::size_t cellWidth = 1; cellWidth <= 11; ++cellWidth) {
    Result<CellImage> image = AllocateCellImage(cellWidth, 3);
    ASSERT_TRUE(image.ok());
    Buffer<BayerCell>& cells = image.value().cells;
    // The samples differ from cell to cell, so a cell taken from the wrong place shows. The two
    // greens add up to 131069 - 4 * k, an odd number for each k, so the rounding is tested in
    // every cell.
    for (std::size_t k = 0; k < cells.size(); ++k)
      cells[k] = {static_cast<std::uint16_t>(7 * k), static_cast<std::uint16_t>(0xFFFF - k),
                  static_cast<std::uint16_t>(0xFFFE - 3 * k),
                  static_cast<std::uint16_t>(60000 + k)};
    ColourRows rows(image.value().View(), kCfaOrders[0], 2 * cellWidth, Demosaic::kCells);
    for (std::size_t y = 0; y < rows.height(); ++y) {
      std::vector<std::uint16_t> expected;
      for (std::size_t cx = 0; cx < cellWidth; ++cx) {
        // Two pixel rows share a cell row: rows 2 and 3 both read cell row 1.
        const BayerCell& cell = cells[y / 2 * cellWidth + cx];
        const auto green = static_cast<std::uint16_t>((std::uint32_t{cell.Gr} + cell.Gb) / 2);
        for (int twice = 0; twice < 2; ++twice)
          expected.insert(expected.end(), {cell.R, green, cell.B});
      }
      const std::uint16_t* row = rows.Row(y);
      EXPECT_EQ(std::vector<std::uint16_t>(row, row + expected.size()), expected)
          << cellWidth << " cells, row " << y;
    }
  }
}

}  // namespace
}  // namespace mirelva
