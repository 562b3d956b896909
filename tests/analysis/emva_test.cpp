// The characterisation against a simulated camera whose figures are known,
// the same samples in every container and layout, and the descriptor.
#include "analysis/emva.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>

#include "analysis/emva_descriptor.h"
#include "analysis/emva_files.h"
#include "analysis/emva_measure.h"
#include "analysis/emva_spatial.h"
#include "tests/support/emva_camera.h"
#include "tests/support/files.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::emva {
namespace {

using testing::EmvaCamera;
using testing::EmvaSeries;
using testing::TempDir;

// ---- The descriptor ----

TEST(EmvaDescriptor, ReadsSeriesCommentsAndPaths) {
  const char* text =
      "# made by hand\r\n"
      "v 4.0\n"
      "\n"
      "n 12 640 480\n"
      "b 1000,5 2,5e3\n"
      "i dir\\a 1.png\n"
      "i /abs/b.png\n"
      "  # between images\n"
      "d 1000\n"
      "i c.raw\n"
      "i c.raw\n"
      "i c.raw\n";
  Result<Descriptor> d = ParseDescriptor(text, "set");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d.value().version, "4.0");
  EXPECT_EQ(d.value().bits, 12u);
  EXPECT_EQ(d.value().width, 640u);
  EXPECT_EQ(d.value().height, 480u);
  ASSERT_EQ(d.value().series.size(), 2u);
  const ImageSeries& b = d.value().series[0];
  EXPECT_TRUE(b.bright);
  EXPECT_DOUBLE_EQ(b.exposureNs, 1000.5);
  EXPECT_DOUBLE_EQ(*b.photons, 2500);
  EXPECT_EQ(b.images, (std::vector<std::string>{"set/dir/a 1.png", "/abs/b.png"}));
  EXPECT_FALSE(d.value().series[1].bright);
  EXPECT_FALSE(d.value().series[1].photons);
  EXPECT_EQ(d.value().series[1].images.size(), 3u);
}

struct BadDescriptor {
  const char* name;
  const char* text;
  const char* error;
};

class EmvaDescriptorErrors : public ::testing::TestWithParam<BadDescriptor> {};

