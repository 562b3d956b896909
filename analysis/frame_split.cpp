#include "analysis/frame_split.h"

#include <algorithm>

#include "analysis/decoded_rows.h"

namespace mirelva::analysis {
namespace {

// Frames of fewer rows are not told apart from the structure of one image.
constexpr std::uint64_t kMinFrameRows = 16;
// A row of a later frame differs from the same row of the first by noise
// alone; rows two apart in one frame differ by the scene as well. Below this
// share of that difference the rows are taken to repeat.
constexpr double kRepeatShare = 0.5;
// Rows either side of a boundary belong to unrelated parts of the scene
// (its bottom and its top): at least this many times the difference of rows
// two apart within a frame.
constexpr double kBoundaryContrast = 1.5;
// Rows and boundaries looked at per frame height tried.
constexpr std::uint64_t kRowsChecked = 6;
constexpr std::uint64_t kBoundariesChecked = 4;

class RowSource {
 public:
  RowSource(const FileReader& reader, const RawLayout& layout, std::uint32_t width)
      : reader_(reader), layout_(layout), width_(width), row_(width) {}

  // Row `r` of the image, or none when it cannot be read.
  Result<std::optional<Samples>> Row(std::uint64_t r) {
    const std::uint64_t bit = RowStartBit(layout_, width_, static_cast<std::uint32_t>(r));
    const std::uint64_t bits = RowBytes(layout_, width_) * 8;
    Result<Bytes> bytes = reader_.Read(bit / 8, (bit % 8 + bits + 7) / 8);
    if (!bytes) return bytes.error();
    const RowBlock block{bit / 8, std::move(bytes.value())};
    if (!DecodeFromBlock(layout_, block, bit, width_, bits, row_.data()))
      return std::optional<Samples>();
    return std::optional<Samples>(row_);
  }

  // The mean difference of rows `a` and `b`, or none.
  Result<std::optional<double>> Difference(std::uint64_t a, std::uint64_t b) {
    Result<std::optional<Samples>> first = Row(a);
    if (!first) return first.error();
    if (!first.value()) return std::optional<double>();
    const Samples kept = std::move(*first.value());
    Result<std::optional<Samples>> second = Row(b);
    if (!second) return second.error();
    if (!second.value()) return std::optional<double>();
    return std::optional<double>(RowPairDifference(kept, *second.value(), width_));
  }

 private:
  const FileReader& reader_;
  RawLayout layout_;
  std::uint32_t width_;
  Samples row_;
};

// Whether the rows are frames of `height` rows, by the repeat and the
// boundary tests.
Result<bool> FramesOf(RowSource& rows, std::uint64_t height, std::uint64_t frames) {
  double within = 0, repeat = 0, boundary = 0;
  for (std::uint64_t i = 0; i < kRowsChecked; ++i) {
    const std::uint64_t r = (height - 3) * (2 * i + 1) / (2 * kRowsChecked);
    const std::uint64_t k = 1 + i % (frames - 1);
    Result<std::optional<double>> near = rows.Difference(r, r + 2);
    Result<std::optional<double>> same = rows.Difference(r, r + k * height);
    if (!near) return near.error();
    if (!same) return same.error();
    if (!near.value() || !same.value()) return false;
    within += *near.value();
    repeat += *same.value();
  }
  if (repeat > kRepeatShare * within) return false;
  const std::uint64_t checked = std::min(kBoundariesChecked, frames - 1);
  for (std::uint64_t i = 0; i < checked; ++i) {
    const std::uint64_t edge = height * (1 + i * (frames - 1) / checked);
    Result<std::optional<double>> across = rows.Difference(edge - 2, edge);
    if (!across) return across.error();
    if (!across.value()) return false;
    boundary += *across.value();
  }
  return boundary / checked > kBoundaryContrast * within / kRowsChecked;
}

}  // namespace

Result<std::optional<FrameSplit>> SplitFrames(const FileReader& reader, const RawLayout& layout,
                                              std::uint32_t width, std::uint64_t rows) {
  RowSource source(reader, layout, width);
  // The first height that passes: a multiple of it passes too, and a
  // fraction of it fails the repeat test.
  for (std::uint64_t height = kMinFrameRows; height * 2 <= rows; ++height) {
    if (rows % height != 0) continue;
    Result<bool> split = FramesOf(source, height, rows / height);
    if (!split) return split.error();
    if (split.value())
      return std::optional<FrameSplit>({static_cast<std::uint32_t>(height), rows / height});
  }
  return std::optional<FrameSplit>();
}

}  // namespace mirelva::analysis
