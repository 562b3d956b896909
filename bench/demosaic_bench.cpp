// Demosaic speed at the start-up geometry (2528 x 1896 photosites, 16-bit):
// megapixels of input turned into colour rows per second, on one thread,
// rows asked for top to bottom as the writers ask for them.
#include <benchmark/benchmark.h>

#include <random>

#include "output/demosaic.h"

namespace mirelva {
namespace {

constexpr std::uint16_t kCellWidth = 1264;
constexpr std::uint16_t kCellHeight = 948;

const CellImage& Capture() {
  static const CellImage cells = [] {
    Result<CellImage> image = AllocateCellImage(kCellWidth, kCellHeight);
    std::mt19937 random(1);
    for (std::size_t i = 0; i < image.value().cells.size(); ++i) {
      const std::uint32_t a = random(), b = random();
      image.value().cells[i] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a >> 16),
                                static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(b >> 16)};
    }
    return std::move(image.value());
  }();
  return cells;
}

void ColourRowsOf(benchmark::State& state) {
  const DemosaicName& method = kDemosaics[state.range(0)];
  const CfaOrder& order = kCfaOrders[1];
  for (auto _ : state) {
    ColourRows rows(Capture().View(), order, 2 * kCellWidth, method.code);
    for (std::size_t y = 0; y < rows.height(); ++y)
      benchmark::DoNotOptimize(rows.Row(y));
  }
  const double pixels = 4.0 * kCellWidth * kCellHeight;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(method.name));
}
BENCHMARK(ColourRowsOf)->DenseRange(0, 2)->ArgName("method")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