TEST_P(EmvaDescriptorErrors, NameTheLine) {
  Result<Descriptor> d = ParseDescriptor(GetParam().text, "");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmvaDescriptorErrors,
    ::testing::Values(
        BadDescriptor{"NoSize", "v 4.0\nd 0\ni a\ni b\n", "no 'n BITS WIDTH HEIGHT' line"},
        BadDescriptor{"BitsOutOfRange", "n 17 4 4\n", "line 1: '17' is not a depth in 1..16 bits"},
        BadDescriptor{"SideMissing", "# x\nn 12 4\n", "line 2: 'n' needs BITS WIDTH HEIGHT"},
        BadDescriptor{"ZeroHeight", "n 12 4 0\n",
                      "line 1: '0' is not a side in 1..65504 photosites"},
        BadDescriptor{"BrightWithoutPhotons", "n 8 4 4\nb 100\ni a\ni b\n",
                      "line 2: 'b' needs EXPOSURE_NS PHOTONS"},
        BadDescriptor{"NegativeExposure", "n 8 4 4\nd -1\n",
                      "line 2: '-1' is not an exposure time in ns"},
        BadDescriptor{"ImageFirst", "n 8 4 4\ni a\n",
                      "line 2: an image before any 'b' or 'd' line"},
        BadDescriptor{"OneImage", "n 8 4 4\nd 1\ni a\nd 2\ni a\ni b\n",
                      "line 2: a series needs two or more images, this one has 1"},
        BadDescriptor{"UnknownKey", "n 8 4 4\nx 1\n", "line 2: 'x' is none of v, n, b, d, i"},
        BadDescriptor{"TwoSizes", "n 8 4 4\nn 8 4 4\n",
                      "line 2: a second 'n' line; the images have one size"},
        BadDescriptor{"NoSeries", "n 8 4 4\n", "no 'b' or 'd' series of images"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cosine of amplitude A along N photosites puts (A N / 2)^2 of power at
// its frequency, a deviation of A sqrt(N) / 2, and none elsewhere; lengths of
// several small factors and a prime one alike.
TEST(EmvaSpectrogram, FindsACosineAtItsFrequency) {
  for (std::uint32_t width : {30u, 7u, 64u}) {
    Grid grid{width, 3, {}};
    const std::uint32_t cycles = 2;
    for (std::uint32_t r = 0; r < grid.height; ++r)
      for (std::uint32_t c = 0; c < width; ++c)
        grid.values.push_back(100 + 5 * std::cos(2 * M_PI * cycles * c / width));
    const Spectrogram s = HorizontalSpectrogram(grid);
    ASSERT_EQ(s.frequency.size(), width / 2 + 1);
    for (std::size_t k = 0; k < s.frequency.size(); ++k)
      EXPECT_NEAR(s.deviation[k], k == cycles ? 5 * std::sqrt(width) / 2 : 0, 1e-9)
          << width << " " << k;
    EXPECT_DOUBLE_EQ(s.frequency[cycles], static_cast<double>(cycles) / width);
  }
}

// Each frequency's deviation is the root mean power of the direct sum
// over every line, for noise on grids whose sides are a prime, an odd and an
// even length: the batched real transform gives the definition's numbers.
TEST(EmvaSpectrogram, IsTheDirectSumOfEveryLine) {
  std::mt19937 random(1288);
  std::normal_distribution<double> noise(50, 4);
  for (const std::pair<std::uint32_t, std::uint32_t>& size :
       {std::pair{13u, 6u}, std::pair{45u, 17u}, std::pair{32u, 9u}}) {
    const std::uint32_t width = size.first, height = size.second;
    Grid grid{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
      grid.values.push_back(noise(random));
    double mean = 0;
    for (double v : grid.values)
      mean += v / static_cast<double>(grid.values.size());
    const auto direct = [&](bool alongRows, std::size_t k) {
      const std::uint32_t lines = alongRows ? height : width, length = alongRows ? width : height;
      double power = 0;
      for (std::uint32_t j = 0; j < lines; ++j) {
        std::complex<double> sum = 0;
        for (std::uint32_t i = 0; i < length; ++i)
          sum += (grid.At(alongRows ? j : i, alongRows ? i : j) - mean) *
                 std::polar(1.0, -2 * M_PI * static_cast<double>(i * k) / length);
        power += std::norm(sum);
      }
      return std::sqrt(power / lines / length);
    };
    for (const bool alongRows : {true, false}) {
      const Spectrogram s = alongRows ? HorizontalSpectrogram(grid) : VerticalSpectrogram(grid);
      ASSERT_EQ(s.deviation.size(), (alongRows ? width : height) / 2 + 1);
      for (std::size_t k = 0; k < s.deviation.size(); ++k)
        EXPECT_NEAR(s.deviation[k], direct(alongRows, k), 1e-9 * (1 + direct(alongRows, k)))
            << width << "x" << height << (alongRows ? " rows " : " columns ") << k;
    }
  }
}

// ---- Image containers written with the libraries directly ----

void WritePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
              unsigned depth, const std::vector<std::uint16_t>& dn) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, static_cast<int>(depth), PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(width * depth / 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint16_t v = dn[std::size_t{y} * width + x];
      if (depth == 8) {
        row[x] = static_cast<png_byte>(v);
      } else {
        row[2 * x] = static_cast<png_byte>(v >> 8);
        row[2 * x + 1] = static_cast<png_byte>(v);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WriteTiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               unsigned depth, const std::vector<std::uint16_t>& dn) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, depth);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 7u);
  std::vector<std::uint8_t> row(width * depth / 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint16_t v = dn[std::size_t{y} * width + x];
      if (depth == 8)
        row[x] = static_cast<std::uint8_t>(v);
      else
        std::memcpy(&row[2 * x], &v, 2);
    }
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
}

enum class Container { kPng, kTiff, kRawAligned, kRawPacked, kRawMipi };

// Writes each image in `container` as "sS_I.ext" beside the descriptor.
testing::ImageWriter WriterFor(const std::filesystem::path& folder, const EmvaCamera& c,
                               Container container) {
  return [=](std::size_t s, std::size_t i, const std::vector<std::uint16_t>& dn) {
    const std::string stem = "s" + std::to_string(s) + "_" + std::to_string(i);
    const unsigned depth = c.bits <= 8 ? 8 : 16;
    switch (container) {
      case Container::kPng:
        WritePng(folder / (stem + ".png"), c.width, c.height, depth, dn);
        return stem + ".png";
      case Container::kTiff:
        WriteTiff(folder / (stem + ".tif"), c.width, c.height, depth, dn);
        return stem + ".tif";
      default:
        break;
    }
    const Packing packing = container == Container::kRawAligned  ? Packing::kAligned
                            : container == Container::kRawPacked ? Packing::kPacked
                                                                 : Packing::kMipi;
    const RawLayout layout{.depth = c.bits, .packing = packing};
    testing::WriteFile(folder / (stem + ".raw"),
                       testing::EncodeLayout(dn, c.width, c.height, layout, true));
    return stem + ".raw";
  };
}

// A dataset of the standard's kind: bright pairs at one exposure time with
// the light stepped up past saturation, dark pairs at three exposure times,
// and a dark and a bright stack.
std::vector<EmvaSeries> Plan(const EmvaCamera& c, unsigned steps, unsigned stack) {
  std::vector<EmvaSeries> plan;
  const double exposure = 5e6;  // ns
  const double top = testing::PhotonsForShare(c, 1.15);
  for (unsigned i = 0; i < steps; ++i)
    plan.push_back({true, exposure, top * (i + 0.5) / steps, 2});
  for (double t : {5e6, 5e8, 1e9})
    plan.push_back({false, t, 0, 2});
  plan.push_back({false, exposure, 0, stack});
  plan.push_back({true, exposure, testing::PhotonsForShare(c, 0.5), stack});
  return plan;
}

EmvaCamera BayerCamera() {
  EmvaCamera c;
  c.pattern = PatternOf(*FindCfaOrder(CfaPattern::kRggb));
  c.qe = {{'R', 0.45}, {'G', 0.6}, {'B', 0.35}};
  // Half a doubling above the reference: 283 e-/s of dark current.
  c.temperature = 3.5;
  c.defects = {{10, 20, EmvaCamera::Planted::kHot},
               {51, 33, EmvaCamera::Planted::kDead},
               {70, 7, EmvaCamera::Planted::kNoisy}};
  return c;
}

ImageReading RawReading(Packing packing) {
  ImageReading how;
  how.raw.layout = RawLayout{.depth = 12, .packing = packing};
  return how;
}

Result<Results> Characterised(const std::filesystem::path& descriptor, const Pattern& pattern,
                              ImageReading how = RawReading(Packing::kAligned)) {
  Result<Descriptor> d = ReadDescriptor(descriptor.string());
  if (!d) return d.error();
  std::vector<std::string> warnings;
  return Characterise(d.value(), how, pattern, &warnings);
}

double Value(const ChannelResult& c, const char* key) {
  const Figure& f = c.figures.at(key);
  EXPECT_TRUE(f.value) << c.name << " " << key << ": " << f.note;
  return f.value.value_or(NAN);
}

// Every figure of every channel against the camera's truth. Each tolerance
// is a few times the spread the figure has from this dataset's temporal
// noise, worked out below from the number of photosites and points; where a
// figure also carries a bias of the method (the saturation point lies where
// the variance peaks, a step below the full well) the tolerance says so.
TEST(EmvaCharacterisation, FindsTheSimulatedCamerasFigures) {
  TempDir dir;
  const EmvaCamera camera = BayerCamera();
  const unsigned steps = 40, stack = 16;
  testing::TakeDataset(camera, Plan(camera, steps, stack), dir / "set.txt",
                       WriterFor(dir.path(), camera, Container::kRawAligned));
  Result<Results> run = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_TRUE(run) << run.error().message;
  const Results& r = run.value();
  ASSERT_EQ(r.channels.size(), 4u);
  const auto truths = testing::TruthOf(camera);
  for (const ChannelResult& c : r.channels) {
    SCOPED_TRACE(c.name);
    for (const FigureRow& row : kFigureRows)
      ASSERT_TRUE(c.figures.count(std::string(row.key))) << row.key;
    const testing::EmvaTruth& t = truths.at(c.name);
    const double n = static_cast<double>(t.photosites);
    // A pair's variance over N photosites spreads by sqrt(2 / N) of itself;
    // about 0.6 of the steps lie in the fit range.
    const double fitPoints = 0.6 * steps;
    const double varianceSpread = std::sqrt(2 / n);
    const double k = Value(c, "K");
    EXPECT_NEAR(k, t.gain, 4 * t.gain * varianceSpread / std::sqrt(fitPoints));
    EXPECT_NEAR(Value(c, "inverse_K"), 1 / k, 1e-9);
    // R = K QE comes from means, far steadier than K: QE carries K's spread.
    EXPECT_NEAR(Value(c, "QE"), 100 * t.qe, 100 * t.qe * 5 * varianceSpread / std::sqrt(fitPoints));
    EXPECT_NEAR(Value(c, "responsivity"), t.gain * t.qe, t.gain * t.qe * 0.02);
    // Extrapolated from three dark variances, each spreading by sqrt(2 / N).
    const double sigmaY = Value(c, "sigma_y_dark");
    EXPECT_NEAR(sigmaY, t.sigmaYDark, 4 * t.sigmaYDark * varianceSpread);
    EXPECT_NEAR(Value(c, "sigma_d"), camera.readNoise, camera.readNoise * 6 * varianceSpread);
    const double eMin = 0.5 + std::sqrt(0.25 + sigmaY * sigmaY / (k * k));
    EXPECT_NEAR(Value(c, "u_e_min"), eMin, 1e-9);
    EXPECT_NEAR(Value(c, "u_p_min"), eMin / (Value(c, "QE") / 100), 1e-6);
    // The variance peaks once the first photosites clip: those about four
    // deviations above the mean, of the response non-uniformity and of the
    // shot noise, and within one step of the light below that.
    const double step = testing::PhotonsForShare(camera, 1.15) / steps * t.qe;
    const double eSat = Value(c, "u_e_sat");
    EXPECT_LE(eSat, camera.fullWell + step);
    EXPECT_GE(eSat,
              camera.fullWell * (1 - 4 * t.prnu / 100) - 4 * std::sqrt(camera.fullWell) - step);
    EXPECT_NEAR(Value(c, "u_p_sat"), eSat / (Value(c, "QE") / 100), 1e-6 * eSat);
    EXPECT_NEAR(Value(c, "SNR_max"), std::sqrt(eSat), 1e-9);
    EXPECT_NEAR(Value(c, "DR"), eSat / eMin, 1e-6);
    // The model is linear: the error is the means' noise, well under 1 %.
    EXPECT_GT(Value(c, "LE_min"), -1.0);
    EXPECT_LT(Value(c, "LE_max"), 1.0);
    // The dark mean over N photosites moves by sigma / sqrt(N) between the
    // 5 ms and 1 s series; the dark variance by sqrt(2 / N) of itself.
    const double darkSigmaE = std::hypot(camera.readNoise, std::sqrt(t.darkCurrent));
    EXPECT_NEAR(Value(c, "u_I_mean"), t.darkCurrent,
                4 * darkSigmaE / std::sqrt(n) + 0.02 * t.darkCurrent);
    EXPECT_NEAR(Value(c, "u_I_var"), t.darkCurrent,
                4 * darkSigmaE * darkSigmaE * varianceSpread * std::sqrt(2) + 0.02 * t.darkCurrent);
    // The spatial parts: the truth is the realised pattern's own parts, so
    // what is left is the stack's residual temporal noise, sigma^2 / L per
    // photosite, whose own spread over the photosites is sqrt(2 / N) of it,
    // and the gain's spread, which scales every part in electrons.
    const double residual = darkSigmaE * darkSigmaE / stack;
    const auto near = [&](const char* key, double truth, double noise) {
      const double spread =
          std::sqrt(noise * noise + 4 * residual * varianceSpread * varianceSpread);
      EXPECT_NEAR(Value(c, key), truth, 4 * spread + 0.03 * truth) << key;
    };
    near("DSNU", t.dsnu, std::sqrt(residual / n));
    near("DSNU_pixel", t.dsnuPixel, std::sqrt(residual / n));
    near("DSNU_row", t.dsnuRow, std::sqrt(residual / t.columns));
    near("DSNU_col", t.dsnuColumn, std::sqrt(residual / t.rows));
    const double litSignal = testing::PhotonsForShare(camera, 0.5) * t.qe;  // e-
    const double litResidual =
        100 * std::sqrt((litSignal + darkSigmaE * darkSigmaE) / stack) / litSignal;
    const auto nearPercent = [&](const char* key, double truth, double count) {
      EXPECT_NEAR(Value(c, key), truth, 4 * litResidual / std::sqrt(count) + 0.03 * truth + 0.02)
          << key;
    };
    nearPercent("PRNU", t.prnu, 1);
    nearPercent("PRNU_pixel", t.prnuPixel, 1);
    nearPercent("PRNU_row", t.prnuRow, t.columns / 4.0);
    nearPercent("PRNU_col", t.prnuColumn, t.rows / 4.0);
    // Curves for every plot.
    EXPECT_TRUE(c.curves.againstPhotons);
    EXPECT_EQ(c.curves.sensitivity.x.size(), steps);
    EXPECT_EQ(c.curves.darkMean.x.size(), 3u);
    EXPECT_EQ(c.curves.darkHorizontal.frequency.size(), t.columns / 2 + 1);
    EXPECT_EQ(c.curves.brightVertical.frequency.size(), t.rows / 2 + 1);
    EXPECT_EQ(c.curves.dsnu.count.size(), kHistogramBins);
    EXPECT_FALSE(c.curves.prnu.model.empty());
    EXPECT_FALSE(c.curves.snrIdeal.y.empty());
    EXPECT_FALSE(c.curves.linearityDeviation.y.empty());
  }
  // The planted defects and no others, each in its channel.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, Defect::Kind>> found;
  for (const ChannelResult& c : r.channels)
    for (const Defect& d : c.defects)
      found.emplace_back(d.x, d.y, d.kind);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (decltype(found){{10, 20, Defect::Kind::kHot},
                                    {51, 33, Defect::Kind::kDead},
                                    {70, 7, Defect::Kind::kNoisy}}));
  EXPECT_FALSE(r.method.empty());
}

