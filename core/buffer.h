// Whole-image buffers.
//
// Fresh memory is costly: every 4 KiB page touched for the first time is a
// page fault. Image-sized blocks therefore come from anonymous mappings that
// ask for huge pages, and a released block is kept for the next file of a
// batch, whose image usually has the same size, instead of being returned to
// the system at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/result.h"

namespace mirelva {

class ByteBlock {
 public:
  ByteBlock() = default;
  ByteBlock(ByteBlock&& other) noexcept { *this = std::move(other); }
  ByteBlock& operator=(ByteBlock&& other) noexcept;
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;
  ~ByteBlock() { Release(); }

  // Contents are unspecified: a recycled block holds what its last user left.
  static Result<ByteBlock> Allocate(std::size_t bytes);

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  void Release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;      // bytes in use
  std::size_t capacity_ = 0;  // bytes mapped
};

// A block of `count` values of T; an empty buffer holds nothing.
template <typename T>
class LargeBuffer {
 public:
  LargeBuffer() = default;

  static Result<LargeBuffer> Allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
      return Error{"image too large to address"};
    Result<ByteBlock> block = ByteBlock::Allocate(count * sizeof(T));
    if (!block) return block.error();
    LargeBuffer buffer;
    buffer.block_ = std::move(block.value());
    buffer.count_ = count;
    return buffer;
  }

  T* data() const { return reinterpret_cast<T*>(block_.data()); }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) const { return data()[i]; }
  void Release() {
    block_.Release();
    count_ = 0;
  }

 private:
  ByteBlock block_;
  std::size_t count_ = 0;
};

// Releases every block kept for reuse.
void TrimBufferCache();

}  // namespace mirelva
