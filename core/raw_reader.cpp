#include "core/raw_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "core/bit_reader.h"
#include "core/byte_source.h"

namespace mirelva {
namespace {

// The bit reader loads 8 bytes at a time; this many bytes past a row's last
// byte must stay readable.
constexpr std::size_t kSlack = 8;

using RowUnpacker = void (*)(const std::uint8_t* bytes, std::size_t count, std::uint16_t* out);

template <unsigned Bits, unsigned Phase>
void UnpackRow(const std::uint8_t* bytes, std::size_t count, std::uint16_t* out) {
  constexpr unsigned kShift = 16 - Bits;
  if constexpr (Bits == 16 && std::endian::native == std::endian::little) {
    // The stored words are the samples. An empty row may have no storage.
    if (count > 0) std::memcpy(out, bytes, 2 * count);
  } else if constexpr (Bits == 8) {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint16_t>(bytes[i] << kShift);
  } else {
    const std::size_t runs = count / 8;
    UnpackRuns<Bits, Phase, kShift>(bytes, runs, out);
    UnpackSamples<Bits>(bytes + runs * Bits, Phase, count - runs * 8, kShift, out + runs * 8);
  }
}

// A row starts at bit phase 0 in the row-aligned layout; in the packed layout
// it starts wherever the previous row ended, which for 10 and 12 bits may be
// inside a byte.
RowUnpacker FindUnpacker(unsigned bits, unsigned phase) {
  static constexpr std::array<RowUnpacker, 4> k10 = {&UnpackRow<10, 0>, &UnpackRow<10, 2>,
                                                     &UnpackRow<10, 4>, &UnpackRow<10, 6>};
  switch (bits) {
    case 8:
      return &UnpackRow<8, 0>;
    case 10:
      return k10[phase / 2];
    case 12:
      return phase == 0 ? &UnpackRow<12, 0> : &UnpackRow<12, 4>;
    default:
      return &UnpackRow<16, 0>;
  }
}

std::string DepthError(InputDepth code) {
  if (code == InputDepth::kNone) return "no input depth selected";
  return "unknown input depth code " + std::to_string(static_cast<unsigned>(code));
}

}  // namespace

struct RawRowReader::State {
  ByteSource bytes;
  unsigned bits = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t planeWidth = 0;
  bool packed = false;
  std::uint64_t stride = 0;
  std::uint64_t expectedBytes = 0;
  std::uint16_t nextRow = 0;
};

RawRowReader::RawRowReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawRowReader::RawRowReader(RawRowReader&&) noexcept = default;
RawRowReader& RawRowReader::operator=(RawRowReader&&) noexcept = default;
RawRowReader::~RawRowReader() = default;

std::uint16_t RawRowReader::planeWidth() const {
  return state_->planeWidth;
}
std::uint16_t RawRowReader::height() const {
  return state_->height;
}

Result<RawRowReader> RawRowReader::Open(const RawSettings& settings) {
  const DepthFormat* format = FindInputDepth(settings.inputDepth);
  if (!format) return Error{DepthError(settings.inputDepth)};
  if (settings.width > kMaxWidth) {
    return Error{"width " + std::to_string(settings.width) + " is above the largest width, " +
                 std::to_string(kMaxWidth)};
  }

  const unsigned bits = format->bits;
  const std::uint64_t samples = std::uint64_t{settings.width} * settings.height;
  const bool packed = settings.packing == Packing::kPacked;
  const std::uint64_t stride = RowStride(settings.width, bits);
  const std::uint64_t expectedBytes = packed ? (samples * bits + 7) / 8 : stride * settings.height;
  // Widest request: a whole row, plus in the packed layout the bits of the
  // previous row that share its first byte, plus the bit reader's slack.
  const std::size_t widest = (std::size_t{settings.width} * bits + 7) / 8 + 1 + kSlack;
  Result<ByteSource> bytes = ByteSource::Open(settings.path, expectedBytes, widest);
  if (!bytes) return bytes.error();

  auto state = std::make_unique<State>(State{
      .bytes = std::move(bytes.value()),
      .bits = bits,
      .width = settings.width,
      .height = settings.height,
      .planeWidth = WidenedWidth(settings.width),
      .packed = packed,
      .stride = stride,
      .expectedBytes = expectedBytes,
  });
  return RawRowReader(std::move(state));
}

void RawRowReader::ReadRow(std::uint16_t* out) {
  State& s = *state_;
  assert(s.nextRow < s.height);
  const std::uint64_t firstBit = s.packed ? std::uint64_t{s.nextRow} * s.width * s.bits
                                          : std::uint64_t{s.nextRow} * s.stride * 8;
  const unsigned phase = static_cast<unsigned>(firstBit & 7);
  const std::size_t length = (phase + std::size_t{s.width} * s.bits + 7) / 8;
  const std::uint8_t* bytes = s.bytes.Bytes(firstBit >> 3, length + kSlack);
  FindUnpacker(s.bits, phase)(bytes, s.width, out);
  std::fill(out + s.width, out + s.planeWidth, std::uint16_t{0});
  ++s.nextRow;
}

Status RawRowReader::Finish(std::string* warning) {
  const State& s = *state_;
  if (const int error = s.bytes.readError(); error != 0)
    return Error{std::string("read error: ") + std::strerror(error)};
  const std::optional<std::uint64_t> found = s.bytes.Length();
  if (found && *found < s.expectedBytes && warning) {
    *warning = "file is short: expected " + std::to_string(s.expectedBytes) + " bytes, found " +
               std::to_string(*found) + "; the missing bytes read as 0";
  } else if (found && *found > s.expectedBytes && warning) {
    // Most often a sign of the wrong geometry, depth or layout.
    *warning = "file is long: expected " + std::to_string(s.expectedBytes) + " bytes, found " +
               std::to_string(*found) + "; the rest is not read";
  }
  return Ok();
}

Result<SamplePlane> ReadSamplePlane(const RawSettings& settings, std::string* warning) {
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  RawRowReader& rows = reader.value();

  SamplePlane plane;
  plane.planeWidth = rows.planeWidth();
  plane.planeHeight = rows.height();
  Result<Buffer<std::uint16_t>> samples =
      Buffer<std::uint16_t>::Allocate(std::size_t{plane.planeWidth} * plane.planeHeight);
  if (!samples) return samples.error();
  plane.samples = std::move(samples.value());

  for (std::uint16_t y = 0; y < plane.planeHeight; ++y)
    rows.ReadRow(plane.samples.data() + std::size_t{y} * plane.planeWidth);
  Status finished = rows.Finish(warning);
  if (!finished) return finished.error();
  return plane;
}

}  // namespace mirelva
