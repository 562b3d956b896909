// Sampling the file: the detective never reads a file whole, only runs of
// bytes spread over it, each followed by a few zero bytes for the bit
// reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/layout_guess.h"
#include "core/result.h"

namespace mirelva::analysis {

// Bytes kept readable past every run read, for the bit reader.
inline constexpr std::size_t kSlack = 16;

using Samples = std::vector<std::uint16_t>;

// Bytes read from the file, followed by kSlack zero bytes.
class Bytes {
 public:
  // Left unset but for the slack: the reader fills the rest.
  explicit Bytes(std::size_t size = 0);
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  const std::uint8_t* begin() const { return bytes_.get(); }
  const std::uint8_t* end() const { return bytes_.get() + size_; }
  std::uint8_t front() const { return bytes_[0]; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

class FileReader {
 public:
  explicit FileReader(const GuessInput& source) : source_(source) {}
  std::uint64_t size() const { return source_.size; }

  // Bytes [offset, offset + count) clipped to the file, followed by kSlack
  // zero bytes.
  Result<Bytes> Read(std::uint64_t offset, std::uint64_t count) const;

 private:
  const GuessInput& source_;
};

// Offsets of `count` runs of `length` bytes spread evenly over the file's
// middle, away from any header or trailing bytes where the file allows.
std::vector<std::uint64_t> SpreadOffsets(std::uint64_t size, std::uint64_t length, unsigned count);

// A run of a few consecutive rows from the file's middle.
struct RowBlock {
  std::uint64_t offset;  // byte where the block starts
  Bytes bytes;
};

// Runs of a few rows `pitchBytes` long each, spread over the file.
Result<std::vector<RowBlock>> ReadRowBlocks(const FileReader& reader, std::uint64_t pitchBytes);

// Whether MIRELVA_GUESS_TRACE asks for the detective's reasoning on stderr.
bool Trace();

}  // namespace mirelva::analysis
