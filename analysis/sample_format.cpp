#include "analysis/sample_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "analysis/samples.h"
#include "analysis/scoring.h"
#include "core/formats.h"

namespace mirelva::analysis {
namespace {

// Enough places that one dark or clipped part of the picture does not
// decide the format alone.
constexpr unsigned kPieces = 16;
// Some hundreds of samples in any format: enough for their residuals to
// show the format, short of a row of most sensors.
constexpr std::uint64_t kPieceBytes = 1024;
// Fewer samples than this say nothing of a format's smoothness.
constexpr std::size_t kMinPieceSamples = 8;
// 512 bytes on lies in another part of the picture, still within most
// rows.
constexpr std::size_t kFarBytes = 512;
// Depths come in steps of two bits: a word holds a narrower sample when two
// or more of its bits at one end are never set.
constexpr unsigned kMinUnusedBits = 2;
// Byte distances at which a byte may follow the one before it like a
// picture: the next byte, the next sample of a colour two or four along
// (Bayer, Quad Bayer) in bytes or in words.
constexpr std::size_t kByteLags[] = {2, 4, 8};
// A picture's bytes, one to a sample or in a bit stream, vary alike at
// even and odd offsets (within a fifth on captures); a word's two bytes
// vary at least twice as unlike each other, but a dark capture's only a
// little more than a fifth: below this the costs decide.
constexpr double kWordParity = 1.7;
// Mean byte steps below this are the rounding of a flat or dark picture.
constexpr double kLeastByteStep = 0.5;

}  // namespace

std::vector<RawLayout> SampleFormats() {
  std::vector<RawLayout> formats;
  formats.push_back({.depth = 8});
  for (unsigned depth : {10u, 12u, 14u}) {
    formats.push_back({.depth = depth, .packing = Packing::kAligned});
    formats.push_back({.depth = depth, .packing = Packing::kMipi});
  }
  formats.push_back({.depth = 16});
  formats.push_back({.depth = 16, .endian = ByteOrder::kBig});
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    for (bool msb : {false, true}) {
      for (ByteOrder endian : {ByteOrder::kLittle, ByteOrder::kBig})
        formats.push_back(
            {.depth = depth, .packing = Packing::kWord, .msb = msb, .endian = endian});
    }
  }
  return formats;
}

double PieceCost(const RawLayout& format, const Bytes& piece, Samples& samples) {
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  // Bits a word format ignores: they must be zero, or they cost what they
  // hold.
  const unsigned ignoredMask = UnusedBits(format);
  double best = std::numeric_limits<double>::infinity();
  for (unsigned phase = 0; phase < groupBytes; ++phase) {
    const std::size_t groups =
        (piece.size() - std::min<std::size_t>(phase, piece.size())) / groupBytes;
    const std::size_t count = groups * groupSamples;
    if (count < kMinPieceSamples) continue;
    // The first two samples of each colour are sent whole.
    double bits = 2.0 * format.depth + NeighbourBits(format, piece.data() + phase, count, samples);
    if (ignoredMask != 0) {
      const std::uint8_t* p = piece.data() + phase;
      for (std::size_t i = 0; i < count; ++i, p += 2) {
        if (WordAt(p, format.endian) & ignoredMask) bits += 16 - format.depth;
      }
    }
    best = std::min(best, bits / static_cast<double>(groups * groupBytes));
  }
  return best;
}

std::vector<FormatCost> RankFormats(const std::vector<Bytes>& pieces) {
  std::vector<FormatCost> ranked;
  Samples samples;
  for (const RawLayout& format : SampleFormats()) {
    double total = 0;
    for (const Bytes& piece : pieces)
      total += PieceCost(format, piece, samples);
    ranked.push_back({format, total / static_cast<double>(pieces.size())});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const FormatCost& a, const FormatCost& b) {
    if (std::abs(a.bitsPerByte - b.bitsPerByte) > kSameCost) return a.bitsPerByte < b.bitsPerByte;
    return a.format.depth < b.format.depth;
  });
  return ranked;
}

