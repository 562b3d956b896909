// Decode speed at the start-up geometry, buffers warm: bytes of raw input
// per second for every depth and both layouts.
#include <benchmark/benchmark.h>

#include <random>

#include "core/decode.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

constexpr unsigned kWidth = 2528;
constexpr unsigned kHeight = 1896;

void DecodeCapture(benchmark::State& state) {
  const DepthFormat& depth = kInputDepths[state.range(0)];
  const bool packed = state.range(1) != 0;
  std::mt19937 random(1);
  std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight);
  for (auto& v : samples)
    v = static_cast<std::uint16_t>(random() & ((1u << depth.bits) - 1));
  testing::TempDir dir;
  const auto bytes = testing::EncodeRaw(samples, kWidth, kHeight, depth.bits, packed);
  testing::WriteFile(dir / "in.raw", bytes);

  RawSettings s;
  s.path = (dir / "in.raw").string();
  s.width = kWidth;
  s.height = kHeight;
  s.layout.depth = BitsOf(depth.code);
  s.layout.packing = packed ? Packing::kPacked : Packing::kAligned;
  s.cfa = CfaPattern::kRggb;
  s.gainR = s.gainG = s.gainB = 256;
  // The third argument turns on every processing step: gains, an offset and
  // a curve, so the slowest path is measured too.
  GammaTable table;
  if (state.range(2) != 0) {
    s.gainR = 300;
    s.obOffset = 64;
    for (std::uint32_t v = 0; v < 65536; ++v)
      table.entries[v] = static_cast<std::uint16_t>(v / 2);
    table.curveLoaded = 1;
  }
  for (auto _ : state) {
    Result<CellImage> cells = DecodeRawFile(s, table);
    if (!cells) state.SkipWithError(cells.error().message.c_str());
    benchmark::DoNotOptimize(cells.value().cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(std::string(depth.label) + (packed ? " packed" : " aligned") +
                 (state.range(2) ? ", gains+offset+curve" : ""));
}

BENCHMARK(DecodeCapture)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->ArgNames({"depth", "packed", "processed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