// The same samples as PNG, TIFF and raw captures in three layouts give the
// same figures to the last bit; 8-bit samples as 8-bit PNG and TIFF too.
TEST(EmvaCharacterisation, EveryContainerGivesTheSameFigures) {
  for (unsigned bits : {12u, 8u}) {
    EmvaCamera camera = BayerCamera();
    camera.width = 38;
    camera.height = 26;
    camera.bits = bits;
    camera.defects.clear();
    if (bits == 8) {
      camera.gain = 0.02;
      camera.blackLevel = 10;
    }
    std::vector<std::string> outputs;
    for (Container container : {Container::kPng, Container::kTiff, Container::kRawAligned,
                                Container::kRawPacked, Container::kRawMipi}) {
      TempDir dir;
      testing::TakeDataset(camera, Plan(camera, 12, 4), dir / "set.txt",
                           WriterFor(dir.path(), camera, container));
      ImageReading how;
      how.raw.layout = RawLayout{.depth = bits,
                                 .packing = container == Container::kRawPacked ? Packing::kPacked
                                            : container == Container::kRawMipi ? Packing::kMipi
                                                                               : Packing::kAligned};
      Result<Results> run = Characterised(dir / "set.txt", camera.pattern, how);
      ASSERT_TRUE(run) << run.error().message;
      std::string figures;
      for (const ChannelResult& c : run.value().channels)
        for (const auto& [key, f] : c.figures)
          figures += c.name + key + (f.value ? std::to_string(*f.value) : f.note) + "\n";
      outputs.push_back(figures);
    }
    for (std::size_t i = 1; i < outputs.size(); ++i)
      EXPECT_EQ(outputs[i], outputs[0]) << bits << " bits, container " << i;
  }
}

