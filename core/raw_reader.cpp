#include "core/raw_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "core/bit_reader.h"

namespace mirelva {
namespace {

// The bit reader loads 8 bytes at a time; this many bytes past a row's last
// byte must stay readable.
constexpr std::size_t kSlack = 8;
constexpr std::size_t kMinWindow = std::size_t{1} << 20;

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
  int fd = -1;
  const DepthFormat* format = nullptr;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t planeWidth = 0;
  bool packed = false;
  std::uint64_t stride = 0;
  std::uint64_t expectedBytes = 0;
  std::uint64_t fileSize = 0;
  bool sizeKnown = false;
  std::uint16_t nextRow = 0;

  // A sliding window over the file; past its end the file reads as zeros.
  ByteBlock window;
  std::uint64_t windowStart = 0;
  std::size_t windowLength = 0;
  bool atEnd = false;
  std::uint64_t endOffset = 0;
  int readError = 0;

  ~State() {
    if (fd >= 0) close(fd);
  }

  // Bytes [offset, offset + length + kSlack) of the file. Offsets never go
  // backwards.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t length) {
    const std::size_t need = length + kSlack;
    if (offset >= windowStart && offset + need <= windowStart + windowLength)
      return window.data() + (offset - windowStart);

    std::size_t keep = 0;
    if (offset >= windowStart && offset < windowStart + windowLength) {
      keep = windowStart + windowLength - offset;
      std::memmove(window.data(), window.data() + (offset - windowStart), keep);
    }
    windowStart = offset;
    windowLength = keep;
    while (windowLength < window.size()) {
      const std::uint64_t position = windowStart + windowLength;
      ssize_t n = 0;
      if (!atEnd) {
        n = pread(fd, window.data() + windowLength, window.size() - windowLength,
                  static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
      }
      if (n <= 0) {
        if (!atEnd) endOffset = position;
        atEnd = true;
        std::memset(window.data() + windowLength, 0, window.size() - windowLength);
        windowLength = window.size();
        break;
      }
      windowLength += static_cast<std::size_t>(n);
    }
    return window.data();
  }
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

  auto state = std::make_unique<State>();
  state->format = format;
  state->width = settings.width;
  state->height = settings.height;
  state->planeWidth = WidenedWidth(settings.width);
  state->packed = settings.packed != 0;
  state->stride = RowStride(settings.width, format->bits);
  const std::uint64_t samples = std::uint64_t{settings.width} * settings.height;
  state->expectedBytes =
      state->packed ? (samples * format->bits + 7) / 8 : state->stride * settings.height;

  // Opening a named pipe waits for a writer, possibly for ever; the pipe
  // could not be read anyway, as rows are read at their offsets.
  state->fd = open(settings.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (state->fd < 0) return Error{std::string("cannot open: ") + std::strerror(errno)};
  struct stat info {};
  if (fstat(state->fd, &info) != 0)
    return Error{std::string("cannot read: ") + std::strerror(errno)};
  if (S_ISDIR(info.st_mode)) return Error{"is a directory, not a raw file"};
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return Error{"is a pipe, not a raw file"};
  fcntl(state->fd, F_SETFL, fcntl(state->fd, F_GETFL) & ~O_NONBLOCK);
  if (S_ISREG(info.st_mode)) {
    state->sizeKnown = true;
    state->fileSize = static_cast<std::uint64_t>(info.st_size);
  }

  // Widest request: a whole row, plus in the packed layout the bits of the
  // previous row that share its first byte.
  const std::size_t rowBytes = (std::size_t{settings.width} * format->bits + 7) / 8 + 1;
  Result<ByteBlock> window = ByteBlock::Allocate(std::max(kMinWindow, 2 * (rowBytes + kSlack)));
  if (!window) return window.error();
  state->window = std::move(window.value());
  return RawRowReader(std::move(state));
}

void RawRowReader::ReadRow(std::uint16_t* out) {
  State& s = *state_;
  assert(s.nextRow < s.height);
  const unsigned bits = s.format->bits;
  std::uint64_t firstBit;
  if (s.packed) {
    firstBit = std::uint64_t{s.nextRow} * s.width * bits;
  } else {
    firstBit = std::uint64_t{s.nextRow} * s.stride * 8;
  }
  const unsigned phase = static_cast<unsigned>(firstBit & 7);
  const std::size_t length = (phase + std::size_t{s.width} * bits + 7) / 8;
  const std::uint8_t* bytes = s.Bytes(firstBit >> 3, length);
  FindUnpacker(bits, phase)(bytes, s.width, out);
  std::fill(out + s.width, out + s.planeWidth, std::uint16_t{0});
  ++s.nextRow;
}

Status RawRowReader::Finish(std::string* warning) {
  State& s = *state_;
  if (s.readError != 0) return Error{std::string("read error: ") + std::strerror(s.readError)};
  std::uint64_t found = s.fileSize;
  bool shortFile = s.sizeKnown && s.fileSize < s.expectedBytes;
  if (!s.sizeKnown && s.atEnd && s.endOffset < s.expectedBytes) {
    shortFile = true;
    found = s.endOffset;
  }
  if (shortFile && warning) {
    *warning = "file is short: expected " + std::to_string(s.expectedBytes) + " bytes, found " +
               std::to_string(found) + "; the missing bytes read as 0";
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
  Result<LargeBuffer<std::uint16_t>> samples =
      LargeBuffer<std::uint16_t>::Allocate(std::size_t{plane.planeWidth} * plane.planeHeight);
  if (!samples) return samples.error();
  plane.samples = std::move(samples.value());

  for (std::uint16_t y = 0; y < plane.planeHeight; ++y)
    rows.ReadRow(plane.samples.data() + std::size_t{y} * plane.planeWidth);
  Status finished = rows.Finish(warning);
  if (!finished) return finished.error();
  return plane;
}

}  // namespace mirelva