namespace {

// How far the bytes at even and odd offsets of the file stray from their
// closest byte a sample of their colour along (the next sample, two or four
// along, in bytes or in words), and from the byte kFarBytes on: means over
// the pieces.
struct ParitySteps {
  double closest[2] = {0, 0};
  double far[2] = {0, 0};
};

ParitySteps StepsByParity(const std::vector<Bytes>& pieces,
                          const std::vector<std::uint64_t>& offsets) {
  ParitySteps steps;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Bytes& piece = pieces[p];
    for (unsigned parity = 0; parity < 2; ++parity) {
      const std::size_t first = (parity + offsets[p]) % 2;
      const auto meanStep = [&](std::size_t lag) {
        std::uint64_t sum = 0, count = 0;
        for (std::size_t i = first; i + lag < piece.size(); i += 2, ++count)
          sum += static_cast<std::uint64_t>(std::abs(piece[i] - piece[i + lag]));
        return count != 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
      };
      double closest = std::numeric_limits<double>::infinity();
      for (std::size_t lag : kByteLags)
        closest = std::min(closest, meanStep(lag));
      steps.closest[parity] += closest / static_cast<double>(pieces.size());
      steps.far[parity] += meanStep(kFarBytes) / static_cast<double>(pieces.size());
    }
  }
  return steps;
}

}  // namespace

// A 16-bit word holds two bytes of unlike kinds: the high byte varies like
// a picture, the low one like noise at any distance (or not at all, when
// unused). Samples in bytes or bit streams put bytes of one kind at even and
// odd offsets alike, and a sample of a smooth image follows some byte a
// few along closely. The ratio of how far the bytes at the two parities
// stray from their closest such byte tells words from the rest without
// a predictor: the cost's predictor, tuned to a Bayer image's colours two
// along, misjudges a Quad Bayer image's, whose colours change every two.
double WordParity(const std::vector<Bytes>& pieces, const std::vector<std::uint64_t>& offsets) {
  const ParitySteps steps = StepsByParity(pieces, offsets);
  const double low = std::max(std::min(steps.closest[0], steps.closest[1]), kLeastByteStep);
  const double high = std::max(std::max(steps.closest[0], steps.closest[1]), kLeastByteStep);
  return high / low;
}

// Samples held one to a 16-bit word leave the same bits unused in every
// word: the top ones when they sit low, the bottom ones when they sit high.
// Those bits, not the cost, tell 10 bits low from 14 bits high.
RawLayout WordFormatByBits(const std::vector<Bytes>& pieces,
                           const std::vector<std::uint64_t>& offsets) {
  // The high byte of a word varies over the picture far more than from one
  // sample of its colour to the next; the low byte alike at any distance.
  // Words start at even offsets, so the high byte's parity gives the byte
  // order (a noisy low byte pairs as well with the high byte after it as
  // with the one before). The sample of a colour next along may lie two
  // words on (Bayer) or four (Quad Bayer): the closer of them counts.
  // The differences are pooled over the pieces before they are compared: a
  // piece that starts in a clipped highlight has no near difference at all,
  // and a ratio of its own would outweigh every other piece.
  const ParitySteps steps = StepsByParity(pieces, offsets);
  const double structure[2] = {steps.far[0] / (steps.closest[0] + kLeastByteStep),
                               steps.far[1] / (steps.closest[1] + kLeastByteStep)};
  const ByteOrder byStructure = structure[1] >= structure[0] ? ByteOrder::kLittle : ByteOrder::kBig;
  // The bits the words use, read little-endian; read big-endian they are
  // the same bits byte-swapped.
  unsigned usedLittle = 0;
  Samples samples;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Bytes& piece = pieces[p];
    const unsigned skip = offsets[p] % 2;
    const std::size_t count = (piece.size() - skip) / 2;
    samples.resize(count);
    DecodeSamples({.depth = 16}, piece.data() + skip, 0, count, samples.data());
    for (std::size_t i = 0; i < count; ++i)
      usedLittle |= samples[i];
  }
  const unsigned usedBig = ((usedLittle & 0xFF) << 8) | (usedLittle >> 8);
  // Samples narrower than a word leave its top or its bottom bits unused in
  // the right byte order only; in the other the unused bits sit in the
  // middle. That settles the order where the structure is weak: in a flat
  // scene the low byte of 10-bit samples varies like an image of its own.
  const auto narrow = [](unsigned used) {
    constexpr int kAtEnd = kMinUnusedBits;
    return used != 0 && (std::countl_zero(static_cast<std::uint16_t>(used)) >= kAtEnd ||
                         std::countr_zero(used) >= kAtEnd);
  };
  const ByteOrder endian = narrow(usedLittle) == narrow(usedBig) ? byStructure
                           : narrow(usedLittle)                  ? ByteOrder::kLittle
                                                                 : ByteOrder::kBig;
  const RawLayout words = {.depth = 16, .endian = endian};
  const unsigned used = endian == ByteOrder::kLittle ? usedLittle : usedBig;
  if (used == 0) return words;
  const unsigned low = static_cast<unsigned>(std::countr_zero(used));
  const unsigned top = static_cast<unsigned>(std::countl_zero(static_cast<std::uint16_t>(used)));
  // Eight bits in the top of a word are eight bits in the low byte of a
  // word of the other byte order; the low-justified name is the usual one.
  if (low >= 8) {
    return {.depth = 8,
            .packing = Packing::kWord,
            .endian = endian == ByteOrder::kBig ? ByteOrder::kLittle : ByteOrder::kBig};
  }
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    if (low >= kMinUnusedBits && 16 - depth <= low)
      return {.depth = depth, .packing = Packing::kWord, .msb = true, .endian = endian};
  }
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    if (low < kMinUnusedBits && top >= kMinUnusedBits && 16 - depth <= top)
      return {.depth = depth, .packing = Packing::kWord, .msb = false, .endian = endian};
  }
  return words;
}

