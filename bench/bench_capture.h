// Captures the benchmarks share, made once per run and outside the timing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/cells.h"
#include "tests/support/files.h"

namespace mirelva::bench {

// Cells of random values, the same in every run.
inline CellImage RandomCells(std::uint16_t cellWidth, std::uint16_t cellHeight) {
  Result<CellImage> image = AllocateCellImage(cellWidth, cellHeight);
  std::mt19937 random(1);
  for (std::size_t i = 0; i < image.value().cells.size(); ++i) {
    const std::uint32_t a = random(), b = random();
    image.value().cells[i] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a >> 16),
                              static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(b >> 16)};
  }
  return std::move(image.value());
}

// The start-up geometry, 2528 x 1896 photosites, in cells.
inline constexpr std::uint16_t kCellWidth = 1264;
inline constexpr std::uint16_t kCellHeight = 948;

// Random cells at the start-up geometry, made once per run.
inline const CellImage& RandomCapture() {
  static const CellImage cells = RandomCells(kCellWidth, kCellHeight);
  return cells;
}

// The steps take over their cells, so each run gets a fresh copy, made
// outside the timing.
inline CellImage CopyOf(const CellImage& cells, benchmark::State& state) {
  state.PauseTiming();
  Result<CellImage> copy = AllocateCellImage(cells.cellWidth, cells.cellHeight);
  std::memcpy(copy.value().cells.data(), cells.cells.data(),
              cells.cells.size() * sizeof(BayerCell));
  state.ResumeTiming();
  return std::move(copy.value());
}

struct CaptureSize {
  unsigned width, height;
};
inline constexpr CaptureSize kCaptureSizes[] = {{4056, 3040}, {8192, 6144}};

// A 16-bit row-aligned capture of kCaptureSizes[size], a noisy grey ramp,
// written once per run.
inline const std::string& RampCaptureFile(int size) {
  static testing::TempDir dir;
  static std::string made[std::size(kCaptureSizes)];
  std::string& path = made[size];
  if (path.empty()) {
    const CaptureSize& geometry = kCaptureSizes[size];
    std::vector<std::uint16_t> samples(std::size_t{geometry.width} * geometry.height);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::uint16_t>((i % geometry.width) * 8 + (random() & 1023));
    path = (dir / ("capture" + std::to_string(size) + ".raw")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
  }
  return path;
}

}  // namespace mirelva::bench
