// Buffers of plain values: whole images and their row buffers.
//
// Heap memory, its contents left as they are: every value of an image is
// written before it is read, and clearing it first would touch each page
// twice. Image-sized blocks are laid out for huge pages. A buffer that cannot be had is a value,
// not an exception, so that an image too large for the process fails its own file only.
#pragma once

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "core/result.h"

namespace mirelva {

// Memory for `bytes` bytes at `data`, within the heap block `block` that
// std::free gives back; both null when there is none.
struct HeapBytes {
  void* block;
  void* data;
};
HeapBytes AllocateBytes(std::size_t bytes);

// `count` values of T; an empty buffer holds nothing.

template <typename T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "a buffer holds plain values, created by the bytes written into them");

 public:
  Buffer() = default;

  static Result<Buffer> Allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
      return Error{"image too large to address"};
    Buffer buffer;
    if (count == 0) return buffer;
    const std::size_t bytes = count * sizeof(T);
    const HeapBytes memory = AllocateBytes(bytes);
    buffer.data_ = std::unique_ptr<T, Free>(static_cast<T*>(memory.data), Free{memory.block});
    if (!buffer.data_) {
      return Error{"out of memory: cannot allocate " + std::to_string(bytes) +
                   " bytes: " + std::strerror(ENOMEM)};
    }
    buffer.count_ = count;
    return buffer;
  }

  T* data() const { return data_.get(); }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) const { return data_.get()[i]; }
  void Release() {
    data_.reset();
    count_ = 0;
  }

  // The same memory as `count` values of U, for results written over the
  // values they are made from, so that no fresh page is touched for them.
  // Each value of U is to be written (with std::memcpy) before it is read.
  template <typename U>
  Buffer<U> Recast(std::size_t count) && {
    static_assert(alignof(U) <= alignof(T));
    assert(count * sizeof(U) <= count_ * sizeof(T));
    Buffer<U> recast;
    if (!data_) return recast;
    void* block = data_.get_deleter().block;
    recast.data_ = std::unique_ptr<U, typename Buffer<U>::Free>(
        reinterpret_cast<U*>(data_.release()), typename Buffer<U>::Free{block});
    recast.count_ = count;
    count_ = 0;
    return recast;
  }

 private:
  template <typename>
  friend class Buffer;

  struct Free {
    void* block = nullptr;
    void operator()(T*) const { std::free(block); }
  };
  std::unique_ptr<T, Free> data_;
  std::size_t count_ = 0;
};

}  // namespace mirelva
