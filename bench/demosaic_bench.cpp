// Demosaic speed at the start-up geometry (2528 x 1896 photosites, 16-bit):
// megapixels of input turned into colour rows per second, on one thread,
// rows asked for top to bottom as the writers ask for them.
#include <benchmark/benchmark.h>

#include "bench/bench_capture.h"
#include "output/demosaic.h"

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

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