// A monochrome sensor is one channel, "mono", with the same model.
TEST(EmvaCharacterisation, MonochromeIsOneChannel) {
  TempDir dir;
  EmvaCamera camera;
  camera.width = 40;
  camera.height = 30;
  camera.pattern = Pattern{};
  camera.qe = {{'W', 0.7}};
  testing::TakeDataset(camera, Plan(camera, 20, 4), dir / "set.txt",
                       WriterFor(dir.path(), camera, Container::kRawAligned));
  Result<Results> run = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_TRUE(run) << run.error().message;
  ASSERT_EQ(run.value().channels.size(), 1u);
  EXPECT_EQ(run.value().channels[0].name, "mono");
  EXPECT_NEAR(Value(run.value().channels[0], "K"), camera.gain, 0.1 * camera.gain);
  EXPECT_EQ(run.value().pattern, "mono");
}

// What the data cannot give is null with its reason; what it is not is an
// error naming the cause.
TEST(EmvaCharacterisation, ShortDataIsNotedAndBadDataRefused) {
  EmvaCamera camera = BayerCamera();
  camera.width = 20;
  camera.height = 14;
  camera.defects.clear();
  const auto take = [&](const TempDir& dir, std::vector<EmvaSeries> plan) {
    testing::TakeDataset(camera, plan, dir / "set.txt",
                         WriterFor(dir.path(), camera, Container::kRawAligned));
  };
  const double light = testing::PhotonsForShare(camera, 0.2);
  {
    // One dark exposure time and no stacks.
    TempDir dir;
    take(dir, {{true, 1e6, light, 2},
               {true, 1e6, 2 * light, 2},
               {true, 1e6, 3 * light, 2},
               {false, 1e6, 0, 2}});
    Result<Results> run = Characterised(dir / "set.txt", camera.pattern);
    ASSERT_TRUE(run) << run.error().message;
    const ChannelResult& c = run.value().channels[0];
    EXPECT_EQ(c.figures.at("u_I_mean").note, "fewer than three dark exposure times");
    EXPECT_FALSE(c.figures.at("DSNU_row").value);
    EXPECT_FALSE(c.figures.at("PRNU").value);
    EXPECT_TRUE(c.figures.at("K").value);
  }
  struct Case {
    const char* name;
    std::vector<EmvaSeries> plan;
    std::string error;
  };
  // The converter clips before the well does: 16000 e- at 0.3 DN/e- is
  // past 4095.
  const double flood = testing::PhotonsForShare(camera, 3);
  camera.gain = 0.3;
  const std::vector<Case> cases = {
      {"no darks", {{true, 1e6, light, 2}, {true, 1e6, light, 2}}, "no dark series"},
      {"saturated",
       {{true, 1e6, flood, 2}, {true, 1e6, 2 * flood, 2}, {false, 1e6, 0, 2}},
       "every bright series is saturated"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    take(dir, c.plan);
    Result<Results> run = Characterised(dir / "set.txt", camera.pattern);
    ASSERT_FALSE(run) << c.name;
    EXPECT_NE(run.error().message.find(c.error), std::string::npos) << run.error().message;
  }
  // A missing image, a short raw capture and a PNG of another size.
  camera.gain = 0.2;
  TempDir dir;
  take(dir, {{true, 1e6, light, 2}, {false, 1e6, 0, 2}});
  std::filesystem::remove(dir / "s1_1.raw");
  Result<Results> missing = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, (dir / "s1_1.raw").string() + ": cannot be opened");
  testing::WriteFile(dir / "s1_1.raw", testing::Bytes(100));
  Result<Results> shortRaw = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_FALSE(shortRaw);
  EXPECT_NE(shortRaw.error().message.find("holds 100 bytes"), std::string::npos)
      << shortRaw.error().message;
  WritePng(dir / "s1_1.raw", 21, 14, 16, std::vector<std::uint16_t>(21 * 14, 7));
  Result<Results> wrongSize = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_FALSE(wrongSize);
  EXPECT_NE(wrongSize.error().message.find("is 21x14, not the 20x14 of the descriptor"),
            std::string::npos)
      << wrongSize.error().message;
}

