/*
 * Checks how decoded cells are written back as a raw file, from the parts to the whole.
 * ReencodedName is tested on its own, then WriteRawSamples writes single cells into memory to pin
 * the byte layout of each depth and the place of each channel. WriteReencodedRaw, which joins name
 * and samples into a file next to the input, is run on small made-up images. Last, the round trip
 * decodes a random raw file, re-encodes it, decodes the output with neutral settings and compares
 * the cells.
 */
#include "output/reencode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "core/decode.h"
#include "tests/support/memory_sink.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::MemorySink;
using testing::ReadFile;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

struct NameCase {
  const char* name;
  // Input path whose folder is kept and whose file name loses its last four characters, whatever
  // they are.
  const char* path;
  // Size in samples, two per cell in each direction.
  unsigned width, height;
  std::int32_t gainR, gainG, gainB;
  // Adds the _G mark between the gains and the depth.
  bool curveLoaded;
  unsigned depth;
  const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class Name : public ::testing::TestWithParam<NameCase> {};

// Gains are padded with zeros to at least three characters, sign included: 64 becomes 064, -1
// becomes -01, and 65536 keeps all five digits. Width, height and depth are not padded.
TEST_P(Name, RecordsSizeGainsCurveAndDepth) {
  const NameCase& c = GetParam();
  EXPECT_EQ(
      ReencodedName(c.path, c.width, c.height, c.gainR, c.gainG, c.gainB, c.curveLoaded, c.depth),
      c.expected);
}

// The cut of four characters stops at the folder, so dir/ab leaves only dir/ before the added
// part, and scene without an extension shrinks to s. Characters are counted by UTF-8 sequence:
// four signs of three bytes each take 12 bytes away, and the mix of 2, 4, 3 and 1 bytes goes as
// four characters. In ab\xE9\xE9.r the two invalid bytes count as one each, which makes four with
// the dot and the r. A run of five lone continuation bytes goes as a whole, not just four of them.
INSTANTIATE_TEST_SUITE_P(
    Examples, Name,
    ::testing::Values(NameCase{"Defaults", "D:/cap/scene.raw", 2528, 1896, 256, 256, 256, false, 16,
                               "D:/cap/scene_(2528x1896)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"CurveAndNarrowGain", "D:/cap/scene.raw", 2528, 1896, 300, 256, 64,
                               true, 12, "D:/cap/scene_(2528x1896)_RGB(300-256-064)_G_12Bits.raw"},
                      NameCase{"NegativeAndWideGains", "a.raw", 1024, 2, -1, 65536, 7, false, 8,
                               "a_(1024x2)_RGB(-01-65536-007)_8Bits.raw"},
                      NameCase{"NoExtensionLosesFourCharactersAllTheSame", "D:/cap/scene", 32, 2,
                               256, 256, 256, false, 16,
                               "D:/cap/s_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"ShortFileNameKeepsItsFolder", "dir/ab", 32, 2, 256, 256, 256, false,
                               16, "dir/_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"ShortNameWithoutFolder", "ab", 32, 2, 256, 256, 256, false, 16,
                               "_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"FourCharacterFileName", "dir/abcd", 32, 2, 256, 256, 256, false, 16,
                               "dir/_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      // UTF-8 names lose characters, never part of one.
                      NameCase{"Utf8ShortNameGoesWhole", "x/\u753B\u50CF", 32, 2, 256, 256, 256,
                               false, 16, "x/_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"Utf8ExtensionDroppedWhole", "x/ab\u753B\u50CF\u753B\u50CF", 32, 2,
                               256, 256, 256, false, 16, "x/ab_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"Utf8FourSignsAndFewer", "x/\u00E9\U0001F600\u753Bz", 32, 2, 256,
                               256, 256, false, 16, "x/_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"NotUtf8BytesCountOneEach", "x/ab\xE9\xE9.r", 32, 2, 256, 256, 256,
                               false, 16, "x/ab_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"StrayContinuationBytes", "x/\x80\x80\x80\x80\x80", 32, 2, 256, 256,
                               256, false, 16, "x/_(32x2)_RGB(256-256-256)_16Bits.raw"},
                      NameCase{"NoCells", "x/scene.raw", 32, 0, 0, 0, 0, false, 16,
                               "x/scene_(32x0)_RGB(000-000-000)_16Bits.raw"}),
    [](const auto& info) { return std::string(info.param.name); });

CellImage OneCell(const BayerCell& cell) {
  Result<CellImage> image = AllocateCellImage(1, 1);
  EXPECT_TRUE(image.ok());
  image.value().cells[0] = cell;
  return std::move(image.value());
}

// Encodes into memory, so the layout can be checked without a file or a name. The result of
// FindCfaOrder is dereferenced unchecked, so cfa must be one of the patterns that has a Bayer
// order, not kNone.
Bytes Encoded(const CellImage& cells, CfaPattern cfa, unsigned bits) {
  MemorySink sink;
  Status written = WriteRawSamples(sink, cells, *FindCfaOrder(cfa), bits);
  EXPECT_TRUE(written.ok()) << written.error().message;
  return sink.bytes;
}

// One RGGB cell: its top row holds R then Gr, its bottom row Gb then B.
struct EncodingCase {
  const char* name;
  unsigned bits;
  // In the order R, Gr, Gb, B, which for RGGB is also the order of the samples in the output.
  BayerCell cell;
  Bytes expected;  // top row, then bottom row
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class SampleEncoding : public ::testing::TestWithParam<EncodingCase> {};

// A cell is four samples, so it takes 8 bytes at 16 bits, 6 at 12 and 4 at 8. Comparing the whole
// vector also catches padding or a missing tail.
TEST_P(SampleEncoding, StoresTheLayoutTheReaderTakesIn) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(Encoded(OneCell(c.cell), CfaPattern::kRggb, c.bits), c.expected);
}

// In Bits12 the top row 0xABC0, 0x1230 narrows to 0xABC and 0x123, which join as 0x123ABC and are
// stored low byte first as BC 3A 12. The bottom row 0x12F and 0xFFF joins as 0xFFF12F and gives 2F
// F1 FF. Low bits are cut off, not rounded: 0x00FF at 8 bits becomes 0x00.
INSTANTIATE_TEST_SUITE_P(
    Depths, SampleEncoding,
    ::testing::Values(
        // Two bytes a sample, low byte first.
        EncodingCase{"Bits16",
                     16,
                     {0x12FF, 0xABC0, 0x1230, 0x0001},
                     {0xFF, 0x12, 0xC0, 0xAB, 0x30, 0x12, 0x01, 0x00}},
        // v >> 4; a pair is one LSB-first 24-bit group: a in bits 0-11, b in 12-23.
        EncodingCase{
            "Bits12", 12, {0xABC0, 0x1230, 0x12FF, 0xFFFF}, {0xBC, 0x3A, 0x12, 0x2F, 0xF1, 0xFF}},
        // v >> 8, one byte a sample.
        EncodingCase{"Bits8", 8, {0x12FF, 0xABC0, 0x1230, 0x00FF}, {0x12, 0xAB, 0x12, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
  const char* name;
  CfaPattern cfa;
  std::array<const char*, 4> at;  // top left, top right, bottom left, bottom right
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsEachChannelWhereTheBayerOrderHasIt) {
  const PlacementCase& c = GetParam();
  // Each channel differs from the others in both its bytes, so neither a swapped channel nor a
  // mixed-up byte pair can pass unnoticed.
  const std::map<std::string, std::uint16_t> value = {
      {"R", 0x1101}, {"Gr", 0x2202}, {"Gb", 0x3303}, {"B", 0x4404}};
  const Bytes bytes = Encoded(OneCell({0x1101, 0x2202, 0x3303, 0x4404}), c.cfa, 16);
  // Has to stop the test when it fails, since the loop below reads all eight bytes.
  ASSERT_EQ(bytes.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, value.at(c.at[i])) << "position " << i;
}

// Gr is the green that shares a row with red and Gb the one that shares a row with blue. That is
// why GRBG starts with Gr but GBRG with Gb, and why the two greens change places between RGGB and
// BGGR.
INSTANTIATE_TEST_SUITE_P(
    Orders, Placement,
    ::testing::Values(PlacementCase{"Rggb", CfaPattern::kRggb, {"R", "Gr", "Gb", "B"}},
                      PlacementCase{"Grbg", CfaPattern::kGrbg, {"Gr", "R", "B", "Gb"}},
                      PlacementCase{"Gbrg", CfaPattern::kGbrg, {"Gb", "B", "R", "Gr"}},
                      PlacementCase{"Bggr", CfaPattern::kBggr, {"B", "Gb", "Gr", "R"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tests that use these cells look at names and file sizes, not at sample values, so any
// content would do.
CellImage Cells(unsigned width, unsigned height) {
  Result<CellImage> image =
      AllocateCellImage(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  EXPECT_TRUE(image.ok());
  for (std::size_t i = 0; i < image.value().cells.size(); ++i)
    image.value().cells[i] = {static_cast<std::uint16_t>(i), 1, 2, 3};
  return std::move(image.value());
}

class ReencodedFile : public ::testing::Test {
 protected:
  // The input file itself is never created. WriteReencodedRaw gets its cells directly and needs
  // the path just for the name, so a listing of the directory shows nothing but output.
  ReencodedFile() {
    settings = testing::StartUpSettings();
    settings.path = input;
  }
  // Must stay ahead of input, whose initialiser uses it; members are initialised in the order they
  // are declared.
  TempDir dir;
  std::string input = (dir / "scene.raw").string();
  GammaTable table;
  RawSettings settings;
};

// The 16 x 2 cells appear in the name as 32 x 4 samples. Three settings are moved off their
// start-up values so that each one has to reach the name from its own field.
TEST_F(ReencodedFile, NamesDepthGainsAndCurveMark) {
  settings.gainR = -1;
  settings.gainG = 64;
  settings.gainB = 300;
  settings.outputDepth = 12;
  table.curveLoaded = 1;

  Status written = WriteReencodedRaw(input, Cells(16, 2), settings, table);
  ASSERT_TRUE(written.ok()) << written.error().message;
  const std::string name = "scene_(32x4)_RGB(-01-064-300)_G_12Bits.raw";
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{name});
  // Four samples of 12 bits are 48 bits, so the 32 cells take 192 bytes.
  EXPECT_EQ(fs::file_size(dir / name), 6u * 16 * 2) << "6 bytes per cell at 12 bits";
}

// An image without rows still counts as a success and leaves a file of zero bytes. The name also
// shows the start-up values: gains of 256, 16 bits and no curve mark.
TEST_F(ReencodedFile, NoCellsGiveAnEmptyFile) {
  Status written = WriteReencodedRaw(input, Cells(16, 0), settings, table);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(fs::file_size(dir / "scene_(32x0)_RGB(256-256-256)_16Bits.raw"), 0u);
}

// Without an order there is no telling which sample goes where. The refusal must leave no file
// behind, not even an empty one.
TEST_F(ReencodedFile, WithoutABayerOrderNothingIsWritten) {
  settings.cfa = CfaPattern::kNone;
  Status written = WriteReencodedRaw(input, Cells(16, 2), settings, table);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "no Bayer order selected");
  EXPECT_TRUE(Listing(dir.path()).empty());
}

// Decoding a file with any settings and re-encoding it with the same Bayer
// order puts every processed sample back where it was read from: decoding
// the result plainly gives the same cells, less the bits the depth drops.
struct RoundTripCase {
  const char* name;
  // Size of the input in samples. The output can differ: widths are rounded up to a multiple of 32
  // and an odd last row is dropped, so 33 x 3 comes out as 64 x 2.
  unsigned width, height;
  InputDepth depth;
  bool packed;
  CfaPattern cfa;
  // Order R, G, B. They act when the input is decoded; the writer records them in the name but
  // does not apply them again.
  std::int32_t gains[3];
  std::int32_t offset;  // added, held to 0..65535
  bool curve;
  unsigned outBits;
  // Expected file name, with the size after widening and the gains used for decoding.
  const char* output;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodingTheOutputGivesTheSameCells) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  const std::string input = (dir / "scene.raw").string();
  const unsigned inBits = FindInputDepth(c.depth)->bits;
  // Seeded from the size, so each case sees the same samples on every run and a failure can be
  // repeated.
  std::mt19937 random(c.width * 131 + c.height);
  std::vector<std::uint16_t> samples(std::size_t{c.width} * c.height);
  // Keeps the top inBits bits of each 32-bit random number, so samples cover the full range of the
  // input depth and never exceed it.
  for (std::uint16_t& s : samples)
    s = static_cast<std::uint16_t>(random() >> (32 - inBits));
  testing::WriteFile(input, testing::EncodeRaw(samples, c.width, c.height, inBits, c.packed));

  testing::FakeSettings source;
  source.SetGeometry(c.width, c.height, c.depth, c.packed, c.cfa);
  source.values.gainR = c.gains[0];
  source.values.gainG = c.gains[1];
  source.values.gainB = c.gains[2];
  source.values.obOffset = c.offset;
  source.values.outputDepth = c.outBits;
  GammaTable table;
  if (c.curve) {
    // A falling curve from 65535 at 0 to 43690 at 65535. It fits 16 bits without wrapping and is
    // far from the identity, so applying it a second time would change the cells.
    for (std::uint32_t v = 0; v < 65536; ++v)
      table.entries[v] = static_cast<std::uint16_t>(65535 - v / 3);
    table.curveLoaded = 1;
  }
  // Taken after all source values are set, since later changes to source would not be part of this
  // copy.
  const RawSettings settings = source.ForRow(input);
  Result<CellImage> cells = DecodeRawFile(settings, table);
  ASSERT_TRUE(cells.ok()) << cells.error().message;
  // Decoded a second time because the writer takes its cells by move; this image is kept as the
  // reference for the comparison.
  Result<CellImage> original = DecodeRawFile(settings, table);
  ASSERT_TRUE(original.ok());

  Status written = WriteReencodedRaw(input, std::move(cells.value()), settings, table);
  ASSERT_TRUE(written.ok()) << written.error().message;
  const fs::path output = dir / c.output;
  ASSERT_TRUE(fs::exists(output)) << "files: " << ::testing::PrintToString(Listing(dir.path()));

  const Array2DRef<const BayerCell> expected = original.value().View();
  const unsigned outBits = c.outBits;
  // Four samples per cell: 32 x 2 cells at 12 bits make 64 * 4 * 12 / 8 = 384 bytes.
  EXPECT_EQ(fs::file_size(output), expected.width * expected.height * 4 * outBits / 8);
  // The bits that survive the output depth. For 12 bits the shift gives 0xFFFF0, which the cast
  // cuts to 0xFFF0; for 8 bits the mask is 0xFF00 and for 16 it keeps everything.
  const auto mask = static_cast<std::uint16_t>(0xFFFF << (16 - outBits));

  // Whole rows fill whole 32-bit words, so both layouts read it the same.
  for (const bool packed : {false, true}) {
    // Built from scratch and not from the input's settings, because gains, offset and curve are
    // already worked into the output samples and would otherwise act twice.
    RawSettings plain;
    plain.path = output.string();
    // Cells back to samples. The width is already a multiple of 32 and the height even, so this
    // decode neither widens nor drops anything.
    plain.width = static_cast<std::uint16_t>(2 * expected.width);
    plain.height = static_cast<std::uint16_t>(2 * expected.height);
    plain.layout.depth = outBits;
    plain.layout.packing = packed ? Packing::kPacked : Packing::kAligned;
    plain.cfa = c.cfa;
    // A gain of 256 leaves samples as they are.
    plain.gainR = plain.gainG = plain.gainB = 256;
    std::string warning;
    Result<CellImage> again = DecodeRawFile(plain, GammaTable(), &warning);
    ASSERT_TRUE(again.ok()) << again.error().message;
    // A warning is reported apart from the result, so a successful decode alone would not reveal
    // one.
    EXPECT_EQ(warning, "");
    const Array2DRef<const BayerCell> actual = again.value().View();
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (std::size_t y = 0; y < actual.height; ++y) {
      for (std::size_t x = 0; x < actual.width; ++x) {
        const BayerCell& a = actual(y, x);
        const BayerCell& e = expected(y, x);
        // At 12 bits a decoded 0xABCD is stored as 0xABC and read back as 0xABC0, which is 0xABCD
        // & 0xFFF0. The assertion ends the test at the first wrong cell instead of reporting
        // thousands.
        ASSERT_TRUE(a.R == (e.R & mask) && a.Gr == (e.Gr & mask) && a.Gb == (e.Gb & mask) &&
                    a.B == (e.B & mask))
            << "cell " << x << ", " << y << (packed ? " packed" : " aligned");
      }
    }
  }
}

// Between them the cases use all four Bayer orders, all four input depths and the three output
// depths. The blue gain of -1 appears as --01 in the expected name: a separating dash followed by
// the padded -01.
INSTANTIATE_TEST_SUITE_P(
    Settings, RoundTrip,
    ::testing::Values(RoundTripCase{"Rggb16Bits",
                                    64,
                                    4,
                                    InputDepth::k16,
                                    false,
                                    CfaPattern::kRggb,
                                    {256, 256, 256},
                                    0,
                                    false,
                                    16,
                                    "scene_(64x4)_RGB(256-256-256)_16Bits.raw"},
                      // Width 40 is widened to 64 and the odd last row is dropped.
                      RoundTripCase{"Grbg12BitsPackedWithGainsAndOffset",
                                    40,
                                    5,
                                    InputDepth::k12,
                                    true,
                                    CfaPattern::kGrbg,
                                    {300, 512, 64},
                                    -64,
                                    false,
                                    16,
                                    "scene_(64x4)_RGB(300-512-064)_16Bits.raw"},
                      RoundTripCase{"Gbrg10BitsWithCurve",
                                    96,
                                    6,
                                    InputDepth::k10,
                                    false,
                                    CfaPattern::kGbrg,
                                    {256, 128, -1},
                                    32,
                                    true,
                                    16,
                                    "scene_(96x6)_RGB(256-128--01)_G_16Bits.raw"},
                      RoundTripCase{"Bggr8Bits",
                                    33,
                                    3,
                                    InputDepth::k8,
                                    false,
                                    CfaPattern::kBggr,
                                    {256, 256, 256},
                                    0,
                                    false,
                                    16,
                                    "scene_(64x2)_RGB(256-256-256)_16Bits.raw"},
                      RoundTripCase{"Grbg12BitsOut",
                                    64,
                                    4,
                                    InputDepth::k16,
                                    false,
                                    CfaPattern::kGrbg,
                                    {256, 256, 256},
                                    0,
                                    false,
                                    12,
                                    "scene_(64x4)_RGB(256-256-256)_12Bits.raw"},
                      RoundTripCase{"Bggr8BitsOut",
                                    32,
                                    6,
                                    InputDepth::k16,
                                    true,
                                    CfaPattern::kBggr,
                                    {256, 300, 256},
                                    0,
                                    false,
                                    8,
                                    "scene_(32x6)_RGB(256-300-256)_8Bits.raw"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva
