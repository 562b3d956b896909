// The layout detective on any bytes at all: whole or cut-short captures in
// every layout, and noise. Any answer will do, an error or a few candidates,
// but every candidate must be a layout the reader accepts, have its samples
// in the file it was guessed from, and carry a score between 0 and 1; and the detective may
// only ask for bytes that exist.
//
// Input: the whole input is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "analysis/layout_guess.h"
#include "core/layout.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kTop = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  analysis::GuessInput input;
  input.size = size;
  input.read = [&](std::uint64_t offset, std::span<std::uint8_t> out) -> Status {
    FUZZ_CHECK(offset <= size && out.size() <= size - offset);
    if (!out.empty()) std::memcpy(out.data(), data + offset, out.size());
    return Ok();
  };
  Result<std::vector<analysis::LayoutCandidate>> guessed = analysis::GuessLayouts(input, kTop);
  if (!guessed) {
    FUZZ_CHECK(!guessed.error().message.empty());
    return 0;
  }
  const std::vector<analysis::LayoutCandidate>& candidates = guessed.value();
  FUZZ_CHECK(!candidates.empty() && candidates.size() <= kTop);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const analysis::LayoutCandidate& c = candidates[i];
    FUZZ_CHECK(std::isfinite(c.score) && c.score >= 0 && c.score <= 1);
    FUZZ_CHECK(i == 0 || candidates[i - 1].score >= c.score);
    FUZZ_CHECK(c.width > 0 && c.height > 0);
    FUZZ_CHECK(CheckLayout(c.layout, c.width).ok());
    // Every sample lies in the file; a last row's padding may not, as
    // writers often leave it off.
    const std::uint64_t endBit =
        RowPitch(c.layout, c.width) == 0
            ? RowStartBit(c.layout, c.width, c.height)
            : RowStartBit(c.layout, c.width, c.height - 1) + 8 * RowBytes(c.layout, c.width);
    FUZZ_CHECK((endBit + 7) / 8 <= size);
    for (std::size_t j = 0; j < i; ++j)
      FUZZ_CHECK(!(candidates[j].SameLayout(c) && candidates[j].cfa == c.cfa));
  }
  return 0;
}