// A sensor adds a black pedestal to every sample, so that the read noise
// of an unlit pixel is not clipped at zero: a sixteenth of full scale or
// less (64 of 1023, 256 of 4095, 16 of 255). Samples in words that never
// reach their top bits read as the narrower depth, and there a dark capture
// of the next depth up shows its pedestal at four times that share. Whether
// the floor is a pedestal shows in its edge: an unlit part of the picture
// puts many pixels on the same level, blurred only by read noise, so the
// darkest hundredth of the samples lies within a few noise widths of the
// darkest thousandth. A scene whose darkest part is lit (a bright, flat
// view) has its floor higher still; a lit floor lower down falls off softly.
bool FloorIsWiderPedestal(const FileReader& reader, const RawLayout& narrow) {
  constexpr std::uint64_t kRunBytes = 1024;
  constexpr unsigned kRuns = 64;
  constexpr double kLowest = 0.10;     // above the narrow depth's own pedestal
  constexpr double kHighest = 0.25;    // four sixteenths
  constexpr double kSharpEdge = 2.25;  // noise widths
  // A run shorter than this is a file's last bytes, too few to pair.
  constexpr std::size_t kMinRunSamples = 16;
  // Four samples below the darkest thousandth at least, or it is one pixel.
  constexpr std::size_t kMinSamples = 4096;
  constexpr double kFloorShare = 0.001;
  constexpr double kEdgeShare = 0.01;
  // Two samples of one level apart by noise alone differ by 2/sqrt(pi)
  // noise widths on average.
  constexpr double kMeanDifferencePerNoise = 1.128;
  // Noise below half a level is hidden by the samples' own rounding.
  constexpr double kLeastNoise = 0.5;
  std::vector<Samples> runs;
  Samples all;
  for (std::uint64_t offset : SpreadOffsets(reader.size(), kRunBytes, kRuns)) {
    Result<Bytes> block = reader.Read(offset, kRunBytes);
    if (!block) return false;
    const unsigned skip = offset % 2;
    const std::size_t count = (block.value().size() - skip) / 2;
    if (count < kMinRunSamples) continue;
    Samples& run = runs.emplace_back(count);
    DecodeSamples(narrow, block.value().data() + skip, 0, count, run.data());
    // A pedestal keeps every sample of the picture off zero, so zero
    // words are the rows' padding: left in, they would be the floor.
    std::copy_if(run.begin(), run.end(), std::back_inserter(all),
                 [](std::uint16_t v) { return v != 0; });
  }
  if (all.size() < kMinSamples) return false;
  const auto quantile = [&](double q) {
    auto at = all.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(all.size() - 1));
    std::nth_element(all.begin(), at, all.end());
    return static_cast<double>(*at);
  };
  const double floor = quantile(kFloorShare);
  const double hundredth = quantile(kEdgeShare);
  const double fullScale = static_cast<double>((1u << narrow.depth) - 1);
  if (floor < kLowest * fullScale || floor > kHighest * fullScale) return false;
  // Read noise from samples of one colour side by side whose mean lies
  // near the floor. Two samples' difference does not depend on their mean
  // where both are noise about one level, so choosing pairs by their mean
  // does not narrow it.
  double sum = 0;
  std::size_t pairs = 0;
  for (const Samples& run : runs) {
    for (std::size_t i = 2; i < run.size(); ++i) {
      if (run[i] == 0 || run[i - 2] == 0 || run[i] + run[i - 2] > 2 * hundredth) continue;
      sum += std::abs(static_cast<int>(run[i]) - static_cast<int>(run[i - 2]));
      ++pairs;
    }
  }
  const double noise = std::max(
      pairs != 0 ? sum / static_cast<double>(pairs) / kMeanDifferencePerNoise : 0.0, kLeastNoise);
  if (Trace()) {
    std::fprintf(stderr, "floor %.3f of full scale (%g, %g, noise %g), edge %.2f noise widths\n",
                 floor / fullScale, floor, hundredth, noise, (hundredth - floor) / noise);
  }
  return hundredth - floor <= kSharpEdge * noise;
}

