// The bytes of one input file, as runs in memory.
//
// A reader asks for bytes [offset, offset + count) of the file and gets them
// as one run, whatever the file's length: bytes past its end, or past a read
// that failed, read as 0. The file is read on the calling thread, a window of
// a few MiB at a time, and the kernel is told it is read in order, so it reads
// ahead on its own. Requests that move forward through the file are the
// cheap ones: a run that starts inside the window keeps the bytes it shares
// with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/buffer.h"
#include "core/result.h"

namespace mirelva {

class ByteSource {
 public:
  // Opens `path` for reading. The first `wanted` bytes are what the reader
  // means to use: reading ahead stops there, so a longer file is not read to
  // its end (a request past them is still served). No request is longer than
  // `widest` bytes.
  static Result<ByteSource> Open(const std::string& path, std::uint64_t wanted, std::size_t widest);
  ByteSource(ByteSource&& other) noexcept;
  ByteSource& operator=(ByteSource&& other) noexcept;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource();

  // Bytes [offset, offset + count) of the file, valid until the next request.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t count);

  // The length of a regular file, or where reading found the end of any
  // other; empty while unknown.
  std::optional<std::uint64_t> Length() const;

  // errno of the first read that failed, else 0.
  int readError() const { return readError_; }

 private:
  ByteSource() = default;
  void Refill(std::uint64_t offset, std::size_t count);

  int fd_ = -1;
  Buffer<std::uint8_t> window_;
  std::uint64_t start_ = 0;  // the file offset of the window's first byte
  std::size_t held_ = 0;     // bytes of the window that hold the file from there
  std::uint64_t wanted_ = 0;
  std::optional<std::uint64_t> length_;  // of a regular file, as opened
  std::optional<std::uint64_t> end_;     // where a read found the end, or failed
  int readError_ = 0;
};

}  // namespace mirelva
