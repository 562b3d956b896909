// A view of a 2D array of values: rows of `width` values, `pitch` values
// apart. Planes of samples and images of cells are both read through it.
#pragma once

#include <cassert>
#include <cstddef>

namespace mirelva {

template <typename T>
struct Array2DRef {
  T* data = nullptr;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t pitch = 0;

  Array2DRef() = default;
  Array2DRef(T* data, std::size_t width, std::size_t height)
      : Array2DRef(data, width, height, width) {}
  Array2DRef(T* data, std::size_t width, std::size_t height, std::size_t pitch)
      : data(data), width(width), height(height), pitch(pitch) {
    assert(pitch >= width);
  }

  T* Row(std::size_t row) const {
    assert(row < height);
    return data + row * pitch;
  }
  T& operator()(std::size_t row, std::size_t col) const {
    assert(row < height && col < width);
    return data[row * pitch + col];
  }
};

}  // namespace mirelva
