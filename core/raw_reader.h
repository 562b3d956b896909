// Reads a headerless raw file into 16-bit samples.
//
// A file holds `height` rows of `width` samples in one of the layouts of
// core/layout.h, after a header of any length and at any row stride. Samples
// come out left-justified (top bit at bit 15), in rows widened with zeros to
// a multiple of 32 samples. Rows are decoded as they are read; the file is
// never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/array2d.h"
#include "core/buffer.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// Widest row whose widened width still fits 16 bits.
inline constexpr unsigned kMaxWidth = 65504;

struct SamplePlane {
  Buffer<std::uint16_t> samples;  // planeWidth x planeHeight, row-major
  std::uint16_t planeWidth = 0;   // width rounded up to a multiple of 32
  std::uint16_t planeHeight = 0;

  Array2DRef<const std::uint16_t> View() const { return {samples.data(), planeWidth, planeHeight}; }
};

constexpr std::uint16_t WidenedWidth(std::uint16_t width) {
  return static_cast<std::uint16_t>((width + 31u) / 32u * 32u);
}

// Delivers the rows of one raw file in order, each decoded and widened.
class RawRowReader {
 public:
  static Result<RawRowReader> Open(const RawSettings& settings);
  // The same file, delivering only rows [firstRow, endRow): one band of a
  // file that several readers decode side by side. Each reads no further
  // ahead than its band.
  static Result<RawRowReader> Open(const RawSettings& settings, std::uint16_t firstRow,
                                   std::uint16_t endRow);
  RawRowReader(RawRowReader&&) noexcept;
  RawRowReader& operator=(RawRowReader&&) noexcept;
  ~RawRowReader();

  std::uint16_t planeWidth() const;
  std::uint16_t height() const;

  // Decodes the next row into out[0, planeWidth). Bytes past the end of the
  // file read as 0.
  void ReadRow(std::uint16_t* out);

  // Ends the reading: a read error fails it; a file shorter than the layout
  // needs succeeds with a warning in `warning`.
  Status Finish(std::string* warning);

 private:
  struct State;
  explicit RawRowReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// What ends the warning of a file whose size does not match its settings:
// that most often means other settings, which the layout detective reads
// from the data.
std::string GuessHint(const std::string& path);

// The whole file as one widened plane. A short file sets `warning`.
Result<SamplePlane> ReadSamplePlane(const RawSettings& settings, std::string* warning = nullptr);

}  // namespace mirelva
