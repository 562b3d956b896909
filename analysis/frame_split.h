// The frames stage: whether the rows a geometry found are several frames of
// one scene stacked back to back, as a capture tool writes a stream.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/file_sample.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

struct FrameSplit {
  std::uint32_t height = 0;  // rows of one frame
  std::uint64_t frames = 0;  // whole frames in the rows, at least 2
};

// The frames `rows` rows of `width` samples in `layout` make, if they are a
// whole number of frames of one height: every frame's rows repeat those of
// the first far more closely than neighbouring rows resemble each other, and
// the rows either side of each boundary between frames differ more than
// rows within a frame. Frames of one scene show both; a single image whose
// rows happen to repeat (stripes) shows no boundary.
Result<std::optional<FrameSplit>> SplitFrames(const FileReader& reader, const RawLayout& layout,
                                              std::uint32_t width, std::uint64_t rows);

}  // namespace mirelva::analysis
