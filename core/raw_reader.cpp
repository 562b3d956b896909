#include "core/raw_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/bit_reader.h"

namespace mirelva {
namespace {

// The bit reader loads 8 bytes at a time; this many bytes past a row's last
// byte must stay readable.
constexpr std::size_t kSlack = 8;
// Two chunks and their margins fill one huge page, which the output writer
// takes over once the file is decoded.
constexpr std::size_t kReadBlock = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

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

// Reads a file a chunk at a time on a second thread, one chunk ahead of the
// rows being decoded, so that copying the file's bytes overlaps unpacking
// them. The block holds two chunks, each after a margin that takes the tail
// of the chunk before it: a row that runs from one chunk into the next is
// still one run of bytes. Past the file's end, or a read error, the file
// reads as zeros.
//
// A chunk is read by whoever comes to it first: when the thread has not
// begun the chunk the rows need (it may not have been given a processor on
// a busy machine, or not have been started at all), the caller reads it
// itself rather than wait.
class ChunkReader {
 public:
  ChunkReader() = default;
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;
  ~ChunkReader() { Stop(); }

  // Starts reading `fd` into `block`. No request is wider than `widest`
  // bytes or reaches `limit`; chunks from there on are not read.
  void Start(int fd, ByteBlock block, std::size_t widest, std::uint64_t limit) {
    fd_ = fd;
    block_ = std::move(block);
    const std::size_t half = block_.size() / 2;
    chunk_ = (half - widest) / kPage * kPage;
    margin_ = half - chunk_;
    limit_ = limit;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // The caller reads every chunk.
    }
  }

  // Lets the thread end; the file is read no further.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Bytes [offset, offset + need) of the file. Offsets never go backwards,
  // and `need` is at most the widest request.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t need) {
    assert(need <= margin_);
    while (offset >= (current_ + 1) * chunk_)
      Advance();
    const std::uint64_t start = current_ * chunk_;
    const std::uint64_t end = start + chunk_;
    if (!currentRead_) WaitFor(current_);
    currentRead_ = true;
    // A request may begin a little before the current chunk: in the packed
    // layout a row starts inside the bytes the row before asked for, and
    // those may have reached into this chunk. The margin in front of it
    // holds them then.
    const std::uint8_t* first = offset >= start
                                    ? Data(current_) + static_cast<std::size_t>(offset - start)
                                    : Data(current_) - static_cast<std::size_t>(start - offset);
    if (offset + need <= end) return first;
    const std::size_t tail = static_cast<std::size_t>(end - offset);
    WaitFor(current_ + 1);
    std::memcpy(Data(current_ + 1) - tail, first, tail);
    Advance();
    currentRead_ = true;
    return Data(current_) - tail;
  }

  struct Ending {
    bool atEnd;               // the end of the file was reached
    std::uint64_t endOffset;  // where
    int readError;            // errno of a failed read, else 0
  };
  Ending Ended() {
    std::lock_guard lock(mutex_);
    return {atEnd_, endOffset_, readError_};
  }

 private:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  std::uint8_t* Data(std::uint64_t chunk) const {
    return block_.data() + (chunk % 2) * (margin_ + chunk_) + margin_;
  }

  // Requests are done with the current chunk; its buffer may take the one
  // after the next.
  void Advance() {
    {
      std::lock_guard lock(mutex_);
      ++current_;
    }
    currentRead_ = false;
    changed_.notify_all();
  }

  // Returns once chunk `chunk`, the current one or the next, is read.
  void WaitFor(std::uint64_t chunk) {
    std::unique_lock lock(mutex_);
    while (ready_[chunk % 2] != chunk) {
      if (claimed_ <= chunk) {
        Claim(lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] {
        return stopping_ || (claimed_ <= current_ + 1 && claimed_ * chunk_ < limit_);
      });
      if (stopping_) return;
      Claim(lock);
    }
  }

  // Takes the next unclaimed chunk and reads it into its buffer, unlocked
  // meanwhile.
  void Claim(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t chunk = claimed_++;
    const bool ended = atEnd_;
    lock.unlock();
    const Filled filled = Fill(chunk, ended);
    lock.lock();
    if (filled.ended) {
      endOffset_ = atEnd_ ? std::min(endOffset_, filled.endOffset) : filled.endOffset;
      atEnd_ = true;
    }
    if (filled.error != 0 && readError_ == 0) readError_ = filled.error;
    ready_[chunk % 2] = chunk;
    changed_.notify_all();
  }

  struct Filled {
    bool ended;
    std::uint64_t endOffset;
    int error;
  };

  // Reads chunk `chunk` into its buffer; `ended` when the file is known to
  // end before it.
  Filled Fill(std::uint64_t chunk, bool ended) const {
    std::uint8_t* out = Data(chunk);
    const std::uint64_t start = chunk * chunk_;
    std::size_t got = 0;
    int error = 0;
    while (got < chunk_ && !ended) {
      const ssize_t n = pread(fd_, out + got, chunk_ - got, static_cast<off_t>(start + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) {
        ended = true;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    std::memset(out + got, 0, chunk_ - got);
    return {ended && got < chunk_, start + got, error};
  }

  int fd_ = -1;
  ByteBlock block_;
  std::size_t chunk_ = 0;   // file bytes per chunk
  std::size_t margin_ = 0;  // room before each chunk for the previous one's tail
  std::uint64_t limit_ = 0;
  bool currentRead_ = false;  // the caller has seen the current chunk read

  std::mutex mutex_;
  std::condition_variable changed_;  // a chunk was read or let go of, or reading stops
  std::uint64_t current_ = 0;        // the chunk requests are served from
  std::uint64_t claimed_ = 0;        // chunks [0, claimed_) are read or being read
  std::array<std::uint64_t, 2> ready_ = {kNone, kNone};  // the chunk read into each buffer
  bool stopping_ = false;
  bool atEnd_ = false;
  std::uint64_t endOffset_ = 0;
  int readError_ = 0;
  std::thread thread_;
};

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

  ChunkReader chunks;

  ~State() {
    // The reading thread uses the file until it is stopped.
    chunks.Stop();
    if (fd >= 0) close(fd);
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
  state->packed = settings.packing == Packing::kPacked;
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
  // previous row that share its first byte, plus the bit reader's slack.
  const std::size_t widest = (std::size_t{settings.width} * format->bits + 7) / 8 + 1 + kSlack;
  Result<ByteBlock> block = ByteBlock::Allocate(std::max(kReadBlock, 4 * (widest + kPage)));
  if (!block) return block.error();
  // No row reads further than the slack past the last byte the layout needs.
  const std::uint64_t limit = settings.height == 0 ? 0 : state->expectedBytes + kSlack;
  state->chunks.Start(state->fd, std::move(block.value()), widest, limit);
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
  const std::uint8_t* bytes = s.chunks.Bytes(firstBit >> 3, length + kSlack);
  FindUnpacker(bits, phase)(bytes, s.width, out);
  std::fill(out + s.width, out + s.planeWidth, std::uint16_t{0});
  ++s.nextRow;
}

Status RawRowReader::Finish(std::string* warning) {
  State& s = *state_;
  const ChunkReader::Ending ending = s.chunks.Ended();
  if (ending.readError != 0)
    return Error{std::string("read error: ") + std::strerror(ending.readError)};
  std::uint64_t found = s.fileSize;
  bool shortFile = s.sizeKnown && s.fileSize < s.expectedBytes;
  if (!s.sizeKnown && ending.atEnd && ending.endOffset < s.expectedBytes) {
    shortFile = true;
    found = ending.endOffset;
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