// ---- The moments of a series ----

// The sums run in lanes of a row, several per tile column; a lane that
// took another channel's samples, or a row's tail past the last whole run
// of lanes counted twice or not at all, moves a channel's moments. Each
// case against the moments summed photosite by photosite, with tile widths
// that do and do not divide the lanes, and rows that end mid-run.
TEST(EmvaMoments, AreThoseOfEachChannelsPhotosites) {
  struct Case {
    const char* pattern;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"mono", 37, 5},        {"rggb", 64, 4},
      {"gbrg", 35, 7},        {"quad-bggr", 50, 9},
      {"RGB/GBR/BRG", 41, 6}, {"GGRGGB/GGBGGR/BRGRBG/GGBGGR/GGRGGB/RBGBRG", 103, 12}};
  const unsigned bits = 12;
  const std::uint16_t white = 4095;
  std::mt19937 random(28);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Pattern pattern = ParsePattern(c.pattern).value();
    const ChannelMap map = MapChannels(pattern);
    const std::size_t area = std::size_t{c.width} * c.height;
    for (const std::size_t images : {std::size_t{2}, std::size_t{5}}) {
      std::vector<std::vector<std::uint16_t>> dn(images, std::vector<std::uint16_t>(area));
      for (auto& image : dn)
        for (std::size_t i = 0; i < area; ++i)
          // Each photosite's level by its place, so that channels differ,
          // and every twentieth one at the largest value.
          image[i] =
              random() % 20 == 0 ? white : static_cast<std::uint16_t>(i % 997 * 4 + random() % 9);
      SeriesAccumulator sums(map, c.width, c.height, bits, 3);
      sums.Restart(images);  // a series after one of another length
      for (const auto& image : dn)
        sums.Add(image.data());
      const std::vector<ChannelMoments> moments = sums.Moments();
      ASSERT_EQ(moments.size(), map.names.size());
      for (std::size_t ch = 0; ch < map.names.size(); ++ch) {
        double sum = 0, variance = 0, saturated = 0, count = 0;
        double sumA = 0, sumB = 0, d2 = 0;
        for (std::size_t i = 0; i < area; ++i) {
          if (map.ofPosition[pattern.PositionOf(i % c.width, i / c.width)] != ch) continue;
          double s = 0, s2 = 0;
          for (const auto& image : dn) {
            s += image[i];
            s2 += static_cast<double>(image[i]) * image[i];
            saturated += image[i] == white;
          }
          sum += s;
          variance += (s2 - s * s / images) / (images - 1);
          sumA += dn[0][i];
          sumB += dn[1][i];
          d2 += (static_cast<double>(dn[0][i]) - dn[1][i]) *
                (static_cast<double>(dn[0][i]) - dn[1][i]);
          count += 1;
        }
        SCOPED_TRACE(map.names[ch] + " of " + std::to_string(images) + " images");
        EXPECT_DOUBLE_EQ(moments[ch].saturated, saturated / (count * images));
        if (images == 2) {
          const double a = sumA / count, b = sumB / count;
          EXPECT_DOUBLE_EQ(moments[ch].mean, (a + b) / 2);
          EXPECT_DOUBLE_EQ(moments[ch].variance, d2 / (2 * count) - (a - b) * (a - b) / 2);
        } else {
          EXPECT_DOUBLE_EQ(moments[ch].mean, sum / (count * images));
          EXPECT_NEAR(moments[ch].variance, variance / count, 1e-9 * variance / count);
        }
      }
    }
  }
}

