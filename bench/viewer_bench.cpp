// The viewer window's own share of its frame times, on the offscreen
// platform: a file opened to its first frame (decode, histograms, render and
// the widgets' paint), a change of gains typed into the settings panel, and a
// change of depth that reads the file again. Captures are 16-bit, in the page
// cache, as bench_view makes them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "bench/bench_capture.h"
#include "viewer/image_view.h"
#include "viewer/settings_panel.h"
#include "viewer/viewer_window.h"

namespace mirelva::viewer {
namespace {

using bench::RampCaptureFile;

RunOptions OptionsFor(int size) {
  const bench::CaptureSize& s = bench::kCaptureSizes[size];
  RunOptions options;
  options.width = s.width;
  options.height = s.height;
  options.layout.depth = 16;
  return options;
}

// The window as a person sees it: 1600 x 1000 with its controls, fitted.
void Show(ViewerWindow& window) {
  window.resize(1600, 1000);
  window.show();
  QApplication::processEvents();
}

void WindowOpenToFirstFrame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string& path = RampCaptureFile(size);
  ViewerWindow window;
  Show(window);
  for (auto _ : state) {
    window.Open({path}, OptionsFor(size));
    window.repaint();
    if (!window.hasCapture()) return state.SkipWithError(window.message().toUtf8().constData());
  }
}

// range(1): 0 fitted, 1 at 1:1.
void WindowGainsToNewFrame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  ViewerWindow window;
  Show(window);
  window.Open({RampCaptureFile(size)}, OptionsFor(size));
  if (state.range(1) == 1) window.imageView()->OneToOne();
  QLineEdit* gains = window.settingsPanel()->Field("--gains");
  bool flip = false;
  for (auto _ : state) {
    gains->setText((flip = !flip) ? "300,256,256" : "310,256,256");
    window.repaint();
  }
  state.SetLabel(state.range(1) == 1 ? "1:1" : "fit");
}

void WindowDepthToNewFrame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  ViewerWindow window;
  Show(window);
  window.Open({RampCaptureFile(size)}, OptionsFor(size));
  QComboBox* depth = window.settingsPanel()->depthBox();
  bool flip = false;
  for (auto _ : state) {
    depth->setCurrentText((flip = !flip) ? "12" : "16");
    window.repaint();
    if (!window.hasCapture()) return state.SkipWithError(window.message().toUtf8().constData());
  }
}

BENCHMARK(WindowOpenToFirstFrame)
    ->ArgNames({"size"})
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WindowGainsToNewFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"size", "one_to_one"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WindowDepthToNewFrame)
    ->ArgNames({"size"})
    ->DenseRange(0, 1)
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
