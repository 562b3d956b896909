#include "core/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mirelva {
namespace {

// Large enough that a file goes by in a few dozen system calls, small enough
// that the window's pages are few and, in a batch, the same ones file after
// file. It stays below a huge page: a window of one would be faulted in and
// cleared whole, 2 MiB of fresh memory, for a file of a few bytes.
constexpr std::size_t kWindow = std::size_t{256} << 10;

}  // namespace

Result<ByteSource> ByteSource::Open(const std::string& path, std::uint64_t wanted,
                                    std::size_t widest) {
  ByteSource source;
  source.wanted_ = wanted;
  // Opening a named pipe waits for a writer, possibly for ever; the pipe
  // could not be read anyway, as runs are read at their offsets.
  source.fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source.fd_ < 0) return Error{std::string("cannot open: ") + std::strerror(errno)};
  struct stat info {};
  if (fstat(source.fd_, &info) != 0)
    return Error{std::string("cannot read: ") + std::strerror(errno)};
  if (S_ISDIR(info.st_mode)) return Error{"is a directory, not a raw file"};
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return Error{"is a pipe, not a raw file"};
  fcntl(source.fd_, F_SETFL, fcntl(source.fd_, F_GETFL) & ~O_NONBLOCK);
  if (S_ISREG(info.st_mode)) source.length_ = static_cast<std::uint64_t>(info.st_size);
  posix_fadvise(source.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);

  Result<Buffer<std::uint8_t>> window = Buffer<std::uint8_t>::Allocate(std::max(kWindow, widest));
  if (!window) return window.error();
  source.window_ = std::move(window.value());
  return source;
}

ByteSource::ByteSource(ByteSource&& other) noexcept {
  *this = std::move(other);
}

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    window_ = std::move(other.window_);
    start_ = other.start_;
    held_ = std::exchange(other.held_, 0);
    wanted_ = other.wanted_;
    length_ = other.length_;
    end_ = other.end_;
    readError_ = other.readError_;
  }
  return *this;
}

ByteSource::~ByteSource() {
  if (fd_ >= 0) close(fd_);
}

const std::uint8_t* ByteSource::Bytes(std::uint64_t offset, std::size_t count) {
  if (offset < start_ || offset - start_ > held_ || held_ - (offset - start_) < count)
    Refill(offset, count);
  return window_.data() + (offset - start_);
}

std::optional<std::uint64_t> ByteSource::Length() const {
  return length_ ? length_ : end_;
}

// Moves the window to start at `offset` and fills it: at least `count`
// bytes, and as far ahead as the window and the wanted bytes allow.
void ByteSource::Refill(std::uint64_t offset, std::size_t count) {
  assert(count <= window_.size());
  std::uint8_t* window = window_.data();
  std::size_t kept = 0;
  if (offset >= start_ && offset - start_ < held_) {
    kept = held_ - static_cast<std::size_t>(offset - start_);
    std::memmove(window, window + (offset - start_), kept);
  }
  const std::uint64_t aheadEnd = std::min(offset + window_.size(), std::max(offset, wanted_));
  const std::size_t fill = std::max(count, static_cast<std::size_t>(aheadEnd - offset));
  start_ = offset;
  std::size_t got = kept;
  // Bytes from where a read found the end on are not asked for again.
  while (got < fill && !(end_ && offset + got >= *end_)) {
    const ssize_t n = pread(fd_, window + got, fill - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && readError_ == 0) readError_ = errno;
      end_ = offset + got;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::memset(window + got, 0, fill - got);
  held_ = fill;
}

}  // namespace mirelva
