// Speed of the 16-bit PNG and TIFF outputs and of DNG files, at the
// start-up geometry (2528 x 1896 photosites, 16-bit), on a capture of smooth
// gradients with 11 bits of noise, as make_capture draws them.
//
// The PNG rows compare compression settings and, where libspng is
// installed, that library with the same settings, all writing to memory:
// "image MB/s" counts the 16-bit pixels handed in, "file MB/s" the PNG bytes
// that come out. The file rows write through the output path to a
// temporary folder, beside PlainWrite in bench_output for the floor.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <random>

#include "bench/bench_capture.h"
#include "output/dng_writer.h"
#include "output/image_outputs.h"
#include "output/png_writer.h"
#include "tests/support/raw_encoder.h"

#ifdef MIRELVA_HAVE_SPNG
#include <spng.h>
#endif

namespace mirelva {
namespace {

constexpr std::uint16_t kWidth = 2528;
constexpr std::uint16_t kHeight = 1896;

std::uint16_t Noisy(long v, std::mt19937& random) {
  v += static_cast<long>(random() % 2048) - 1024;
  return static_cast<std::uint16_t>(std::clamp(v, 0L, 65535L));
}

const CellImage& Capture() {
  static const CellImage cells = [] {
    Result<CellImage> image = AllocateCellImage(kWidth / 2, kHeight / 2);
    std::mt19937 random(20261215);
    const Array2DRef<BayerCell> view = image.value().MutableView();
    for (std::size_t y = 0; y < view.height; ++y)
      for (std::size_t x = 0; x < view.width; ++x) {
        const long across = 60000 * x / view.width, down = 60000 * y / view.height;
        view(y, x) = {Noisy(across, random), Noisy(down, random), Noisy(down, random),
                      Noisy(60000 - across, random)};
      }
    return std::move(image.value());
  }();
  return cells;
}

class CountingSink final : public ByteSink {
 public:
  void Write(const std::uint8_t*, std::size_t size) override { bytes += size; }
  void WriteAt(std::uint64_t, const std::uint8_t*, std::size_t size) override { bytes += size; }
  std::size_t bytes = 0;
};

void Rates(benchmark::State& state, std::size_t fileBytes) {
  const double image = 6.0 * kWidth * kHeight;
  state.counters["image MB/s"] =
      benchmark::Counter(image * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file MB/s"] = benchmark::Counter(static_cast<double>(fileBytes) * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ratio"] = static_cast<double>(fileBytes) / image;
}

struct PngSetting {
  const char* label;
  PngCompression compression;
};

const PngSetting kPngSettings[] = {
    {"level 1, sub", {1, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY}},
    {"level 1, none", {1, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}},
    {"level 1, up", {1, PNG_FILTER_UP, Z_DEFAULT_STRATEGY}},
    {"level 1, paeth", {1, PNG_FILTER_PAETH, Z_DEFAULT_STRATEGY}},
    {"level 3, sub", {3, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY}},
    {"level 6, sub", {6, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY}},
    {"huffman only, none", {1, PNG_FILTER_NONE, Z_HUFFMAN_ONLY}},
    {"huffman only, sub", {1, PNG_FILTER_SUB, Z_HUFFMAN_ONLY}},
    {"huffman only, up", {1, PNG_FILTER_UP, Z_HUFFMAN_ONLY}},
    {"rle, none", {1, PNG_FILTER_NONE, Z_RLE}},
    {"rle, sub", {1, PNG_FILTER_SUB, Z_RLE}},
    {"rle, up (default)", {}},
    {"stored (level 0)", {0, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}},
};

void LibpngColour(benchmark::State& state) {
  const PngSetting& setting = kPngSettings[state.range(0)];
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    ColourRows rows(Capture().View(), kCfaOrders[0], kWidth, Demosaic::kCells);
    if (!WritePng16(sink, kWidth, kHeight, 3, rows, setting.compression))
      state.SkipWithError("libpng failed");
    bytes = sink.bytes;
  }
  Rates(state, bytes);
  state.SetLabel(setting.label);
}
BENCHMARK(LibpngColour)->DenseRange(0, std::size(kPngSettings) - 1)->Unit(benchmark::kMillisecond);

#ifdef MIRELVA_HAVE_SPNG
int ToSink(spng_ctx*, void* user, void*, std::size_t length) {
  static_cast<CountingSink*>(user)->bytes += length;
  return 0;
}

// The same image and settings through libspng, row by row.
void LibspngColour(benchmark::State& state) {
  const PngSetting& setting = kPngSettings[state.range(0)];
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    ColourRows rows(Capture().View(), kCfaOrders[0], kWidth, Demosaic::kCells);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_stream(ctx, ToSink, &sink);
    spng_ihdr header = {kWidth, kHeight, 16, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    spng_set_ihdr(ctx, &header);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, setting.compression.level);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, setting.compression.strategy);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, setting.compression.filters);
    int error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (std::size_t y = 0; !error && y < kHeight; ++y)
      error = spng_encode_row(ctx, rows.Row(y), std::size_t{6} * kWidth);
    if (error && error != SPNG_EOI) state.SkipWithError(spng_strerror(error));
    spng_ctx_free(ctx);
    bytes = sink.bytes;
  }
  Rates(state, bytes);
  state.SetLabel(setting.label);
}
BENCHMARK(LibspngColour)->DenseRange(0, std::size(kPngSettings) - 1)->Unit(benchmark::kMillisecond);
#endif

// Whole outputs through the output path, cells handed over as a step does.
void ColourImageFile(benchmark::State& state) {
  const auto format = static_cast<ImageFormat>(state.range(0));
  const auto method = static_cast<Demosaic>(state.range(1));
  testing::TempDir dir;
  const std::string input = (dir / "in.raw").string();
  for (auto _ : state) {
    const Status status = WriteColourImage(input, bench::CopyOf(Capture(), state), kCfaOrders[0],
                                           kWidth, format, method);
    if (!status) state.SkipWithError(status.error().message.c_str());
  }
  const std::string name = input + std::string(FormatName(format).extension);
  Rates(state, std::filesystem::file_size(name));
  state.SetLabel(std::string(FormatName(format).name) + ", " +
                 std::string(kDemosaics[state.range(1)].name));
}
BENCHMARK(ColourImageFile)
    ->ArgsProduct({{static_cast<int>(ImageFormat::kPng), static_cast<int>(ImageFormat::kTiff)},
                   {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// A DNG from a 16-bit raw file, read a row at a time: raw file bytes in,
// the same bytes and a directory out.
void DngFile(benchmark::State& state) {
  testing::TempDir dir;
  RawSettings settings{.width = kWidth,
                       .height = kHeight,
                       .layout = {.depth = 16},
                       .cfa = CfaPattern::kRggb,
                       .gainR = 256,
                       .gainG = 256,
                       .gainB = 256,
                       .path = (dir / "in.raw").string()};
  const std::vector<std::uint16_t> samples =
      testing::RandomSamples(std::size_t{kWidth} * kHeight, 16, 1);
  testing::WriteFile(settings.path, testing::EncodeRaw(samples, kWidth, kHeight, 16, false));
  DngOptions options;
  options.software = "Mirelva benchmark";
  for (auto _ : state) {
    const Status status = WriteDngFile(settings, options);
    if (!status) state.SkipWithError(status.error().message.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(
                                                   settings.path + ".dng")));
}
BENCHMARK(DngFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
