#include "core/raw_reader.h"

#include <gtest/gtest.h>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::TempDir;
using testing::WriteFile;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::uint16_t>;

RawSettings Settings(const std::string& path, unsigned width, unsigned height, InputDepth depth,
                     bool packed) {
  RawSettings s = testing::WithGeometry({}, width, height, depth, packed, CfaPattern::kRggb);
  s.path = path;
  return s;
}

// The samples of `plane` inside the stored width, row after row.
Samples Stored(const SamplePlane& plane, unsigned width) {
  Samples out;
  for (unsigned y = 0; y < plane.planeHeight; ++y)
    for (unsigned x = 0; x < width; ++x)
      out.push_back(plane.View()(y, x));
  return out;
}

struct LayoutCase {
  const char* name;
  InputDepth depth;
  bool packed;
  unsigned width, height;
  Bytes file;
  Samples expected;  // left-justified, stored columns only
};

class ReadLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ReadLayout, DecodesTheBitLayout) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "in.raw", c.file);
  std::string warning;
  Result<SamplePlane> plane = ReadSamplePlane(
      Settings((dir / "in.raw").string(), c.width, c.height, c.depth, c.packed), &warning);
  ASSERT_TRUE(plane.ok()) << plane.error().message;
  EXPECT_EQ(Stored(plane.value(), c.width), c.expected);
  EXPECT_EQ(warning, "");
}

// Byte examples of each depth, then the layouts. A row-aligned row fills whole
// 32-bit words; the bytes up to the next word boundary are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLayout,
    ::testing::Values(
        LayoutCase{"Bits8", InputDepth::k8, true, 1, 1, {0xAB}, {0xAB00}},
        LayoutCase{"Bits16LowByteFirst", InputDepth::k16, true, 1, 1, {0x34, 0x12}, {0x1234}},
        LayoutCase{"Bits12", InputDepth::k12, true, 2, 1, {0x21, 0x43, 0x65}, {0x3210, 0x6540}},
        LayoutCase{"Bits10",
                   InputDepth::k10,
                   true,
                   4,
                   1,
                   {0xFF, 0x07, 0x00, 0x60, 0x55},
                   {0x3FF << 6, 0x001 << 6, 0x200 << 6, 0x155 << 6}},
        // Stride 8: bytes 6 and 7 of each row are padding.
        LayoutCase{
            "Aligned8Width6",
            InputDepth::k8,
            false,
            6,
            2,
            {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE},
            {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800, 0x900, 0xA00, 0xB00, 0xC00}},
        // Stride 8 for 60 bits: the third group yields column 4 and a
        // discarded sample; row 1 starts at offset 8.
        LayoutCase{"Aligned12Width5",
                   InputDepth::k12,
                   false,
                   5,
                   2,
                   {0x01, 0x20, 0x00, 0x02, 0x30, 0x00, 0x05, 0xF0, 0x06, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x07, 0xF0},
                   {0x0010, 0x0020, 0x0020, 0x0030, 0x0050, 0x0060, 0, 0, 0, 0x0070}},
        // Stride 16 for 120 bits: the second group yields columns 8 to 11.
        LayoutCase{"Aligned10Width12",
                   InputDepth::k10,
                   false,
                   12,
                   1,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x08, 0x30, 0x00, 0x01, 0xFF},
                   {0, 0, 0, 0, 0, 0, 0, 0, 1 << 6, 2 << 6, 3 << 6, 4 << 6}},
        // 9 bytes, 6 samples: the second group holds row 0 column 2 and row
        // 1 column 0.
        LayoutCase{"Packed12Width3Height2",
                   InputDepth::k12,
                   true,
                   3,
                   2,
                   {0x01, 0x20, 0x00, 0x03, 0x40, 0x00, 0x05, 0x60, 0x00},
                   {0x010, 0x020, 0x030, 0x040, 0x050, 0x060}},
        // Five groups: the tenth sample of the last is discarded.
        LayoutCase{"Packed12Width3Height3",
                   InputDepth::k12,
                   true,
                   3,
                   3,
                   {0x01, 0x20, 0x00, 0x03, 0x40, 0x00, 0x05, 0x60, 0x00, 0x07, 0x80, 0x00, 0x09,
                    0xF0, 0xFF},
                   {0x010, 0x020, 0x030, 0x040, 0x050, 0x060, 0x070, 0x080, 0x090}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSamplePlane, WidensRowsToMultiplesOf32WithZeros) {
  for (unsigned width : {1u, 31u, 32u, 33u, 2529u}) {
    SCOPED_TRACE(width);
    TempDir dir;
    Samples raw(width * 2, 0xFF);
    WriteFile(dir / "in.raw", testing::EncodeRaw(raw, width, 2, 8, false));
    Result<SamplePlane> plane =
        ReadSamplePlane(Settings((dir / "in.raw").string(), width, 2, InputDepth::k8, false));
    ASSERT_TRUE(plane.ok());
    const unsigned widened = (width + 31) / 32 * 32;
    ASSERT_EQ(plane.value().planeWidth, widened);
    for (unsigned y = 0; y < 2; ++y)
      for (unsigned x = 0; x < widened; ++x)
        ASSERT_EQ(plane.value().View()(y, x), x < width ? 0xFF00 : 0) << x;
  }
}