Result<FormatChoice> ChooseFormats(const FileReader& reader) {
  std::vector<Bytes> pieces;
  const std::vector<std::uint64_t> offsets = SpreadOffsets(reader.size(), kPieceBytes, kPieces);
  for (std::uint64_t offset : offsets) {
    Result<Bytes> piece = reader.Read(offset, kPieceBytes);
    if (!piece) return piece.error();
    pieces.push_back(std::move(piece).value());
  }
  const Bytes& sample = pieces.front();
  if (std::all_of(pieces.begin(), pieces.end(), [&](const Bytes& piece) {
        return std::all_of(piece.begin(), piece.end(),
                           [&](std::uint8_t b) { return b == sample.front(); });
      })) {
    return Error{"holds no image: every byte read is the same"};
  }
  FormatChoice choice;
  std::vector<FormatCost>& formats = choice.formats;
  formats = RankFormats(pieces);
  // Where the bytes' parities plainly say words, readings of bytes or bit
  // streams are not the file's.
  const double parity = WordParity(pieces, offsets);
  if (parity > kWordParity)
    std::erase_if(formats, [](const FormatCost& f) { return !ReadsWords(f.format); });
  if (Trace()) std::fprintf(stderr, "word parity %.2f\n", parity);
  // Word formats of one byte order are told apart by their unused bits; the
  // others of that order are the same reading, not rivals.
  if (ReadsWords(formats.front().format)) {
    formats.front().format = WordFormatByBits(pieces, offsets);
    std::erase_if(formats, [&](const FormatCost& f) {
      return &f != &formats.front() && ReadsWords(f.format);
    });
    // A dark capture never reaches its top bits: 10-bit samples under 256
    // read exactly as 8-bit ones, 16-bit under 16384 as 14-bit. The bytes
    // cannot tell; the next depth up is offered as the runner-up, not
    // hidden.
    const RawLayout narrow = formats.front().format;
    choice.wider = narrow.depth < 16 && !narrow.msb;
    if (choice.wider) {
      RawLayout next = narrow;
      next.depth = narrow.depth + 2;
      if (next.depth == 16) next.packing = Packing::kAligned;
      // The runner-up is half as likely.
      const double bits = formats.front().bitsPerByte;
      formats.insert(formats.begin() + 1, {next, bits + std::log(2.0) / kBeliefPerBit});
      if (FloorIsWiderPedestal(reader, narrow)) {
        formats[0].format = next;
        formats[1].format = narrow;
      }
    }
  }
  if (Trace()) {
    for (std::size_t i = 0; i < 6 && i < formats.size(); ++i)
      std::fprintf(stderr, "format %u %s msb=%d big=%d: %.3f bits/byte\n", formats[i].format.depth,
                   std::string(NameOf(formats[i].format.packing)).c_str(), formats[i].format.msb,
                   formats[i].format.endian == ByteOrder::kBig, formats[i].bitsPerByte);
  }
  return choice;
}

}  // namespace mirelva::analysis
