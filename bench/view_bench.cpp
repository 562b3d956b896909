// The viewer's frame times on large 16-bit captures, file in the page cache:
// open to first frame, a change of gains to the new frame at fit and at 1:1,
// a re-decode, and the histogram and statistics of the whole image. The
// "stripes" argument runs the plain path (1) beside the split one (2).
#include <benchmark/benchmark.h>

#include "bench/bench_capture.h"
#include "view/capture.h"
#include "view/parallel.h"
#include "view/render.h"
#include "view/statistics.h"

namespace mirelva {
namespace {

constexpr std::size_t kViewWidth = 1600;
constexpr std::size_t kViewHeight = 1000;

// The settings of the ramp capture of each size.
RawSettings CaptureSettings(int size) {
  RawSettings s;
  s.path = bench::RampCaptureFile(size);
  s.width = static_cast<std::uint16_t>(bench::kCaptureSizes[size].width);
  s.height = static_cast<std::uint16_t>(bench::kCaptureSizes[size].height);
  s.layout.depth = 16;
  s.cfa = CfaPattern::kRggb;
  s.gainR = s.gainG = s.gainB = 256;
  return s;
}

void Label(benchmark::State& state) {
  SetStripeCount(static_cast<unsigned>(state.range(1)));
  const bench::CaptureSize& size = bench::kCaptureSizes[state.range(0)];
  state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                 std::to_string(state.range(1)) + " stripe(s)");
}

void OpenToFirstFrame(benchmark::State& state) {
  const RawSettings settings = CaptureSettings(static_cast<int>(state.range(0)));
  Label(state);
  const GammaTable curve;
  Frame frame;
  for (auto _ : state) {
    Result<Capture> capture = Capture::Open(settings, curve);
    if (!capture) return state.SkipWithError(capture.error().message.c_str());
    Renderer renderer;
    const ViewGeometry fit = FitView(capture.value().imageWidth(), capture.value().imageHeight(),
                                     kViewWidth, kViewHeight);
    if (!renderer.Render(capture.value(), {}, fit, frame)) return state.SkipWithError("render");
  }
  SetStripeCount(0);
}

// A new red gain each frame, the same view rendered again; range(2) 0 fits
// the whole image, 1 shows the centre at 1:1.
void GainsToNewFrame(benchmark::State& state) {
  RawSettings settings = CaptureSettings(static_cast<int>(state.range(0)));
  Label(state);
  const GammaTable curve;
  Result<Capture> capture = Capture::Open(settings, curve);
  if (!capture) return state.SkipWithError(capture.error().message.c_str());
  Capture& c = capture.value();
  ViewGeometry view = FitView(c.imageWidth(), c.imageHeight(), kViewWidth, kViewHeight);
  if (state.range(2) == 1) view = OneToOne(view);
  Renderer renderer;
  Frame frame;
  for (auto _ : state) {
    settings.gainR = static_cast<std::uint16_t>(settings.gainR == 300 ? 310 : 300);
    if (!c.Process(settings, curve)) return state.SkipWithError("process");
    if (!renderer.Render(c, {}, view, frame)) return state.SkipWithError("render");
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetLabel(state.range(2) == 1 ? "1:1" : "fit");
  SetStripeCount(0);
}

// Counting the whole plane afresh, then the histograms and statistics.
void WholeImageStatistics(benchmark::State& state) {
  const RawSettings settings = CaptureSettings(static_cast<int>(state.range(0)));
  Label(state);
  const GammaTable curve;
  Result<Capture> capture = Capture::Open(settings, curve);
  if (!capture) return state.SkipWithError(capture.error().message.c_str());
  const Capture& c = capture.value();
  for (auto _ : state) {
    Result<ValueCounts> counts = c.RegionCounts(c.WholeImage());
    const auto histograms = MakeHistograms(counts.value(), 16);
    const RegionStatistics stats = MakeStatistics(counts.value(), 16, c.WholeImage());
    benchmark::DoNotOptimize(histograms.data());
    benchmark::DoNotOptimize(stats.channels.data());
  }
  SetStripeCount(0);
}

// After a change of gains only the counts are carried through the new
// processing: the plane is not visited again.
void StatisticsAfterGains(benchmark::State& state) {
  RawSettings settings = CaptureSettings(static_cast<int>(state.range(0)));
  Label(state);
  const GammaTable curve;
  Result<Capture> capture = Capture::Open(settings, curve);
  if (!capture) return state.SkipWithError(capture.error().message.c_str());
  Capture& c = capture.value();
  c.ChannelCounts();
  for (auto _ : state) {
    settings.gainR = static_cast<std::uint16_t>(settings.gainR == 300 ? 310 : 300);
    if (!c.Process(settings, curve)) return state.SkipWithError("process");
    const auto histograms = MakeHistograms(c.ChannelCounts(), 16);
    const RegionStatistics stats = MakeStatistics(c.ChannelCounts(), 16, c.WholeImage());
    benchmark::DoNotOptimize(histograms.data());
    benchmark::DoNotOptimize(stats.channels.data());
  }
  SetStripeCount(0);
}

BENCHMARK(OpenToFirstFrame)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"size", "stripes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(GainsToNewFrame)
    ->ArgsProduct({{0, 1}, {1, 2}, {0, 1}})
    ->ArgNames({"size", "stripes", "one_to_one"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WholeImageStatistics)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"size", "stripes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StatisticsAfterGains)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"size", "stripes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
