#include "core/image_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/raw_reader.h"
#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Small images written by another program, ImageMagick, so that the tests
// see what such files hold rather than what this code expects of them.
const std::filesystem::path kImages = MIRELVA_TEST_IMAGES;

std::optional<ImageKind> KindOf(const Bytes& file) {
  std::vector<std::uint8_t> run;
  return FindImageSignature(
      [&](std::uint64_t offset, std::size_t count) {
        run.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i)
          if (offset + i < file.size()) run[i] = file[offset + i];
        return run.data();
      },
      file.size());
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct KindCase {
  const char* name;
  const char* file;
  ImageKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageFiles : public ::testing::TestWithParam<KindCase> {};

// Every front end reads through the raw reader: it names the kind, and with
// anyBytes decodes the bytes all the same.
TEST_P(ImageFiles, AreNamedAndRefusedUnlessAnyBytes) {
  const KindCase& c = GetParam();
  const Bytes file = ReadFile(kImages / c.file);
  EXPECT_EQ(KindOf(file), c.kind);

  RawSettings settings;
  settings.width = 24;
  settings.height = 16;
  settings.layout.depth = 8;
  settings.path = (kImages / c.file).string();
  const Result<SamplePlane> refused = ReadSamplePlane(settings);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "is a " + std::string(ImageKindName(c.kind)) + " image, not a raw capture");

  settings.anyBytes = true;
  const Result<SamplePlane> read = ReadSamplePlane(settings);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().View()(0, 1), std::uint16_t{file[1]} << 8);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFiles,
    ::testing::Values(KindCase{"Jpeg", "photo.jpg", ImageKind::kJpeg},
                      KindCase{"Png", "photo.png", ImageKind::kPng},
                      KindCase{"Gif", "photo.gif", ImageKind::kGif},
                      KindCase{"BmpVersion3", "photo-v3.bmp", ImageKind::kBmp},
                      KindCase{"BmpVersion5", "photo-v5.bmp", ImageKind::kBmp},
                      KindCase{"TiffLittleEndian", "photo-le.tif", ImageKind::kTiff},
                      KindCase{"TiffBigEndianCompressed", "photo-be.tif", ImageKind::kTiff},
                      KindCase{"BigTiff", "photo-big.tif", ImageKind::kTiff}),
    [](const auto& info) { return std::string(info.param.name); });

// Headers that start as an image's but disagree with themselves or with the
// file are not an image's: one field changed in a real file each.
TEST(ImageSignature, AHeaderThatDoesNotFitTheFileIsNoImage) {
  const struct {
    const char* name;
    const char* file;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"jpeg cut inside its first segment", "photo.jpg", [](Bytes& f) { f.resize(12); }},
      {"jpeg whose first segment is not followed by a marker", "photo.jpg",
       [](Bytes& f) { f[4] = 0, f[5] = 0x30, f[6] = 'X'; }},
      {"png without its header chunk", "photo.png", [](Bytes& f) { f[15] = 'X'; }},
      {"png of depth 3", "photo.png", [](Bytes& f) { f[24] = 3; }},
      {"gif of no known version", "photo.gif", [](Bytes& f) { f[4] = '0'; }},
      {"bmp longer than the file", "photo-v3.bmp",
       [](Bytes& f) { Put32(f, 2, static_cast<std::uint32_t>(f.size() + 1)); }},
      {"bmp pixels inside the header", "photo-v3.bmp", [](Bytes& f) { Put32(f, 10, 40); }},
      {"bmp of an unknown header size", "photo-v5.bmp", [](Bytes& f) { Put32(f, 14, 41); }},
      {"tiff directory past the end", "photo-le.tif",
       [](Bytes& f) { Put32(f, 4, static_cast<std::uint32_t>(f.size() - 4)); }},
      {"tiff directory inside the header", "photo-le.tif", [](Bytes& f) { Put32(f, 4, 4); }},
      {"tiff directory of tags out of order", "photo-le.tif",
       [](Bytes& f) {
         const std::size_t directory = f[4] | f[5] << 8 | f[6] << 16 | std::size_t{f[7]} << 24;
         std::swap_ranges(f.begin() + directory + 2, f.begin() + directory + 14,
                          f.begin() + directory + 14);
       }},
      {"tiff of version 41", "photo-le.tif", [](Bytes& f) { f[2] = 41; }},
      {"an empty file", "photo.png", [](Bytes& f) { f.clear(); }},
  };
  for (const auto& c : cases) {
    Bytes file = ReadFile(kImages / c.file);
    ASSERT_TRUE(KindOf(file).has_value()) << c.name;
    c.change(file);
    EXPECT_EQ(KindOf(file), std::nullopt) << c.name;
  }
}

