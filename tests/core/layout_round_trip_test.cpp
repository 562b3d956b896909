// Every layout written by the test encoder, from its definition, and read
// back through the reader: each combination of depth, packing, byte order,
// word justification, width and row framing must give back the samples it
// was written with, whatever the ignored bits hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/raw_reader.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Widths around the MIPI groups (1, 3, 4, 5) and around the 32-sample
// widening of the plane (31, 33).
constexpr unsigned kWidths[] = {1, 3, 4, 5, 31, 33};
constexpr unsigned kHeight = 3;

// A header and a stride; the stride is given as bytes beyond what a row's
// samples occupy, so that both an exact stride and an odd one are tried.
struct Framing {
  std::uint64_t header;
  bool strided;
  std::uint64_t extra;
};
constexpr Framing kFramings[] = {{0, false, 0}, {5, false, 0}, {0, true, 0}, {3, true, 7}};

std::string Describe(const RawLayout& l, unsigned width) {
  return std::string(NameOf(l.packing)) + " depth " + std::to_string(l.depth) +
         (l.msb ? " msb" : "") + (l.endian == ByteOrder::kBig ? " big" : " little") + " header " +
         std::to_string(l.header) + " stride " + std::to_string(l.stride) + " width " +
         std::to_string(width);
}

class LayoutRoundTrip : public ::testing::TestWithParam<Packing> {};

TEST_P(LayoutRoundTrip, ReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string path = (dir / "in.raw").string();
  std::mt19937 random(7);
  unsigned accepted = 0, refused = 0;
  for (const unsigned depth : kLayoutDepths)
    for (const ByteOrder endian : {ByteOrder::kLittle, ByteOrder::kBig})
      for (const bool msb : {false, true})
        for (const unsigned width : kWidths)
          for (const Framing& framing : kFramings) {
            RawLayout layout{.depth = depth,
                             .packing = GetParam(),
                             .msb = msb,
                             .endian = endian,
                             .header = framing.header};
            if (framing.strided) layout.stride = RowBytes(layout, width) + framing.extra;
            SCOPED_TRACE(Describe(layout, width));

            RawSettings settings;
            settings.path = path;
            settings.width = static_cast<std::uint16_t>(width);
            settings.height = kHeight;
            settings.layout = layout;
            if (const Status valid = CheckLayout(layout, width); !valid) {
              // Refused before any byte is read, with the same message.
              ++refused;
              const Result<SamplePlane> plane = ReadSamplePlane(settings);
              ASSERT_FALSE(plane.ok());
              EXPECT_EQ(plane.error().message, valid.error().message);
              continue;
            }
            ++accepted;

            std::vector<std::uint16_t> samples(std::size_t{width} * kHeight);
            for (std::uint16_t& v : samples)
              v = static_cast<std::uint16_t>(random() & ((1u << depth) - 1));
            WriteFile(path, testing::EncodeLayout(samples, width, kHeight, layout, true));

            std::string warning;
            const Result<SamplePlane> plane = ReadSamplePlane(settings, &warning);
            ASSERT_TRUE(plane.ok()) << plane.error().message;
            EXPECT_EQ(warning, "");
            const auto view = plane.value().View();
            ASSERT_EQ(view.width, 32u * ((width + 31) / 32));
            ASSERT_EQ(view.height, kHeight);
            for (unsigned y = 0; y < kHeight; ++y)
              for (unsigned x = 0; x < view.width; ++x) {
                const unsigned expected =
                    x < width ? unsigned{samples[y * width + x]} << (16 - depth) : 0;
                ASSERT_EQ(view(y, x), expected) << "at " << x << ", " << y;
              }
          }
  // Each packing has valid layouts; all but `word` refuse --msb, and with it
  // some combinations.
  EXPECT_GT(accepted, 0u);
  EXPECT_EQ(refused > 0, GetParam() != Packing::kWord);
}

INSTANTIATE_TEST_SUITE_P(Packings, LayoutRoundTrip,
                         ::testing::Values(Packing::kAligned, Packing::kPacked, Packing::kMipi,
                                           Packing::kWord),
                         [](const ::testing::TestParamInfo<Packing>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
}  // namespace mirelva