// ---- Images named one by one, without a descriptor ----

// Each figure of each channel, or the reason it has none, as text to compare.
std::string FiguresText(const Results& r) {
  std::string text;
  for (const ChannelResult& c : r.channels)
    for (const auto& [key, f] : c.figures)
      text += c.name + " " + key + " " + (f.value ? std::to_string(*f.value) : f.note) + "\n";
  return text;
}

// A dataset taken twice over: with its descriptor, and as the files and
// the exposure time and photons of each image, for SeriesOfFiles.
struct TakenFiles {
  std::vector<EmvaSeries> plan;
  // Per series, its images' samples.
  std::vector<std::vector<std::vector<std::uint16_t>>> samples;
};

TakenFiles Take(const EmvaCamera& camera, const std::vector<EmvaSeries>& plan,
                const std::filesystem::path& folder) {
  TakenFiles taken{plan, std::vector<std::vector<std::vector<std::uint16_t>>>(plan.size())};
  const testing::ImageWriter raw = WriterFor(folder, camera, Container::kRawAligned);
  testing::TakeDataset(camera, plan, folder / "set.txt",
                       [&](std::size_t s, std::size_t i, const std::vector<std::uint16_t>& dn) {
                         taken.samples[s].push_back(dn);
                         return raw(s, i, dn);
                       });
  return taken;
}

