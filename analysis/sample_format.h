// The sample format stage: depth, packing and byte order from a few pieces
// of the file. The format under which the bytes describe the smoothest image
// is the file's, counted in bits a simple predictor needs per byte; formats
// in 16-bit words read alike, and the bits they leave unused tell them
// apart.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/file_sample.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

// Costs closer than this, in bits per byte, are the same reading of the
// bytes.
inline constexpr double kSameCost = 1e-9;

struct FormatCost {
  RawLayout format;
  double bitsPerByte;
};

// Every sample format a layout can have; header and stride are found later.
std::vector<RawLayout> SampleFormats();

// Bits per byte the bytes of `piece` need as samples of `format`, at the
// group phase that suits them best. `samples` is scratch.
double PieceCost(const RawLayout& format, const Bytes& piece, Samples& samples);

// Every format with its cost, cheapest first. Formats that decode the
// pieces identically (a 10-bit image in words reads the same as 12-, 14- or
// 16-bit words) cost the same; the narrowest goes first.
std::vector<FormatCost> RankFormats(const std::vector<Bytes>& pieces);

// How much more the bytes at one parity of the file stray from their
// neighbours than those at the other: high for samples in 16-bit words,
// about 1 for bytes and bit streams. `offsets` are where the pieces lie.
double WordParity(const std::vector<Bytes>& pieces, const std::vector<std::uint64_t>& offsets);

// The format of samples held one to a 16-bit word, from the bits the words
// leave unused and which byte varies like a picture. `offsets` are where
// the pieces lie in the file.
RawLayout WordFormatByBits(const std::vector<Bytes>& pieces,
                           const std::vector<std::uint64_t>& offsets);

// Whether samples read as `narrow` words have the floor of the next depth
// up's black pedestal: a dark capture of that depth.
bool FloorIsWiderPedestal(const FileReader& reader, const RawLayout& narrow);

struct FormatChoice {
  std::vector<FormatCost> formats;  // likeliest first
  // The runner-up is the next depth up of the same words: the same samples,
  // which only a dark capture's floor tells apart.
  bool wider = false;
};

// The formats the file's bytes may be in, likeliest first; an error when
// every byte read is the same.
Result<FormatChoice> ChooseFormats(const FileReader& reader);

}  // namespace mirelva::analysis
