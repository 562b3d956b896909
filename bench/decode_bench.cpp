// Decode speed, buffers warm: bytes of raw input per second for every
// layout at the start-up geometry and at a 12-megapixel one, with unity
// settings; the original layouts also with every processing step on.
#include <benchmark/benchmark.h>

#include <string>

#include "core/decode.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

struct Geometry {
  unsigned width, height;
};
constexpr Geometry kGeometries[] = {{2528, 1896}, {4056, 3040}};

struct LayoutCase {
  const char* name;
  RawLayout layout;
  bool processedToo;  // also measured with gains, an offset and a curve
};

// The defaults let a table entry state only its departures: `Of(12, Packing::kWord)` is
// little-endian with `msb` false. Fields not named here keep the defaults of RawLayout.
constexpr RawLayout Of(unsigned depth, Packing packing, bool msb = false,
                       ByteOrder endian = ByteOrder::kLittle) {
  return {.depth = depth, .packing = packing, .msb = msb, .endian = endian};
}

// Each entry is measured at both geometries, and again with processing where the flag is set: six
// entries give four benchmarks and eleven give two, 46 in all.
const LayoutCase kLayouts[] = {
    {"aligned8", Of(8, Packing::kAligned), true},
    {"aligned10", Of(10, Packing::kAligned), true},
    {"aligned12", Of(12, Packing::kAligned), true},
    {"aligned14", Of(14, Packing::kAligned), false},
    {"aligned16", Of(16, Packing::kAligned), true},
    {"packed10", Of(10, Packing::kPacked), true},
    {"packed12", Of(12, Packing::kPacked), true},
    {"packed14", Of(14, Packing::kPacked), false},
    {"mipi10", Of(10, Packing::kMipi), false},
    {"mipi12", Of(12, Packing::kMipi), false},
    {"mipi14", Of(14, Packing::kMipi), false},
    {"word10", Of(10, Packing::kWord), false},
    {"word12", Of(12, Packing::kWord), false},
    {"word12msb", Of(12, Packing::kWord, true), false},
    {"word14", Of(14, Packing::kWord), false},
    {"word12big", Of(12, Packing::kWord, false, ByteOrder::kBig), false},
    {"big16", Of(16, Packing::kAligned, false, ByteOrder::kBig), false},
};

void DecodeCapture(benchmark::State& state, RawLayout layout, Geometry geometry, bool processed) {
  // The decoder's speed does not depend on the values: noise will do.
  const std::uint64_t size = ExpectedBytes(layout, geometry.width, geometry.height);
  // The folder must outlive the timing loop, which reads the file again on every pass. Writing it
  // comes before the loop, so it is not timed.
  testing::TempDir dir;
  testing::WriteFile(dir / "in.raw", testing::Noise(size, 1));

  RawSettings s;
  s.path = (dir / "in.raw").string();
  s.width = static_cast<std::uint16_t>(geometry.width);
  s.height = static_cast<std::uint16_t>(geometry.height);
  s.layout = layout;
  s.cfa = CfaPattern::kRggb;
  // 256 is a gain of one, so the 300 set below multiplies red by 300/256, about 1.17.
  s.gainR = s.gainG = s.gainB = 256;
  GammaTable table;
  if (processed) {
    s.gainR = 300;
    // The counter is wider than the entries: a 16-bit one would wrap from 65535 to 0 and never end
    // the loop.
    s.obOffset = 64;
    for (std::uint32_t v = 0; v < 65536; ++v)
      table.entries[v] = static_cast<std::uint16_t>(v / 2);
    table.curveLoaded = 1;
  }
  // The timed part is the whole call, file read included, plus freeing the cells at the end of
  // each pass. After an error the loop has to be left by hand, as SkipWithError does not end a
  // ranged for.
  for (auto _ : state) {
    Result<CellImage> cells = DecodeRawFile(s, table);
    if (!cells) {
      state.SkipWithError(cells.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(cells.value().cells.data());
  }
  // The rate counts raw file bytes, not pixels, so of two layouts that take equal time per frame
  // the tighter packed one shows the lower figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Names read layout/widthxheight[/processed], e.g. DecodeCapture/mipi10/4056x3040.
const bool kRegistered = [] {
  // This runs during static initialisation, before main looks for benchmarks. The tables it reads
  // are defined above it, so they are ready by then.
  for (const LayoutCase& c : kLayouts)
    for (const Geometry& g : kGeometries)
      for (const bool processed : {false, true}) {
        if (processed && !c.processedToo) continue;
        const std::string name = std::string("DecodeCapture/") + c.name + "/" +
                                 std::to_string(g.width) + "x" + std::to_string(g.height) +
                                 (processed ? "/processed" : "");
        // The library keeps its own copy of the name and arguments, so the loop's locals may go.
        benchmark::RegisterBenchmark(name.c_str(), DecodeCapture, c.layout, g, processed)
            ->Unit(benchmark::kMillisecond);
      }
  return true;
}();

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