Result<Results> FromFiles(const ImageFiles& files, const EmvaCamera& camera,
                          std::vector<std::string>* warnings = nullptr) {
  ImageReading how = RawReading(Packing::kAligned);
  how.raw.width = static_cast<std::uint16_t>(camera.width);
  how.raw.height = static_cast<std::uint16_t>(camera.height);
  how.raw.layout.depth = camera.bits;
  how.frames = FrameChoice{.all = true};
  std::vector<std::string> ignored;
  Result<std::vector<ListedSeries>> series =
      SeriesOfFiles(files, how, warnings ? warnings : &ignored);
  if (!series) return series.error();
  return Characterise(series.value(), how, camera.pattern);
}

// The plan of Plan with the dark stack at an exposure time of its own:
// images of one kind and time are one series when named one by one.
std::vector<EmvaSeries> FilesPlan(const EmvaCamera& camera) {
  std::vector<EmvaSeries> plan = Plan(camera, 12, 4);
  for (EmvaSeries& s : plan)
    if (!s.bright && s.images > 2) s.exposureNs = 2e6;
  return plan;
}

// The descriptor's images named one by one give its figures bit for bit:
// with a time and photon count per file, and with every dark image a frame
// of one file and a time per image.
TEST(EmvaFiles, GiveTheDescriptorsFigures) {
  EmvaCamera camera = BayerCamera();
  camera.width = 36;
  camera.height = 26;
  camera.defects.clear();
  TempDir dir;
  const TakenFiles taken = Take(camera, FilesPlan(camera), dir.path());
  Result<Results> described = Characterised(dir / "set.txt", camera.pattern);
  ASSERT_TRUE(described) << described.error().message;

  // The times and photon counts as the descriptor gives them.
  Result<Descriptor> d = ReadDescriptor((dir / "set.txt").string());
  ASSERT_TRUE(d);
  ImageFiles perFile, perImage;
  std::vector<std::uint8_t> darks;
  std::vector<double> darkTimes, brightTimes;
  for (std::size_t s = 0; s < d.value().series.size(); ++s) {
    const ImageSeries& series = d.value().series[s];
    for (std::size_t i = 0; i < series.images.size(); ++i) {
      if (series.bright) {
        perFile.bright.push_back(series.images[i]);
        perFile.photons.push_back(*series.photons);
        brightTimes.push_back(series.exposureNs);
      } else {
        perFile.dark.push_back(series.images[i]);
        darkTimes.push_back(series.exposureNs);
        const std::vector<std::uint8_t> frame = testing::EncodeLayout(
            taken.samples[s][i], camera.width, camera.height,
            RawLayout{.depth = camera.bits, .packing = Packing::kAligned}, true);
        darks.insert(darks.end(), frame.begin(), frame.end());
      }
    }
  }
  perFile.exposureNs = darkTimes;
  perFile.exposureNs.insert(perFile.exposureNs.end(), brightTimes.begin(), brightTimes.end());
  testing::WriteFile(dir / "darks.raw", darks);
  perImage = perFile;
  perImage.dark = {(dir / "darks.raw").string()};

  for (const ImageFiles* files : {&perFile, &perImage}) {
    Result<Results> named = FromFiles(*files, camera);
    ASSERT_TRUE(named) << named.error().message;
    EXPECT_EQ(FiguresText(named.value()), FiguresText(described.value()))
        << (files == &perFile ? "per file" : "per image");
  }
}

// Without photon counts the series are told apart by their exposure times
// alone; the figures that need photons are null and say why, and those of
// the photon transfer, the dark and the stacks are the ones the same images
// give with their photons.
TEST(EmvaFiles, WithoutPhotonsTheFiguresThatNeedThemAreNull) {
  EmvaCamera camera = BayerCamera();
  camera.width = 36;
  camera.height = 26;
  camera.defects.clear();
  // Constant light, the exposure time stepped up past saturation.
  std::vector<EmvaSeries> plan;
  const double rate = testing::PhotonsForShare(camera, 1.15) / 12;  // per ms
  for (unsigned i = 0; i < 12; ++i)
    plan.push_back({true, 1e6 * (i + 1), rate * (i + 1), 2});
  for (double t : {1e6, 5e6, 9e6})
    plan.push_back({false, t, 0, 2});
  plan.push_back({false, 2e5, 0, 4});
  TempDir dir;
  Take(camera, plan, dir.path());
  ImageFiles files;
  std::vector<double> brightTimes;
  for (std::size_t s = 0; s < plan.size(); ++s)
    for (std::size_t i = 0; i < plan[s].images; ++i) {
      const std::string path = dir / ("s" + std::to_string(s) + "_" + std::to_string(i) + ".raw");
      (plan[s].bright ? files.bright : files.dark).push_back(path);
      (plan[s].bright ? brightTimes : files.exposureNs).push_back(plan[s].exposureNs);
      if (plan[s].bright) files.photons.push_back(plan[s].photons);
    }
  files.exposureNs.insert(files.exposureNs.end(), brightTimes.begin(), brightTimes.end());
  Result<Results> counted = FromFiles(files, camera);
  files.photons.clear();
  Result<Results> timed = FromFiles(files, camera);
  ASSERT_TRUE(counted) << counted.error().message;
  ASSERT_TRUE(timed) << timed.error().message;
  for (std::size_t k = 0; k < timed.value().channels.size(); ++k) {
    const ChannelResult& c = timed.value().channels[k];
    SCOPED_TRACE(c.name);
    for (const char* key : {"QE", "responsivity", "u_p_min", "u_p_sat"}) {
      EXPECT_FALSE(c.figures.at(key).value) << key;
      EXPECT_EQ(c.figures.at(key).note, "no photon counts: the series give exposure times only");
    }
    for (const char* key : {"K", "sigma_y_dark", "sigma_d", "u_e_min", "u_I_mean", "DSNU_pixel"})
      EXPECT_DOUBLE_EQ(Value(c, key), Value(counted.value().channels[k], key)) << key;
    EXPECT_TRUE(c.figures.at("u_e_sat").value);
    EXPECT_FALSE(c.curves.againstPhotons);
  }
}

