/*
 * Pins down how rows of raw samples map from file bytes to 16-bit plane values, and how layouts
 * are measured and validated. Worked examples and a generated bit stream go through UnpackRow,
 * which left-aligns a sample in 16 bits by a shift of 16 - depth. The layout tests then check the
 * numbers that locate such a row: its bytes, its pitch, its start bit after the header and the
 * file size they imply. The last two cover refusal messages and packing names.
 */
#include "core/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/row_unpack.h"

namespace mirelva {
namespace {

struct UnpackCase {
  std::string name;
  RawLayout layout;
  std::vector<std::uint8_t> bytes;
  // Also fixes how many samples are asked for, so a part-group case differs from the full one only
  // by a shorter list here.
  std::vector<std::uint16_t> plane;
};

std::vector<std::uint16_t> Unpack(const UnpackCase& c) {
  std::vector<std::uint16_t> out(c.plane.size());
  UnpackRow(c.layout, c.bytes.data(), 0, out.size(), out.data());
  return out;
}

class GroupUnpackTest : public testing::TestWithParam<UnpackCase> {};

TEST_P(GroupUnpackTest, GivesThePlaneValues) {
  EXPECT_EQ(Unpack(GetParam()), GetParam().plane);
}

// At depth 10 a group is five bytes for four samples: 0x34 with low bits 01 from 0xE4 is 0xD1, and
// shifted left by 6 it is 0x3440.
RawLayout Mipi(unsigned depth, ByteOrder endian = ByteOrder::kLittle) {
  return {.depth = depth, .packing = Packing::kMipi, .endian = endian};
}
// msb tells which end of the 16-bit word holds the sample. For 0xF234 at depth 12, false keeps the
// low bits 0x234 and gives 0x2340; true keeps the top bits and gives 0xF230. The other four bits
// are ignored either way.
RawLayout Word(unsigned depth, bool msb, ByteOrder endian = ByteOrder::kLittle) {
  return {.depth = depth, .packing = Packing::kWord, .msb = msb, .endian = endian};
}

// `unit` over and over, cut at `count` values.
template <typename T>
std::vector<T> Repeat(const std::vector<T>& unit, std::size_t count) {
  std::vector<T> out(count);
  // The unit must not be empty, since its size is the divisor. Eighteen values from a unit of four
  // are four full rounds and two more.
  for (std::size_t i = 0; i < count; ++i)
    out[i] = unit[i % unit.size()];
  return out;
}

// Bytes in file order; values as the 16-bit plane holds them.
INSTANTIATE_TEST_SUITE_P(
    Examples, GroupUnpackTest,
    testing::Values(
        // Bits 9..2 of samples 0-3, then their low bits two by two, sample 0 lowest.
        UnpackCase{
            "Mipi10", Mipi(10), {0x12, 0x34, 0x56, 0x78, 0xE4}, {0x1200, 0x3440, 0x5680, 0x78C0}},
        // A width of 3 reads the whole group and drops its fourth sample.
        UnpackCase{
            "Mipi10PartGroup", Mipi(10), {0x12, 0x34, 0x56, 0x78, 0xE4}, {0x1200, 0x3440, 0x5680}},
        UnpackCase{"Mipi12", Mipi(12), {0xAB, 0xCD, 0x21}, {0xAB10, 0xCD20}},
        UnpackCase{"Mipi12PartGroup", Mipi(12), {0xAB, 0xCD, 0x21}, {0xAB10}},
        // The low six bits of four samples in a 24-bit little-endian field.
        UnpackCase{"Mipi14",
                   Mipi(14),
                   {0x01, 0x02, 0x03, 0x04, 0xC1, 0x0F, 0xFC},
                   {0x0104, 0x02FC, 0x0300, 0x04FC}},
        // Whole groups read wide and the part group after them, from a
        // buffer that ends with the row: nothing past it may be read.
        UnpackCase{"Mipi10EighteenSamples", Mipi(10),
                   Repeat<std::uint8_t>({0x12, 0x34, 0x56, 0x78, 0xE4}, 25),
                   Repeat<std::uint16_t>({0x1200, 0x3440, 0x5680, 0x78C0}, 18)},
        UnpackCase{"Mipi12ElevenSamples", Mipi(12), Repeat<std::uint8_t>({0xAB, 0xCD, 0x21}, 18),
                   Repeat<std::uint16_t>({0xAB10, 0xCD20}, 11)},
        UnpackCase{"Mipi14NineSamples", Mipi(14),
                   Repeat<std::uint8_t>({0x01, 0x02, 0x03, 0x04, 0xC1, 0x0F, 0xFC}, 21),
                   Repeat<std::uint16_t>({0x0104, 0x02FC, 0x0300, 0x04FC}, 9)},
        UnpackCase{"Mipi8", Mipi(8), {0x12, 0xFF}, {0x1200, 0xFF00}},
        UnpackCase{"Mipi16", Mipi(16), {0x34, 0x12}, {0x1234}},
        UnpackCase{"Mipi16Big", Mipi(16, ByteOrder::kBig), {0x12, 0x34}, {0x1234}},
        UnpackCase{"Word12Low", Word(12, false), {0x34, 0xF2}, {0x2340}},
        UnpackCase{"Word12Top", Word(12, true), {0x34, 0xF2}, {0xF230}},
        UnpackCase{"Word10Big", Word(10, false, ByteOrder::kBig), {0xFE, 0x01}, {0x8040}},
        UnpackCase{"Word14TopBig", Word(14, true, ByteOrder::kBig), {0xAB, 0xCF}, {0xABCC}},
        UnpackCase{"Word16Big", Word(16, false, ByteOrder::kBig), {0x12, 0x34}, {0x1234}},
        UnpackCase{"Aligned16Big",
                   {.depth = 16, .endian = ByteOrder::kBig},
                   {0x12, 0x34, 0xAB, 0xCD},
                   {0x1234, 0xABCD}}),
    [](const testing::TestParamInfo<UnpackCase>& info) { return info.param.name; });

// A bit stream may start at any bit of its first byte: nineteen samples (two
// runs of eight and three more) written LSB-first from bit `phase`, with the
// bits before and after them set, come back whole at every depth and phase.
TEST(UnpackRowTest, ReadsTheBitStreamFromAnyPhase) {
  for (unsigned depth : kLayoutDepths) {
    for (unsigned phase = 0; phase < (depth == 16 ? 1u : 8u); ++phase) {
      SCOPED_TRACE("depth " + std::to_string(depth) + " phase " + std::to_string(phase));
      constexpr std::size_t kCount = 19;
      std::vector<std::uint16_t> values(kCount), expected(kCount);
      // Rounds the stream up to whole bytes, then adds kUnpackSlack bytes: depth 10 at phase 3
      // takes (3 + 190 + 7) / 8 = 25 bytes before the slack. Filling with ones lets a stray
      // neighbour bit show up as a wrong sample.
      std::vector<std::uint8_t> bytes((phase + kCount * depth + 7) / 8 + kUnpackSlack, 0xFF);
      for (std::size_t i = 0; i < kCount; ++i) {
        // At depth 10 the first value is 0x9E37 & 0x3FF = 0x237, and its plane value 0x237 << 6 =
        // 0x8DC0.
        values[i] = static_cast<std::uint16_t>((0x9E37u * (i + 1)) & ((1u << depth) - 1));
        expected[i] = static_cast<std::uint16_t>(values[i] << (16 - depth));
        for (unsigned b = 0; b < depth; ++b) {
          const std::size_t bit = phase + i * depth + b;
          // The buffer starts as ones, so only zero bits need writing. At depth 10 and phase 3,
          // bit 0 of sample 1 is stream bit 13, which is bit 5 of byte 1.
          if (!(values[i] >> b & 1)) bytes[bit / 8] &= static_cast<std::uint8_t>(~(1u << bit % 8));
        }
      }
      std::vector<std::uint16_t> out(kCount);
      UnpackRow({.depth = depth, .packing = Packing::kPacked}, bytes.data(), phase, kCount,
                out.data());
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(LayoutTest, RowBytesAndPitchFollowThePacking) {
  struct Case {
    RawLayout layout;
    std::uint32_t width;
    std::uint64_t rowBytes, pitch;
  };
  // Five 10-bit samples are 50 bits, so 7 bytes, yet MIPI stores whole groups and needs 10.
  // Aligned rows are padded, here from 7 or 6 bytes to 8. A pitch of 0 means packed rows follow
  // each other at bit level. A given stride replaces the pitch and leaves rowBytes alone.
  const Case cases[] = {
      {{.depth = 10, .packing = Packing::kAligned}, 5, 7, 8},
      {{.depth = 10, .packing = Packing::kPacked}, 5, 7, 0},
      {{.depth = 10, .packing = Packing::kMipi}, 5, 10, 10},
      {{.depth = 12, .packing = Packing::kMipi}, 3, 6, 6},
      {{.depth = 14, .packing = Packing::kMipi}, 4, 7, 7},
      {{.depth = 14, .packing = Packing::kAligned}, 3, 6, 8},
      {{.depth = 12, .packing = Packing::kWord}, 3, 6, 6},
      {{.depth = 10, .packing = Packing::kMipi, .stride = 64}, 5, 10, 64},
      {{.depth = 10, .packing = Packing::kPacked, .stride = 16}, 5, 7, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowBytes(c.layout, c.width), c.rowBytes) << NameOf(c.layout.packing) << c.width;
    EXPECT_EQ(RowPitch(c.layout, c.width), c.pitch) << NameOf(c.layout.packing) << c.width;
  }
}

TEST(LayoutTest, RowsStartAfterTheHeader) {
  const RawLayout packed{.depth = 10, .packing = Packing::kPacked, .header = 3};
  // Row 1 begins at bit 24 + 50 = 74, inside a byte: without a stride, packed rows need not be
  // byte-aligned.
  EXPECT_EQ(RowStartBit(packed, 5, 1), 3 * 8 + 50u);
  EXPECT_EQ(ExpectedBytes(packed, 5, 3), 3 + 19u);  // 150 bits
  RawLayout strided = packed;
  strided.stride = 16;
  EXPECT_EQ(RowStartBit(strided, 5, 2), (3 + 32) * 8u);
  // The last row counts with its full stride: 3 + 3 * 16 = 51 bytes.
  EXPECT_EQ(ExpectedBytes(strided, 5, 3), 3 + 48u);
}

TEST(LayoutTest, CheckNamesTheOptionAndBothNumbers) {
  struct Case {
    RawLayout layout;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {{.depth = 14, .packing = Packing::kPacked}, ""},
      {{.depth = 16, .packing = Packing::kAligned, .endian = ByteOrder::kBig}, ""},
      {{.depth = 10, .packing = Packing::kWord, .msb = true, .endian = ByteOrder::kBig}, ""},
      {{.depth = 11}, "--depth 11 is not one of 8, 10, 12, 14, 16"},
      {{.depth = 12, .packing = Packing::kMipi, .msb = true},
       "--msb is for --packing word only, not mipi"},
      {{.depth = 10, .packing = Packing::kAligned, .endian = ByteOrder::kBig},
       "--endian big needs --packing word or --depth 16, not --packing aligned at depth 10"},
      {{.depth = 10, .packing = Packing::kMipi, .stride = 9},
       "--stride 9 is smaller than the 10 bytes a row of 5 samples occupies"},
  };
  for (const Case& c : cases) {
    // Width 5 matters to the stride case: two MIPI groups of five bytes make the 10 that a stride
    // of 9 falls short of.
    const Status status = CheckLayout(c.layout, 5);
    EXPECT_EQ(status ? std::string() : status.error().message, c.message);
  }
}

TEST(LayoutTest, PackingNamesGoBothWays) {
  // Walking kPackings brings a newly added packing under test with no edit here.
  for (const PackingName& entry : kPackings)
    EXPECT_EQ(FindPacking(NameOf(entry.packing)), entry.packing);
  EXPECT_EQ(FindPacking("foo"), std::nullopt);
}

}  // namespace
}  // namespace mirelva