// Headers no fixture shows, each laid out field by field.
TEST(ImageSignature, FindsJpegsWithoutJfifAndDngs) {
  // Exif: start of image, APP1 of 16 bytes holding "Exif\0\0" and a TIFF
  // header, then a quantisation table.
  const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E',  'x',  'i',
                      'f',  0,    0,    'I',  'I',  42,   0,    8,    0,
                      0,    0,    0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xD9};
  EXPECT_EQ(KindOf(exif), ImageKind::kJpeg);
  // Tables first: DQT of 3 bytes, DHT of 3 bytes, then the scan.
  const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC4, 0x00,
                        0x03, 0x00, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9};
  EXPECT_EQ(KindOf(tables), ImageKind::kJpeg);
  // A directory at 8 of two entries, ImageWidth (SHORT) and DNGVersion
  // (BYTE x 4), then no next directory.
  const Bytes dng = {'I', 'I', 42, 0,    8,    0, 0, 0, 2, 0, 0x00, 0x01, 3, 0, 1, 0, 0, 0, 4,
                     0,   0,   0,  0x12, 0xC6, 1, 0, 4, 0, 0, 0,    1,    4, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(KindOf(dng), ImageKind::kDng);
}

// No capture is taken for an image: noise, and scenes from dark to clipped
// in every layout, behind headers of junk and at strides with junk between
// rows.
TEST(ImageSignature, NoCaptureIsTakenForAnImage) {
  std::size_t checked = 0;
  for (unsigned seed = 0; seed < 10000; ++seed) {
    const Bytes noise = testing::Noise(64 + seed * 7 % 8000, seed);
    ASSERT_EQ(KindOf(noise), std::nullopt) << "noise " << seed;
    ++checked;
  }
  constexpr unsigned kWidth = 48, kHeight = 32;
  for (const unsigned depth : kLayoutDepths)
    for (const Packing packing :
         {Packing::kAligned, Packing::kPacked, Packing::kMipi, Packing::kWord})
      for (const ByteOrder endian : {ByteOrder::kLittle, ByteOrder::kBig})
        for (const bool msb : {false, true})
          for (const std::uint64_t header : {0, 16, 512})
            for (const bool strided : {false, true}) {
              RawLayout layout{.depth = depth,
                               .packing = packing,
                               .msb = msb,
                               .endian = endian,
                               .header = header};
              if (strided) layout.stride = RowBytes(layout, kWidth) + 13;
              if (!CheckLayout(layout, kWidth)) continue;
              for (unsigned seed = 0; seed < 24; ++seed) {
                // Dark, as exposed, and clipped over much of the frame.
                const double exposure = std::array{0.03, 1.0, 4.0}[seed % 3];
                std::vector<std::uint16_t> samples =
                    seed % 4 == 3
                        ? testing::RandomSamples(kWidth * kHeight, depth, seed)
                        : testing::BayerScene(kWidth, kHeight, depth, CfaPattern::kRggb, seed);
                const double top = (1 << depth) - 1;
                for (std::uint16_t& v : samples)
                  v = static_cast<std::uint16_t>(std::min(top, v * exposure));
                const Bytes file =
                    testing::EncodeLayout(samples, kWidth, kHeight, layout, seed % 2 == 0);
                ASSERT_EQ(KindOf(file), std::nullopt) << NameOf(packing) << " depth " << depth
                                                      << " header " << header << " seed " << seed;
                ++checked;
              }
            }
  EXPECT_GT(checked, 15000u);
  std::printf("%zu captures checked\n", checked);
}

}  // namespace
}  // namespace mirelva
