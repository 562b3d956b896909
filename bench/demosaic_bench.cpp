// Demosaic speed at the start-up geometry (2528 x 1896 photosites, 16-bit)
// and of the other patterns' demosaics on a 12 MP capture:
// megapixels of input turned into colour rows per second, on one thread,
// rows asked for top to bottom as the writers ask for them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/bench_capture.h"
#include "core/plane_rows.h"
#include "output/demosaic.h"
#include "output/pattern_demosaic.h"

namespace mirelva {
namespace {

using bench::kCellHeight;
using bench::kCellWidth;

void ColourRowsOf(benchmark::State& state) {
  const DemosaicName& method = kDemosaics[state.range(0)];
  const CfaOrder& order = kCfaOrders[1];
  for (auto _ : state) {
    ColourRows rows(bench::RandomCapture().View(), order, 2 * kCellWidth, method.code);
    for (std::size_t y = 0; y < rows.height(); ++y)
      benchmark::DoNotOptimize(rows.Row(y));
  }
  const double pixels = 4.0 * kCellWidth * kCellHeight;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(method.name));
}
BENCHMARK(ColourRowsOf)->DenseRange(0, 2)->ArgName("method")->Unit(benchmark::kMillisecond);

// One 12 MP capture (4000 x 3000 photosites) of random samples in memory,
// made once per run.
constexpr std::size_t kPatternWidth = 4000, kPatternHeight = 3000;
const std::vector<std::uint16_t>& PatternPlane() {
  static const std::vector<std::uint16_t> plane = [] {
    std::vector<std::uint16_t> samples(kPatternWidth * kPatternHeight);
    std::mt19937 random(1);
    for (std::uint16_t& sample : samples)
      sample = static_cast<std::uint16_t>(random());
    return samples;
  }();
  return plane;
}

// The demosaics of the patterns beyond the 2x2 Bayer orders on one 12 MP
// capture: Quad Bayer bilinear and binned, RGB-IR bilinear. Rows are made
// from a plane in memory, so decoding is not counted.
void PatternColourRowsOf(benchmark::State& state) {
  const bool binned = state.range(0) == 1;
  const char* cfa = state.range(0) == 2 ? "BGRG/GIGI/RGBG/GIGI" : "quad-rggb";
  const Pattern pattern = ParsePattern(cfa).value();
  for (auto _ : state) {
    ImagePlaneRows plane({PatternPlane().data(), kPatternWidth, kPatternHeight});
    if (binned) {
      BinnedCellRows cells(plane, *QuadOrderOf(pattern));
      ColourRows rows(cells, *QuadOrderOf(pattern), kPatternWidth / 2, Demosaic::kMhc);
      for (std::size_t y = 0; y < rows.height(); ++y)
        benchmark::DoNotOptimize(rows.Row(y));
    } else {
      PatternColourRows rows(plane, pattern, kPatternWidth);
      for (std::size_t y = 0; y < rows.height(); ++y)
        benchmark::DoNotOptimize(rows.Row(y));
    }
  }
  const double pixels = double{kPatternWidth} * kPatternHeight;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(binned ? "binned " : "bilinear ") + cfa);
}
BENCHMARK(PatternColourRowsOf)->DenseRange(0, 2)->ArgName("case")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
