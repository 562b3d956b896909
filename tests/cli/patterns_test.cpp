// Every colour filter pattern through the commands, against the photosites
// computed here one by one: the processed sample of each photosite, the
// means of a tile's photosites of one colour, and the files they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cells.h"
#include "core/pattern.h"
#include "output/demosaic.h"
#include "tests/output/bmp_reading.h"
#include "tests/output/external_tools.h"
#include "tests/support/files.h"
#include "tests/support/plain_demosaic.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"

namespace mirelva {
namespace {

using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// 16-bit samples, 64 x 12: no widening, and room for tiles of 1 to 4 rows
// and 3 columns (a 3x3 tile leaves a column over, which no output shows).
constexpr unsigned kWidth = 64, kHeight = 12;
// Negative, so dark samples clip: a sample of 10 becomes -6 and then 0.
// DngKeepsTheRecordedSamplesOrIsRefused finds this value in the argument list by its text, so it
// must not equal another argument.
constexpr int kOffset = -16;
// Gains in 256ths: 256 leaves a sample as it is, 300 multiplies it by about 1.17 and 200 by about
// 0.78. The three differ, so a photosite given another colour's gain comes out with another value.
// The raw test spells these numbers out in the file name it expects.
constexpr unsigned kGainR = 300, kGainG = 256, kGainB = 200;

// One pattern stated twice: `cfa` is what the program parses, `rows` what the test computes from.
// Nothing derives one from the other, so both must be changed together. The rows of a tile must be
// equally long, as the width is taken from the first.
struct PatternCase {
  const char* name;
  std::string cfa;                    // as given to --cfa
  std::vector<std::string> rows;      // the tile, as the test reads it
  // The stats test compares these by index with the JSON channels, so their order matters there as
  // well. InChannel treats "Gr" and "Gb" specially and takes any other name by its first letter.
  std::vector<std::string> channels;  // names of the split images, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of a dump of the object's bytes.
void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the command line program on a random capture and holds the plain reference arithmetic to
// compare with. GoogleTest makes a new fixture for each test, so every test starts with a
// directory holding in.raw alone, which the exact directory listings rely on. Processed reads
// `samples_` with a stride of kWidth, so a test that changes the width has to do that arithmetic
// itself.
class Patterns : public ::testing::TestWithParam<PatternCase> {
 protected:
  void SetUp() override {
    samples_ = testing::RandomSamples(kWidth * kHeight, 16, 27);
    WriteFile(dir_ / "in.raw", testing::EncodeRaw(samples_, kWidth, kHeight, 16, false));
  }

  // The input path stays last: tests put further options before it by inserting at end() - 1. Some
  // tests also replace or erase arguments by their text, so the width, height and offset must each
  // remain an argument of their own.
  std::vector<std::string> Args(const std::string& command) const {
    return {command,
            "--width",
            std::to_string(kWidth),
            "--height",
            std::to_string(kHeight),
            "--cfa",
            GetParam().cfa,
            "--gains",
            std::to_string(kGainR) + "," + std::to_string(kGainG) + "," + std::to_string(kGainB),
            "--ob",
            std::to_string(kOffset),
            "-q",
            (dir_ / "in.raw").string()};
  }

  // The tile repeats from the top-left corner. For QuadRggb, photosite (5, 2) is row 2 of the
  // tile, "GGBB", at column 5 % 4 = 1, hence 'G'.
  char Letter(std::size_t x, std::size_t y) const {
    const auto& rows = GetParam().rows;
    return rows[y % rows.size()][x % rows[0].size()];
  }
  std::size_t TileWidth() const { return GetParam().rows[0].size(); }
  std::size_t TileHeight() const { return GetParam().rows.size(); }

