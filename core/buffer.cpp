#include "core/buffer.h"

#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mirelva {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks below this size come from the heap; they are too small to gain from
// huge pages or recycling.
constexpr std::size_t kMappedThreshold = std::size_t{256} << 10;

struct CachedBlock {
  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};

// A batch holds at most a read window, a cell image and an output buffer at
// a time, so a few kept blocks cover the next file.
std::mutex cacheMutex;
std::array<CachedBlock, 4> cache;

void Unmap(std::uint8_t* data, std::size_t capacity) {
  munmap(data, capacity);
}

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Result<ByteBlock> ByteBlock::Allocate(std::size_t bytes) {
  ByteBlock block;
  block.size_ = bytes;
  if (bytes == 0) return block;

  if (bytes < kMappedThreshold) {
    block.data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!block.data_) return Error{"out of memory (" + std::to_string(bytes) + " bytes)"};
    return block;
  }

  {
    std::lock_guard lock(cacheMutex);
    // The smallest block that fits: a read buffer must not take the block
    // that the next cell image would fit in.
    CachedBlock* best = nullptr;
    for (CachedBlock& kept : cache) {
      if (kept.data && kept.capacity >= bytes && (!best || kept.capacity < best->capacity))
        best = &kept;
    }
    if (best) {
      block.data_ = std::exchange(best->data, nullptr);
      block.capacity_ = std::exchange(best->capacity, 0);
      return block;
    }
    // Nothing fits: give the kept blocks back before mapping a new one, so
    // that peak memory stays at what the current file needs.
    for (CachedBlock& kept : cache) {
      if (kept.data) Unmap(std::exchange(kept.data, nullptr), std::exchange(kept.capacity, 0));
    }
  }

  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage)
    return Error{"image too large to address"};
  const std::size_t capacity = RoundUp(bytes, kHugePage);
  // Huge pages need 2 MiB alignment: map a little more and trim both ends.
  const std::size_t mapped = capacity + kHugePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    return Error{"out of memory: cannot allocate " + std::to_string(bytes) +
                 " bytes: " + std::strerror(errno)};
  }
  auto* start = static_cast<std::uint8_t*>(p);
  auto* aligned =
      reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
  if (aligned > start) munmap(start, aligned - start);
  const std::size_t tail = (start + mapped) - (aligned + capacity);
  if (tail > 0) munmap(aligned + capacity, tail);
  madvise(aligned, capacity, MADV_HUGEPAGE);
  block.data_ = aligned;
  block.capacity_ = capacity;
  return block;
}

void ByteBlock::Release() {
  if (!data_) return;
  if (capacity_ == 0) {
    std::free(data_);
  } else {
    std::lock_guard lock(cacheMutex);
    CachedBlock* slot = nullptr;
    for (CachedBlock& kept : cache)
      if (!kept.data) slot = &kept;
    if (slot) {
      slot->data = data_;
      slot->capacity = capacity_;
    } else {
      Unmap(data_, capacity_);
    }
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void TrimBufferCache() {
  std::lock_guard lock(cacheMutex);
  for (CachedBlock& kept : cache)
    if (kept.data) Unmap(std::exchange(kept.data, nullptr), std::exchange(kept.capacity, 0));
}

}  // namespace mirelva