TEST(ReadSamplePlane, ShortFileReadsMissingBytesAsZeroAndWarns) {
  TempDir dir;
  // 16 bits, width 4: stride 8, 16 bytes expected; the fifth byte is the low
  // half of sample 2, its high half is missing.
  WriteFile(dir / "in.raw", {0x01, 0x02, 0x03, 0x04, 0x05});
  std::string warning;
  Result<SamplePlane> plane =
      ReadSamplePlane(Settings((dir / "in.raw").string(), 4, 2, InputDepth::k16, false), &warning);
  ASSERT_TRUE(plane.ok());
  EXPECT_EQ(Stored(plane.value(), 4), (Samples{0x0201, 0x0403, 0x0005, 0, 0, 0, 0, 0}));
  EXPECT_NE(warning.find("expected 16 bytes, found 5"), std::string::npos) << warning;

  WriteFile(dir / "empty.raw", {});
  warning.clear();
  plane = ReadSamplePlane(Settings((dir / "empty.raw").string(), 4, 2, InputDepth::k12, true),
                          &warning);
  ASSERT_TRUE(plane.ok());
  EXPECT_EQ(Stored(plane.value(), 4), Samples(8, 0));
  EXPECT_NE(warning.find("expected 12 bytes, found 0"), std::string::npos) << warning;
}

TEST(ReadSamplePlane, ZeroGeometryGivesAnEmptyPlane) {
  TempDir dir;
  WriteFile(dir / "in.raw", {1, 2, 3});
  // No rows read; the three bytes are a whole row and more past the end
  // only when rows hold no bytes.
  for (auto [width, height, long_] : {std::tuple{0u, 5u, true}, std::tuple{5u, 0u, false}}) {
    std::string warning;
    Result<SamplePlane> plane = ReadSamplePlane(
        Settings((dir / "in.raw").string(), width, height, InputDepth::k16, false), &warning);
    ASSERT_TRUE(plane.ok());
    EXPECT_EQ(std::size_t{plane.value().planeWidth} * plane.value().planeHeight, 0u);
    EXPECT_EQ(warning, long_
                           ? "file is long: expected 0 bytes, found 3; the rest is not read (try: "
                             "mirelva-cli guess " +
                                 (dir / "in.raw").string() + ")"
                           : "");
  }
}

TEST(ReadSamplePlane, RefusesWhatItCannotRead) {
  TempDir dir;
  WriteFile(dir / "in.raw", {1, 2, 3, 4});
  const std::string file = (dir / "in.raw").string();
  struct Case {
    RawSettings settings;
    const char* reason;
  };
  RawSettings noDepth = Settings(file, 2, 1, InputDepth::kNone, false);
  RawSettings depth11 = Settings(file, 2, 1, InputDepth::k8, false);
  depth11.layout.depth = 11;
  const Case cases[] = {
      {Settings((dir / "missing.raw").string(), 2, 1, InputDepth::k8, false),
       "cannot open: No such file or directory"},
      {Settings(dir.path().string(), 2, 1, InputDepth::k8, false), "is a directory"},
      {Settings(file, 65505, 1, InputDepth::k8, false), "width 65505 is above"},
      {noDepth, "no input depth selected"},
      {depth11, "--depth 11 is not one of 8, 10, 12, 14, 16"},
  };
  for (const Case& c : cases) {
    Result<SamplePlane> plane = ReadSamplePlane(c.settings);
    ASSERT_FALSE(plane.ok()) << c.reason;
    EXPECT_NE(plane.error().message.find(c.reason), std::string::npos) << plane.error().message;
  }
}

struct RoundTripCase {
  InputDepth depth;
  bool packed;
  unsigned width, height;
};

class ReadRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Random samples written by the bit-by-bit test encoder come back exactly,
// left-justified, at every depth, layout and row phase.
TEST_P(ReadRoundTrip, GetsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  const unsigned bits = FindInputDepth(c.depth)->bits;
  const Samples raw =
      testing::RandomSamples(std::size_t{c.width} * c.height, bits, c.width * 131 + c.height);

  TempDir dir;
  WriteFile(dir / "in.raw", testing::EncodeRaw(raw, c.width, c.height, bits, c.packed));
  std::string warning;
  Result<SamplePlane> plane = ReadSamplePlane(
      Settings((dir / "in.raw").string(), c.width, c.height, c.depth, c.packed), &warning);
  ASSERT_TRUE(plane.ok());
  EXPECT_EQ(warning, "");
  Samples expected = raw;
  for (auto& v : expected)
    v = static_cast<std::uint16_t>(v << (16 - bits));
  EXPECT_EQ(Stored(plane.value(), c.width), expected);
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  // The last size is over two megabytes at every depth: the file is read in
  // several windows, and rows cross from one into the next.
  for (const DepthFormat& format : kInputDepths)
    for (bool packed : {false, true})
      for (auto [w, h] : {std::pair{1u, 3u},
                          {3u, 3u},
                          {5u, 4u},
                          {9u, 3u},
                          {33u, 5u},
                          {100u, 3u},
                          {6000u, 2u},
                          {2999u, 801u}})
        cases.push_back({format.code, packed, w, h});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllDepthsAndLayouts, ReadRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) {
                           const RoundTripCase& c = info.param;
                           return std::to_string(FindInputDepth(c.depth)->bits) + "Bits" +
                                  (c.packed ? "Packed" : "Aligned") + std::to_string(c.width) +
                                  "x" + std::to_string(c.height);
                         });

}  // namespace
}  // namespace mirelva
