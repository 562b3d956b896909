// Bytes read as the samples of a format, and the few measures every stage
// of the detective takes of them: how many bits a residual costs, at which
// phase samples follow each other smoothly, which bits a word leaves unused,
// how a word's bytes vary near and far, and which columns of rows never
// change.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis/file_sample.h"
#include "core/formats.h"
#include "core/layout.h"

namespace mirelva::analysis {

// Bytes from which a run may start: a bit stream or MIPI run starts on a
// byte only at a group boundary, a word run on every second byte.
unsigned GroupBytes(const RawLayout& format);

// Samples held in those bytes.
unsigned GroupSamples(const RawLayout& format);

// Samples a run of `bits` bits holds whole.
std::uint64_t SamplesIn(const RawLayout& format, std::uint64_t bits);

// Bytes that hold an even number of samples: the distance at which the same
// colour recurs in the same byte positions along a row.
unsigned ColourPeriodBytes(const RawLayout& format);

// `count` samples starting `phase` bits into `bytes`, at their own scale (a
// 10-bit sample stays in 0..1023), so that a residual costs the same bits in
// any format. Only a bit stream starts inside a byte; kSlack bytes past the
// run stay readable.
void DecodeSamples(const RawLayout& format, const std::uint8_t* bytes, unsigned phase,
                   std::size_t count, std::uint16_t* out);

// Bits an adaptive coder spends on a prediction residual: about its
// magnitude's logarithm plus a sign. Comparing these totals between formats
// is a minimum-description-length choice: the format that explains the
// bytes as the smoothest image needs the fewest bits.
class ResidualCost {
 public:
  ResidualCost() {
    for (std::size_t i = 0; i < table_.size(); ++i)
      table_[i] = std::log2(1.0f + static_cast<float>(i)) + 1.0f;
  }
  float operator()(int residual) const {
    const unsigned magnitude = static_cast<unsigned>(std::abs(residual));
    return magnitude < table_.size() ? table_[magnitude]
                                     : std::log2(1.0f + static_cast<float>(magnitude)) + 1.0f;
  }

 private:
  std::array<float, 1024> table_;
};

// Built before main, so that the hot loops that read it check no guard.
inline const ResidualCost kResidualCost;

inline const ResidualCost& Cost() {
  return kResidualCost;
}

// Bits the `count` samples of `format` at `bytes` cost, each predicted by
// the sample of its colour before it (two along). `samples` is scratch.
double NeighbourBits(const RawLayout& format, const std::uint8_t* bytes, std::size_t count,
                     Samples& samples);

// The byte, below a group, from which the samples of `bytes` (at most its
// first 4096) follow each other most smoothly: where the groups start.
unsigned SmoothestPhase(const RawLayout& format, const Bytes& bytes, Samples& samples);

// The bits of a 16-bit word that samples of `format` leave unused (0 for
// formats not in words).
unsigned UnusedBits(const RawLayout& format);

// The 16-bit word at `p` in `endian` order.
inline unsigned WordAt(const std::uint8_t* p, ByteOrder endian) {
  return endian == ByteOrder::kLittle ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
}

// How every second byte differs from the byte two words on (near) and from
// the byte `farLag` on (far). A word's high byte varies over the picture far
// more than from one sample to the next; its low byte alike at any
// distance, and an unused one not at all.
struct ByteSteps {
  double near = 0;
  double far = 0;
};
void AddByteSteps(const std::uint8_t* bytes, std::size_t size, std::size_t first,
                  std::size_t farLag, ByteSteps& steps);

// The lowest and highest byte in each column of rows `pitch` bytes long,
// over every `blockStep`-th block. A column whose two agree holds one value
// throughout: padding, or bits the format leaves unused.
void ByteColumnRanges(const std::vector<RowBlock>& blocks, std::uint64_t pitch,
                      std::size_t blockStep, std::vector<std::uint8_t>& low,
                      std::vector<std::uint8_t>& high);

}  // namespace mirelva::analysis
