/*
 * Turns the raw bytes of a row into 16-bit samples at the format's own depth, and does the size
 * arithmetic that goes with it. The group sizes feed the count of samples that fit a run of bits;
 * decoding picks an unpacker by packing, then depth.
 */
#include "analysis/row_decoder.h"

#include <cassert>

#include "core/bit_reader.h"
#include "core/group_unpackers.h"

namespace mirelva::analysis {

unsigned GroupBytes(const RawLayout& format) {
  if (format.depth == 16 || format.packing == Packing::kWord) return 2;
  return MipiGroupOf(format.depth).bytes;
}

unsigned GroupSamples(const RawLayout& format) {
  if (format.depth == 16 || format.packing == Packing::kWord) return 1;
  return MipiGroupOf(format.depth).samples;
}

std::uint64_t SamplesIn(const RawLayout& format, std::uint64_t bits) {
  switch (format.packing) {
    case Packing::kAligned:
    case Packing::kPacked:
      return bits / format.depth;
    case Packing::kMipi:
    case Packing::kWord:
      // Dividing before multiplying counts whole groups only: 99 bits of 10-bit MIPI are 12 bytes,
      // two 5-byte groups, so 8 samples.
      return bits / 8 / GroupBytes(format) * GroupSamples(format);
  }
  return 0;
}

void DecodeSamples(const RawLayout& format, const std::uint8_t* bytes, unsigned phase,
                   std::size_t count, std::uint16_t* out) {
  switch (format.packing) {
    case Packing::kAligned:
    case Packing::kPacked:
      if (format.depth == 16) {
        assert(phase % 8 == 0);
        UnpackWordRow(bytes + phase / 8, 16, false, format.endian, count, out);
        return;
      }
      // The phase is in bits and may pass 7: 13 becomes one byte onward and bit 5.
      bytes += phase / 8;
      phase %= 8;
      switch (format.depth) {
        case 8:
          return UnpackSamples<8>(bytes, phase, count, 0, out);
        case 10:
          return UnpackSamples<10>(bytes, phase, count, 0, out);
        case 12:
          return UnpackSamples<12>(bytes, phase, count, 0, out);
        // Any depth without a case above is read as 14 bits, so a new depth needs its own case.
        default:
          return UnpackSamples<14>(bytes, phase, count, 0, out);
      }
    case Packing::kMipi:
    case Packing::kWord: {
      // Groups and words start on whole bytes; the division below would silently drop leftover
      // bits where asserts are compiled out.
      assert(phase % 8 == 0);
      bytes += phase / 8;
      if (format.packing == Packing::kMipi) {
        UnpackMipiRow(bytes, format.depth, format.endian, count, out);
      } else {
        UnpackWordRow(bytes, format.depth, format.msb, format.endian, count, out);
      }
      // The unpackers widen to 16 bits; the detective compares samples at
      // their own scale, so that a residual costs the same bits in any
      // format.
      const unsigned shift = 16 - format.depth;
      // At 10 bits the shift is 6, taking 65472 back to 1023; at 16 it is 0.
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint16_t>(out[i] >> shift);
      return;
    }
  }
}

}  // namespace mirelva::analysis
