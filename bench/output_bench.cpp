// Output speed at the start-up geometry (1264 x 948 cells), buffers warm:
// bytes written per second by each image output, beside a plain write of the
// same bytes for scale.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "bench/bench_capture.h"
#include "output/bmp_writer.h"
#include "output/preview.h"
#include "output/reencode.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using bench::kCellHeight;
using bench::kCellWidth;

CellImage CopyOfCapture(benchmark::State& state) {
  return bench::CopyOf(bench::RandomCapture(), state);
}

void Check(benchmark::State& state, const Status& status) {
  if (!status) state.SkipWithError(status.error().message.c_str());
}

void ColourPreview(benchmark::State& state) {
  testing::TempDir dir;
  const std::string input = (dir / "in.raw").string();
  for (auto _ : state)
    Check(state, WriteColourPreview(input, CopyOfCapture(state)));
  state.SetBytesProcessed(state.iterations() * BmpFileBytes(2 * kCellWidth, 2 * kCellHeight));
}
BENCHMARK(ColourPreview)->Unit(benchmark::kMillisecond);

void ChannelSplit(benchmark::State& state) {
  testing::TempDir dir;
  const std::string input = (dir / "in.raw").string();
  for (auto _ : state)
    Check(state, WriteChannelSplit(input, CopyOfCapture(state)));
  state.SetBytesProcessed(state.iterations() * 4 * BmpFileBytes(kCellWidth, kCellHeight));
}
BENCHMARK(ChannelSplit)->Unit(benchmark::kMillisecond);

void Reencode(benchmark::State& state) {
  const OutputDepthFormat& depth = kOutputDepths[state.range(0)];
  testing::TempDir dir;
  const GammaTable table;
  RawSettings settings = testing::StartUpSettings();
  settings.cfa = CfaPattern::kGrbg;
  settings.outputDepth = depth.bits;
  const std::string input = (dir / "in.raw").string();
  for (auto _ : state)
    Check(state, WriteReencodedRaw(input, CopyOfCapture(state), settings, table));
  state.SetBytesProcessed(state.iterations() * std::int64_t{4} * kCellWidth * kCellHeight *
                          depth.bits / 8);
  state.SetLabel(std::string(depth.label));
}
BENCHMARK(Reencode)->DenseRange(0, 2)->ArgName("depth")->Unit(benchmark::kMillisecond);

// The output file alone: the preview's bytes, ready in memory, handed to
// an output file a pixel row at a time, as the image writers hand them.
// Against PlainWrite below it shows what the temporary file, the rename
// and the buffering cost or save.
void OutputFileWrite(benchmark::State& state) {
  testing::TempDir dir;
  const std::string name = (dir / "out.bmp").string();
  const std::vector<std::uint8_t> bytes(BmpFileBytes(2 * kCellWidth, 2 * kCellHeight), 0x5A);
  const std::size_t row = std::size_t{3} * 2 * kCellWidth;
  for (auto _ : state) {
    Check(state, WriteOutputFile(name, [&](ByteSink& sink) {
            for (std::size_t at = 0; at < bytes.size(); at += row)
              sink.Write(bytes.data() + at, std::min(row, bytes.size() - at));
            return Ok();
          }));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(OutputFileWrite)->Unit(benchmark::kMillisecond);

// The floor the outputs are measured against: the preview's bytes, ready in
// memory, handed to the file system in one write.
void PlainWrite(benchmark::State& state) {
  testing::TempDir dir;
  const std::string name = (dir / "plain.bmp").string();
  const std::vector<std::uint8_t> bytes(BmpFileBytes(2 * kCellWidth, 2 * kCellHeight), 0x5A);
  for (auto _ : state) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0)
      state.SkipWithError("cannot write");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelva

BENCHMARK_MAIN();