// Files, times and counts that do not go together are refused before any
// image is read, naming what is at fault.
TEST(EmvaFiles, TimesAndCountsThatDoNotFitAreRefused) {
  EmvaCamera camera = BayerCamera();
  camera.width = 20;
  camera.height = 14;
  camera.defects.clear();
  TempDir dir;
  Take(camera, {{true, 1e6, 100, 2}, {false, 1e6, 0, 3}}, dir.path());
  const std::string b0 = dir / "s0_0.raw", b1 = dir / "s0_1.raw";
  const std::string d0 = dir / "s1_0.raw", d1 = dir / "s1_1.raw", d2 = dir / "s1_2.raw";
  struct Case {
    const char* name;
    ImageFiles files;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no brights", {{d0, d1}, {}, {1e6, 1e6}, {}}, "no bright images (--bright)"},
      {"a time short",
       {{d0, d1}, {b0, b1}, {1e6, 1e6, 1e6}, {}},
       "--exposure: 3 times for 4 files holding 4 images: give one per file or one per image, "
       "the dark ones first"},
      {"photons for one file of two",
       {{d0, d1}, {b0, b1}, {1e6, 1e6, 1e6, 1e6}, {100}},
       "--photons: 1 values for 2 bright files holding 2 images"},
      {"a dark image alone at its time",
       {{d0, d1, d2}, {b0, b1}, {1e6, 1e6, 2.5e6, 1e6, 1e6}, {}},
       "the dark images of 2.5 ms: a series needs two or more images, this one has 1"},
      {"a missing file",
       {{d0, d1}, {b0, dir / "none.raw"}, {1e6, 1e6, 1e6, 1e6}, {}},
       "none.raw: cannot be opened"},
  };
  for (const Case& c : cases) {
    Result<Results> run = FromFiles(c.files, camera);
    ASSERT_FALSE(run) << c.name;
    EXPECT_NE(run.error().message.find(c.error), std::string::npos)
        << c.name << ": " << run.error().message;
  }
}

// A raw file longer than its frames is a capture run on, read with a
// warning; a series every raw file of which is, is read with a layout that
// is not its own, and nothing is measured from it.
TEST(EmvaCharacterisation, ASeriesNoFileOfWhichFitsTheLayoutIsRefused) {
  EmvaCamera camera = BayerCamera();
  camera.width = 20;
  camera.height = 14;
  camera.defects.clear();
  TempDir dir;
  Take(camera, Plan(camera, 8, 3), dir.path());
  const auto lengthen = [&](const char* name) {
    std::ofstream(dir / name, std::ios::binary | std::ios::app) << std::string(200, 'x');
  };
  lengthen("s0_0.raw");
  Result<Descriptor> d = ReadDescriptor((dir / "set.txt").string());
  ASSERT_TRUE(d);
  std::vector<std::string> warnings;
  Result<Results> oneLong =
      Characterise(d.value(), RawReading(Packing::kAligned), camera.pattern, &warnings);
  ASSERT_TRUE(oneLong) << oneLong.error().message;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("s0_0.raw: file ends in part of a frame"), std::string::npos)
      << warnings[0];

  lengthen("s0_1.raw");
  warnings.clear();
  Result<Results> allLong =
      Characterise(d.value(), RawReading(Packing::kAligned), camera.pattern, &warnings);
  ASSERT_FALSE(allLong);
  // 20 samples of 12 bits padded to 32-bit words: 32 bytes a row, 448 a frame.
  EXPECT_EQ(allLong.error().message,
            "line 4: no raw image fits the layout, 20x14 frames of 12 bits, packing aligned, 448 "
            "bytes each: each of its 2 files holds 648 bytes, where 1 whole frame takes 448; "
            "--width, --height, --depth, --packing, --header and --frame-gap give the layout");
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace mirelva::emva