  // Offset, then the gain of the photosite's colour, saturating.
  std::uint16_t Processed(std::size_t x, std::size_t y) const {
    // Added as int, so that a sample below the offset goes negative and is clamped to 0 rather
    // than wrapping to a large value.
    const int shifted = std::clamp(int{samples_[y * kWidth + x]} + kOffset, 0, 65535);
    const char c = Letter(x, y);
    // Infrared and clear photosites have no gain of their own and take 256, which changes nothing;
    // for the mono pattern only the offset has an effect.
    const unsigned gain = c == 'R' ? kGainR : c == 'G' ? kGainG : c == 'B' ? kGainB : 256;
    // The product is unsigned and fits 32 bits: 65519 * 300 >> 8 is 76780, which saturates to
    // 65535. The shift rounds down, so a shifted value of 1000 in red gives 1171.
    return static_cast<std::uint16_t>(std::min<unsigned>(shifted * gain >> 8, 65535));
  }

  // Whether photosite (x, y) belongs to the channel named `name`.
  bool InChannel(const std::string& name, std::size_t x, std::size_t y) const {
    const char c = Letter(x, y);
    if (name == "Gr" || name == "Gb") {
      // The two greens are told apart by the other colour in their row of the tile. In QuadRggb,
      // the G of "RRGG" belongs to Gr and the G of "GGBB" to Gb.
      const std::string& row = GetParam().rows[y % TileHeight()];
      const char partner = name == "Gr" ? 'R' : 'B';
      return c == 'G' && row.find(partner) != std::string::npos;
    }
    // A plain "G" takes every green of the tile whatever its row, as the RgbIr and ThreeByThree
    // cases need.
    return c == name[0];
  }

  // The rounded-down mean of the photosites of tile (tx, ty) that `in` takes;
  // -1 when none.
  template <typename In>
  int TileMean(std::size_t tx, std::size_t ty, In in) const {
    // At most 16 samples of 16 bits are added for the tiles used here, far from overflowing.
    unsigned sum = 0, count = 0;
    for (std::size_t y = ty * TileHeight(); y < (ty + 1) * TileHeight(); ++y)
      for (std::size_t x = tx * TileWidth(); x < (tx + 1) * TileWidth(); ++x)
        if (in(x, y)) {
          sum += Processed(x, y);
          ++count;
        }
    // The -1 keeps a tile without such a photosite apart from one whose mean is 0.
    return count ? static_cast<int>(sum / count) : -1;
  }

