// The levels stage: the black level (the pedestal unlit photosites sit on)
// and the white level (where the sensor or its converter clips), in the
// sample's own units, each only where the data show one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/file_sample.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

struct Levels {
  std::optional<std::uint32_t> black;
  std::optional<std::uint32_t> white;
};

// The levels `samples` of `depth` bits show. A black level is a floor: a
// pile of samples with nothing below it but read noise, clearly under the
// darkest twentieth of the picture. A white level is a pile-up at the top,
// many times denser than the samples just below it.
Levels LevelsOf(std::span<const std::uint16_t> samples, unsigned depth);

// The levels of rows spread over the image of `height` rows of `width`
// samples in `layout`.
Result<Levels> FindLevels(const FileReader& reader, const RawLayout& layout, std::uint32_t width,
                          std::uint32_t height);

}  // namespace mirelva::analysis
