// Layout facts the user knows, taken as given: only candidates that agree
// with them are ranked, and a fact the file itself contradicts is an error
// saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formats.h"
#include "core/layout.h"
#include "core/result.h"
#include "core/run_options.h"

namespace mirelva::analysis {

struct LayoutCandidate;

struct LayoutHints {
  // Each empty unless given; initialised here so that a hint written with
  // designated initializers names only the fields it sets.
  std::optional<std::uint32_t> width{}, height{};
  std::optional<unsigned> depth{};
  std::optional<Packing> packing{};
  std::optional<bool> msb{};
  std::optional<ByteOrder> endian{};
  std::optional<std::uint64_t> header{}, stride{};
  std::optional<CfaPattern> cfa{};  // a 2x2 Bayer order

  bool Any() const {
    return width || height || depth || packing || msb || endian || header || stride || cfa;
  }
};

// The layout options `options` holds as known (given on the command line,
// ticked in the viewer), as facts.
LayoutHints HintsOf(const RunOptions& options);

// Whether the samples of the detective's `format` (one of SampleFormats())
// are those the hints describe. Packings that read the same samples agree:
// 8 bits aligned, packed or in MIPI groups, 16 bits in any packing.
bool FormatAgrees(const RawLayout& format, const LayoutHints& hints);

// Why no file of `fileBytes` bytes can hold rows the hints describe (a
// width whose row is longer than the stride or the file), or none.
Status CheckHintsFit(const LayoutHints& hints, std::uint64_t fileBytes);

// The candidates the hints leave, each changed to what they say: the width,
// height, header, packing and order given; those whose rows cannot be read
// so are dropped.
std::vector<LayoutCandidate> ApplyHints(std::vector<LayoutCandidate> candidates,
                                        const LayoutHints& hints, std::uint64_t fileBytes);

// The two-row lags rows of the hinted width or stride lie at in `format`,
// for the detective to try first; none when neither is known.
std::vector<std::uint64_t> HintedLags(const RawLayout& format, const LayoutHints& hints);

}  // namespace mirelva::analysis
