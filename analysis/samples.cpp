/*
 * Decodes bytes into samples and measures how smoothly they follow each other. The group sizes say
 * where a run may start, so SmoothestPhase tries each byte of a group and has NeighbourBits decode
 * and cost the run from there, in scratch the caller lends. The byte measures at the end work on
 * raw bytes, without decoding.
 */
#include "analysis/samples.h"

#include <algorithm>
#include <limits>

#include "core/row_unpack.h"

namespace mirelva::analysis {

unsigned GroupBytes(const RawLayout& format) {
  if (ReadsWords(format)) return 2;
  return MipiGroupOf(format.depth).bytes;
}

unsigned GroupSamples(const RawLayout& format) {
  if (ReadsWords(format)) return 1;
  return MipiGroupOf(format.depth).samples;
}

std::uint64_t SamplesIn(const RawLayout& format, std::uint64_t bits) {
  switch (format.packing) {
    case Packing::kAligned:
    case Packing::kPacked:
      return bits / format.depth;
    case Packing::kMipi:
    case Packing::kWord:
      // Divides before multiplying, so a group cut short counts for nothing: 100 bits of 10-bit
      // MIPI are 12 bytes, two groups of 5, hence 8 samples.
      return bits / 8 / GroupBytes(format) * GroupSamples(format);
  }
  return 0;
}

unsigned ColourPeriodBytes(const RawLayout& format) {
  // A group with an odd number of samples ends on the other colour, so it takes two: one-sample
  // words give 4 bytes, 10-bit MIPI stays at 5.
  return GroupBytes(format) * (GroupSamples(format) % 2 == 0 ? 1 : 2);
}

void DecodeSamples(const RawLayout& format, const std::uint8_t* bytes, unsigned phase,
                   std::size_t count, std::uint16_t* out) {
  UnpackRow(format, bytes, phase, count, out);
  // Drops the bits below the format's depth, 6 of them at 10 bits.
  const unsigned shift = 16 - format.depth;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint16_t>(out[i] >> shift);
}

double NeighbourBits(const RawLayout& format, const std::uint8_t* bytes, std::size_t count,
                     Samples& samples) {
  samples.resize(count + 8);
  DecodeSamples(format, bytes, 0, count, samples.data());
  double bits = 0;
  // The first two samples have no predecessor and cost nothing here; PieceCost adds them itself.
  for (std::size_t i = 2; i < count; ++i)
    bits += Cost()(samples[i] - samples[i - 2]);
  return bits;
}

unsigned SmoothestPhase(const RawLayout& format, const Bytes& bytes, Samples& samples) {
  // A few rows' worth of samples settle the phase as well as a block's.
  constexpr std::size_t kEnough = 4096;
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  unsigned best = 0;
  double bestBits = std::numeric_limits<double>::infinity();
  for (unsigned phase = 0; phase < groupBytes; ++phase) {
    const std::size_t count =
        (std::min<std::size_t>(bytes.size(), kEnough) - phase) / groupBytes * groupSamples;
    const double bits = NeighbourBits(format, bytes.data() + phase, count, samples);
    // Strictly less, so the earliest phase wins a tie.
    if (bits < bestBits) {
      bestBits = bits;
      best = phase;
    }
  }
  return best;
}

unsigned UnusedBits(const RawLayout& format) {
  if (format.packing != Packing::kWord || format.depth >= 16) return 0;
  // For 10 bits this is 0x003F when the samples sit high and 0xFC00 when they sit low.
  return format.msb ? (1u << (16 - format.depth)) - 1 : 0xFFFFu & ~((1u << format.depth) - 1);
}

// Adds to `steps` without clearing it, so several blocks can be pooled. Both sums get the same
// number of terms, which keeps them comparable. `farLag` must be at least 4, since it alone bounds
// the loop.
void AddByteSteps(const std::uint8_t* bytes, std::size_t size, std::size_t first,
                  std::size_t farLag, ByteSteps& steps) {
  for (std::size_t i = first; i + farLag < size; i += 2) {
    steps.near += std::abs(bytes[i] - bytes[i + 4]);
    steps.far += std::abs(bytes[i] - bytes[i + farLag]);
  }
}

void ByteColumnRanges(const std::vector<RowBlock>& blocks, std::uint64_t pitch,
                      std::size_t blockStep, std::vector<std::uint8_t>& low,
                      std::vector<std::uint8_t>& high) {
  // Starting inverted leaves a column that no block reaches with low above high, so it never
  // passes for constant.
  low.assign(pitch, 255);
  high.assign(pitch, 0);
  // Plain pointers: a byte written through the vectors could, for all the
  // compiler knows, change the vectors themselves.
  std::uint8_t* const lowest = low.data();
  std::uint8_t* const highest = high.data();
  for (std::size_t b = 0; b < blocks.size(); b += blockStep) {
    std::uint64_t column = blocks[b].offset % pitch;
    const std::uint8_t* const bytes = blocks[b].bytes.data();
    const std::size_t size = blocks[b].bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
      lowest[column] = std::min(lowest[column], bytes[i]);
      highest[column] = std::max(highest[column], bytes[i]);
      if (++column == pitch) column = 0;
    }
  }
}

}  // namespace mirelva::analysis
