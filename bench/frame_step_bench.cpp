// Stepping from frame to frame in the viewer window, on the offscreen
// platform: the next frame of a 4056 x 3040 12-bit packed file read into the
// plane already held, its histograms made, the view rendered and the
// widgets painted, as `.` does. Also with the difference view on, against a
// reference frame read once. The file is in the page cache.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>
#include <random>

#include "core/frames.h"
#include "tests/support/files.h"
#include "tests/support/raw_encoder.h"
#include "view/parallel.h"
#include "viewer/frame_controls.h"
#include "viewer/image_view.h"
#include "viewer/viewer_window.h"

namespace mirelva::viewer {
namespace {

constexpr unsigned kWidth = 4056, kHeight = 3040, kFrames = 4;

RunOptions Options() {
  RunOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.layout = {.depth = 12, .packing = Packing::kPacked};
  options.cfa = CfaPattern::kRggb;
  return options;
}

// Frames of a noisy grey ramp, each with noise of its own, written once.
const std::string& FramesFile() {
  static testing::TempDir dir;
  static std::string path;
  if (path.empty()) {
    path = (dir / "frames.raw").string();
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(5);
    for (unsigned k = 0; k < kFrames; ++k) {
      std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>((i % kWidth) * 3 / 4 + 200 + (random() & 63));
      const std::vector<std::uint8_t> bytes =
          testing::EncodeLayout(samples, kWidth, kHeight, Options().layout, false);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  return path;
}

// range(0): 0 fitted, 1 at 1:1; range(1): 1 with the difference view on;
// range(2): the stripes image loops are cut into, 0 for one per core, 1 for
// the work of every core on this thread alone, its CPU time the whole step's.
void WindowNextFrame(benchmark::State& state) {
  SetStripeCount(static_cast<unsigned>(state.range(2)));
  ViewerWindow window;
  window.resize(1600, 1000);
  window.show();
  QApplication::processEvents();
  window.Open({FramesFile()}, Options());
  if (!window.hasCapture()) return state.SkipWithError(window.message().toUtf8().constData());
  if (state.range(0) == 1) window.imageView()->OneToOne();
  if (state.range(1) == 1) {
    FrameControls::Difference difference;
    difference.on = true;
    window.frameControls()->SetDifference(difference);
  }
  std::uint64_t frame = 0;
  for (auto _ : state) {
    frame = frame + 1 < kFrames ? frame + 1 : 1;
    window.ShowFrame(frame);
    window.repaint();
    if (!window.hasCapture()) return state.SkipWithError(window.message().toUtf8().constData());
  }
  SetStripeCount(0);
  state.SetLabel(std::string(state.range(0) == 1 ? "1:1" : "fit") +
                 (state.range(1) == 1 ? ", difference" : "") +
                 (state.range(2) == 1 ? ", one stripe" : ""));
}

BENCHMARK(WindowNextFrame)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"one_to_one", "difference", "stripes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace mirelva::viewer

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