  TempDir dir_;
  // The samples encoded in in.raw. A test that replaces them must write the file again, or the
  // expected values no longer belong to the input.
  std::vector<std::uint16_t> samples_;
};

// Each split image holds one pixel per tile, the top 8 bits of the channel's mean in that tile.
TEST_P(Patterns, SplitWritesEachChannelsTileMeans) {
  const testing::CliRun run = RunCli(Args("split"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The listing is compared whole and includes the input, so a missing channel file and an extra
  // file both fail.
  std::set<std::string> expected = {"in.raw"};
  for (const std::string& name : GetParam().channels)
    expected.insert("in.raw_" + name + ".bmp");
  EXPECT_EQ(testing::Listing(dir_.path()), expected);
  // Integer division leaves out an incomplete tile: a 3x3 pattern gives 21 tiles across 64 columns
  // and 4 down 12 rows.
  const std::size_t across = kWidth / TileWidth(), down = kHeight / TileHeight();
  for (const std::string& name : GetParam().channels) {
    const testing::BmpImage image = testing::ParseBmp(ReadFile(dir_ / ("in.raw_" + name + ".bmp")));
    ASSERT_EQ(image.height, down) << name;
    // Only a lower bound: the image may be wider than the tiles across, and columns past them are
    // not compared.
    ASSERT_GE(image.width, across) << name;
    for (std::size_t ty = 0; ty < down; ++ty)
      for (std::size_t tx = 0; tx < across; ++tx) {
        const int mean =
            TileMean(tx, ty, [&](std::size_t x, std::size_t y) { return InChannel(name, x, y); });
        // Every channel listed for a pattern has a photosite in its tile, so the mean is not -1
        // here. A mean of 0x1234 shows as grey 0x12.
        const auto grey = static_cast<std::uint8_t>(mean >> 8);
        ASSERT_EQ(image.At(tx, ty), (testing::Rgb{grey, grey, grey}))
            << name << " at tile " << tx << "," << ty;
      }
  }
}

// Every pixel of a tile is expected to have the same colour, made of the means of the tile's red,
// green and blue photosites; mono keeps a grey value per photosite instead.
TEST_P(Patterns, PreviewPaintsEachTileInItsColours) {
  const testing::CliRun run = RunCli(Args("bmp"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::BmpImage image = testing::ParseBmp(ReadFile(dir_ / "in.raw.bmp"));
  // The mono tile is the letter W, so TileMean would find no red, green or blue in it and return
  // -1 for all three.
  const bool mono = GetParam().cfa == "mono";
  ASSERT_EQ(image.height, kHeight / TileHeight() * TileHeight());
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < kWidth / TileWidth() * TileWidth(); ++x) {
      std::uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        const int mean =
            mono ? Processed(x, y)
                 : TileMean(x / TileWidth(), y / TileHeight(), [&](std::size_t px, std::size_t py) {
                     return Letter(px, py) == "RGB"[c];
                   });
        // A colour the tile lacks is expected as 0, not as the -1 shifted.
        rgb[c] = static_cast<std::uint8_t>(mean < 0 ? 0 : mean >> 8);
      }
      ASSERT_EQ(image.At(x, y), (testing::Rgb{rgb[0], rgb[1], rgb[2]})) << x << "," << y;
    }
}

TEST_P(Patterns, RawKeepsEveryProcessedPhotosite) {
  const testing::CliRun run = RunCli(Args("raw"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The name carries the size and gains, so a change to kWidth, kHeight or a gain must be made
  // here too.
  const auto bytes = ReadFile(dir_ / "in_(64x12)_RGB(300-256-200)_16Bits.raw");
  ASSERT_EQ(bytes.size(), 2u * kWidth * kHeight);
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      const std::size_t at = 2 * (y * kWidth + x);
      // Samples are little-endian, low byte first. The whole width is compared, including the
      // column a 3x3 tile leaves over.
      ASSERT_EQ(bytes[at] | bytes[at + 1] << 8, Processed(x, y)) << x << "," << y;
    }
}

// The channels' and the positions' count, mean, deviation, minimum and
// maximum, in 16-bit values.
TEST_P(Patterns, StatsGiveEachChannelAndPosition) {
  std::vector<std::string> args = Args("stats");
  args.insert(args.end() - 1, {"--positions", "--json", "--units", "16bit"});
  const testing::CliRun run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json line = nlohmann::json::parse(run.out);
  // An ASSERT inside this lambda returns from the lambda only: the test is marked failed but goes
  // on to the next channel or position.
  const auto check = [&](const nlohmann::json& got, auto in) {
    std::vector<double> values;
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x)
        if (in(x, y)) values.push_back(Processed(x, y));
    // Guards the minimum and maximum below, which would dereference the end of an empty vector.
    ASSERT_FALSE(values.empty()) << got;
    // The deviation divides by the count, not the count less one, and is taken in a second pass
    // once the mean is known.
    double mean = 0, squares = 0;
    for (double v : values)
      mean += v / static_cast<double>(values.size());
    for (double v : values)
      squares += (v - mean) * (v - mean) / static_cast<double>(values.size());
    EXPECT_EQ(got["count"], values.size()) << got;
    EXPECT_NEAR(got["mean"].get<double>(), mean, mean * 1e-5) << got;
    EXPECT_NEAR(got["stddev"].get<double>(), std::sqrt(squares), std::sqrt(squares) * 1e-5) << got;
    EXPECT_EQ(got["min"], *std::min_element(values.begin(), values.end())) << got;
    EXPECT_EQ(got["max"], *std::max_element(values.begin(), values.end())) << got;
  };
  // Checked before indexing: on a const JSON array, operator[] with an index past the end is
  // undefined.
  ASSERT_EQ(line["channels"].size(), GetParam().channels.size());
  for (std::size_t c = 0; c < GetParam().channels.size(); ++c) {
    const std::string& name = GetParam().channels[c];
    EXPECT_EQ(line["channels"][c]["name"], name);
    check(line["channels"][c], [&](std::size_t x, std::size_t y) { return InChannel(name, x, y); });
  }
  ASSERT_EQ(line["positions"].size(), TileWidth() * TileHeight());
  for (std::size_t p = 0; p < TileWidth() * TileHeight(); ++p) {
    // Positions run row by row through the tile: for Rggb, p = 2 is row 1, column 0, named "1,0
    // G".
    const std::size_t row = p / TileWidth(), column = p % TileWidth();
    EXPECT_EQ(line["positions"][p]["name"], std::to_string(row) + "," + std::to_string(column) +
                                                " " + GetParam().rows[row][column]);
    // Statistics cover the whole image, incomplete tiles included. With the 3x3 tile, column 63
    // counts as tile column 0, so each position there has 22 * 4 = 88 samples and those of the
    // other columns 84.
    check(line["positions"][p], [&](std::size_t x, std::size_t y) {
      return x % TileWidth() == column && y % TileHeight() == row;
    });
  }
}

// A DNG holds the samples as recorded; a pattern with infrared or clear
// photosites has no DNG and is refused before anything is read.
TEST_P(Patterns, DngKeepsTheRecordedSamplesOrIsRefused) {
  // dcraw reads no image smaller than 22 photosites a side.
  constexpr unsigned kTall = 24;
  samples_ = testing::RandomSamples(kWidth * kTall, 16, 28);
  WriteFile(dir_ / "in.raw", testing::EncodeRaw(samples_, kWidth, kTall, 16, false));
  std::vector<std::string> args = Args("dng");
  // The offset and its value are taken out, leaving the gains in place; the file must still hold
  // the samples unchanged.
  std::erase(args, "--ob");
  std::erase(args, std::to_string(kOffset));
  *std::find(args.begin(), args.end(), std::to_string(kHeight)) = std::to_string(kTall);
  const testing::CliRun run = RunCli(args);
  // Looks at the text given to --cfa, not the tile. The named patterns are in lower case and do
  // not match, so "mono" counts as carried although its tile letter is W; the two typed patterns
  // are refused.
  const bool carried = GetParam().cfa.find_first_of("IW") == std::string::npos;
  if (!carried) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("a DNG cannot carry the pattern"), std::string::npos) << run.err;
    EXPECT_EQ(testing::Listing(dir_.path()), std::set<std::string>{"in.raw"});
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // dcraw models CFAs that repeat every two columns only; it reads the
  // monochrome and 2x2 ones back exactly.
  if (TileWidth() > 2 || !testing::HaveTool("dcraw")) return;
  // -D gives the raw values unscaled, -4 writes 16 bits without a gamma curve, -t 0 keeps the
  // orientation and -c writes to standard output.
  const testing::CommandOutput out =
      testing::RunCommand("dcraw -D -4 -t 0 -c " + testing::Quoted((dir_ / "in.raw.dng").string()));
  unsigned width = 0, height = 0;
  EXPECT_EQ(testing::ParsePgm16(out.out, width, height), samples_);
}

// The colour image of `name` as read back, 16-bit red, green and blue.
testing::ReadImage ReadColours(const std::filesystem::path& name) {
  // Starts as a failure, so a status that is not filled in fails the check below.
  int status = -1;
  const std::vector<testing::ReadImage> read =
      testing::ReadImages(std::string(MIRELVA_PYTHON3) + " " + testing::Quoted(MIRELVA_READ_IMAGE),
                          {name.string()}, &status);
  EXPECT_EQ(status, 0) << name;
  // EXPECT does not stop the function, so this is reached after a failed read too; at() then
  // throws on an empty list instead of reading past it.
  return read.at(0);
}

// Bilinear colour from every pattern: each colour from its own photosites,
// as the plain tent means give it. A 2x2 Bayer order's own path mirrors the
// mosaic beyond the image, so its border pixels are left out there.
TEST_P(Patterns, BilinearDemosaicGivesEachColourFromItsOwnPhotosites) {
  std::vector<std::string> args = Args("bmp");
  args.insert(args.end() - 1, {"--demosaic", "bilinear", "--format", "png"});
  const testing::CliRun run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::ReadImage image = ReadColours(dir_ / "in.raw.png");
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  ASSERT_EQ(image.channels, 3u);
  // The reference works on processed values, so the offset and gains are expected to come before
  // the interpolation.
  const testing::PlainCapture capture{
      GetParam().rows, kWidth, kHeight,
      [this](std::size_t x, std::size_t y) { return Processed(x, y); }};
  const std::vector<std::uint16_t> expected = testing::PlainBilinear(capture);
  // Size alone decides, which holds because each 2x2 tile in the case list is a Bayer order.
  const bool bayer = GetParam().rows.size() == 2 && GetParam().rows[0].size() == 2;
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      // For Bayer this leaves the inner 62 x 10 pixels; other patterns are compared up to the
      // edge.
      if (bayer && (x == 0 || y == 0 || x + 1 == kWidth || y + 1 == kHeight)) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t at = 3 * (y * kWidth + x) + c;
        ASSERT_EQ(image.samples[at], expected[at]) << x << "," << y << " colour " << c;
      }
    }
}

// Quad Bayer binned: each 2x2 block's mean one photosite of a Bayer mosaic
// of half the size, demosaiced gradient-corrected; every other pattern is
// refused before anything is written, as mhc is for all but 2x2 Bayer.
TEST_P(Patterns, BinnedDemosaicIsTheGradientCorrectedBlockMeans) {
  // The tile in the library's own form, letters row by row, so that BayerOrderOf and QuadOrderOf
  // can say which methods should accept it.
  Pattern pattern;
  pattern.width = static_cast<std::uint8_t>(TileWidth());
  pattern.height = static_cast<std::uint8_t>(TileHeight());
  for (std::size_t p = 0; p < TileWidth() * TileHeight(); ++p)
    pattern.letters[p] = GetParam().rows[p / TileWidth()][p % TileWidth()];
  const bool bayer = BayerOrderOf(pattern) != nullptr;
  for (const char* method : {"binned", "mhc"}) {
    std::vector<std::string> args = Args("bmp");
    args.insert(args.end() - 1, {"--demosaic", method, "--format", "png"});
    const testing::CliRun run = RunCli(args);
    const bool takes = std::string(method) == "mhc" ? bayer : QuadOrderOf(pattern) != nullptr;
    if (!takes) {
      EXPECT_EQ(run.exitCode, 2) << method;
      EXPECT_NE(run.err.find(std::string(method) + " needs a " +
                             (std::string(method) == "mhc" ? "2x2 Bayer" : "Quad Bayer")),
                std::string::npos)
          << run.err;
      EXPECT_EQ(testing::Listing(dir_.path()), std::set<std::string>{"in.raw"});
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output must go before the next method runs: a Quad Bayer pattern passes "binned" first
    // and is then refused by "mhc", where the listing has to show in.raw alone.
    std::filesystem::remove(dir_ / "in.raw.png");
  }
  const CfaOrder* order = QuadOrderOf(pattern);
  if (!order) return;
  std::vector<std::string> args = Args("bmp");
  args.insert(args.end() - 1, {"--demosaic", "binned", "--format", "png"});
  ASSERT_EQ(RunCli(args).exitCode, 0);
  // One cell for each 4x4 tile, holding the four block means that form a 2x2 Bayer cell of the
  // half-size mosaic.
  CellImage cells = AllocateCellImage(kWidth / 4, kHeight / 4).value();
  for (std::size_t cy = 0; cy < kHeight / 4; ++cy)
    for (std::size_t cx = 0; cx < kWidth / 4; ++cx)
      for (std::size_t block = 0; block < 4; ++block) {
        // Blocks are numbered row by row within the tile: block 3 of cell (1, 0) starts at x = 6,
        // y = 2.
        const std::size_t x = 4 * cx + 2 * (block % 2), y = 4 * cy + 2 * (block / 2);
        const unsigned sum =
            Processed(x, y) + Processed(x + 1, y) + Processed(x, y + 1) + Processed(x + 1, y + 1);
        // The cell is written as four 16-bit samples, and `order->at` gives the slot for each
        // position in the 2x2 cell. The mean is rounded down.
        reinterpret_cast<std::uint16_t*>(&cells.MutableView()(cy, cx))[order->at[block]] =
            static_cast<std::uint16_t>(sum / 4);
      }
  // The expected colours come from the library's own gradient-corrected code, so this test is
  // about the block means and the order handed to it, not the filter's formula.
  ColourRows mhc(cells.View(), *order, kWidth / 2, Demosaic::kMhc);
  const testing::ReadImage image = ReadColours(dir_ / "in.raw.png");
  ASSERT_EQ(image.width, kWidth / 2);
  ASSERT_EQ(image.height, kHeight / 2);
  for (std::size_t y = 0; y < kHeight / 2; ++y)
    ASSERT_EQ(std::vector<std::uint16_t>(image.samples.begin() + 3 * y * (kWidth / 2),
                                         image.samples.begin() + 3 * (y + 1) * (kWidth / 2)),
              std::vector<std::uint16_t>(mhc.Row(y), mhc.Row(y) + 3 * (kWidth / 2)))
        << "row " << y;
}

// The sharpness figure reads the green photosites of the pattern, each
// compared with the same photosite of the green cells beside it: the cell
// here is stated per pattern.
TEST_P(Patterns, VaMeasuresTheGreenPhotosites) {
  // Keyed by the case's name, and at() below throws for a name not listed, so a new pattern needs
  // an entry here. The green cell can be smaller than the tile: RgbIr has a 4x4 tile, but its
  // greens repeat every 2x2.
  const std::map<std::string, std::pair<std::size_t, std::size_t>> greenCell = {
      {"Rggb", {2, 2}},     {"Grbg", {2, 2}},     {"Gbrg", {2, 2}},        {"Bggr", {2, 2}},
      {"Mono", {1, 1}},     {"QuadRggb", {4, 4}}, {"QuadGrbg", {4, 4}},    {"QuadGbrg", {4, 4}},
      {"QuadBggr", {4, 4}}, {"RgbIr", {2, 2}},    {"ThreeByThree", {3, 3}}};
  // 96 x 96: inner cells in every window of the 8 x 8 grid for cells up to 4x4.
  constexpr unsigned kSide = 96;
  // These samples have a stride of 96, so Processed cannot be used and the capture below repeats
  // its arithmetic with kSide.
  samples_ = testing::RandomSamples(kSide * kSide, 16, 29);
  WriteFile(dir_ / "in.raw", testing::EncodeRaw(samples_, kSide, kSide, 16, false));
  std::vector<std::string> args = Args("va");
  // Replaces both sizes by their text, so no other argument may read "64" or "12".
  for (auto& arg : args)
    if (arg == std::to_string(kWidth) || arg == std::to_string(kHeight))
      arg = std::to_string(kSide);
  args.insert(args.end() - 1,
              {"--all-windows", "--threshold", "3", "--report", (dir_ / "va.out").string()});
  const testing::CliRun run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const testing::PlainCapture capture{
      GetParam().rows, kSide, kSide, [this](std::size_t x, std::size_t y) {
        const int shifted = std::clamp(int{samples_[y * kSide + x]} + kOffset, 0, 65535);
        const char c = Letter(x, y);
        const unsigned gain = c == 'R' ? kGainR : c == 'G' ? kGainG : c == 'B' ? kGainB : 256;
        return static_cast<std::uint16_t>(std::min<unsigned>(shifted * gain >> 8, 65535));
      }};
  // Each of the 8 x 8 windows is 96 / 8 = 12 photosites wide. With 4x4 cells that is three cells a
  // side, of which the middle one has neighbours all round.
  const auto [cellWidth, cellHeight] = greenCell.at(GetParam().name);
  const std::int64_t figure = testing::PlainVaFigure(
      capture, kSide, cellWidth, cellHeight, 8, [](int, int) { return true; }, 3);
  // Keeps the comparison from passing merely because both sides found nothing.
  EXPECT_GT(figure, 0);
  const std::vector<std::uint8_t> report = ReadFile(dir_ / "va.out");
  EXPECT_EQ(std::string(report.begin(), report.end()),
            (dir_ / "in.raw").string() + " " + std::to_string(figure) + "\n");
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores; VaMeasuresTheGreenPhotosites also looks its cell up by them.
INSTANTIATE_TEST_SUITE_P(
    EveryNamedAndTwoTyped, Patterns,
    ::testing::Values(
        PatternCase{"Rggb", "rggb", {"RG", "GB"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{"Grbg", "grbg", {"GR", "BG"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{"Gbrg", "gbrg", {"GB", "RG"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{"Bggr", "bggr", {"BG", "GR"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{"Mono", "mono", {"W"}, {"W"}},
        PatternCase{
            "QuadRggb", "quad-rggb", {"RRGG", "RRGG", "GGBB", "GGBB"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{
            "QuadGrbg", "quad-grbg", {"GGRR", "GGRR", "BBGG", "BBGG"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{
            "QuadGbrg", "quad-gbrg", {"GGBB", "GGBB", "RRGG", "RRGG"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{
            "QuadBggr", "quad-bggr", {"BBGG", "BBGG", "GGRR", "GGRR"}, {"R", "Gr", "Gb", "B"}},
        PatternCase{
            "RgbIr", "BGRG/GIGI/RGBG/GIGI", {"BGRG", "GIGI", "RGBG", "GIGI"}, {"R", "G", "B", "I"}},
        PatternCase{"ThreeByThree", "RGB/GBR/BRW", {"RGB", "GBR", "BRW"}, {"R", "G", "B", "W"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pattern --cfa cannot read is a usage error that shows it as read, and
// nothing is written.
TEST(BadPatterns, AreUsageErrorsThatWriteNothing) {
  TempDir dir;
  // Exactly the size of a 64 x 4 capture of 16-bit samples, so the pattern is the only thing wrong
  // with the runs below.
  WriteFile(dir / "in.raw", std::vector<std::uint8_t>(64 * 4 * 2));
  for (const auto& [cfa, message] : std::vector<std::pair<std::string, std::string>>{
           {"RG/GBB",
            "--cfa: 'RG/GBB' is not a colour filter pattern: row 2 has 3 letters, row 1 "
            "has 2 (read as 'RG/GBB')"},
           {"rg/", "row 2 is missing (read as 'RG/')"},
           {"RG/GX", "unknown letter 'X' in row 2"},
           {"quad", "'quad' is not one of rggb, grbg, gbrg, bggr"},
       }) {
    // Four patterns through five commands, 20 runs; the message must be the same whichever command
    // reads the pattern.
    for (const char* command : {"bmp", "split", "raw", "dng", "stats"}) {
      const testing::CliRun run = RunCli(
          {command, "--width", "64", "--height", "4", "--cfa", cfa, (dir / "in.raw").string()});
      EXPECT_EQ(run.exitCode, 2) << command << " " << cfa;
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
  }
  // mhc demosaics 2x2 Bayer orders only, binning Quad Bayer ones only, and
  // the sharpness figure needs green photosites.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"bmp", "--demosaic", "mhc", "--cfa", "quad-rggb"}, "2x2 Bayer"},
           {{"bmp", "--demosaic", "binned", "--cfa", "rggb"}, "needs a Quad Bayer order"},
           {{"va", "--all-windows", "--cfa", "RWWB"},
            "va measures green photosites, and the pattern RW/WB has none"}}) {
    // Copied because the listed arguments are const; the geometry and the input path are the same
    // for all three cases and go last.
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--width", "64", "--height", "4", (dir / "in.raw").string()});
    const testing::CliRun run = RunCli(full);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  // Checked once after all runs in the shared directory, so a file left by any of them fails here.
  EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"in.raw"});
}

}  // namespace
}  // namespace mirelva
