// Reads back the 24-bit BMP files the tests write, independently of the
// writer: header fields by offset, pixels by stored row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mirelva::testing {

inline std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
         std::uint32_t{bytes.at(at + 3)} << 24;
}

inline std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "rgb(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

// The image of a BMP file, top row first, as its headers describe it.
struct BmpImage {
  std::uint32_t width = 0;  // stored width, padding pixels included
  std::uint32_t height = 0;
  std::vector<Rgb> pixels;

  Rgb At(std::size_t x, std::size_t y) const { return pixels.at(y * width + x); }
};

// Bottom-up rows of 3 * width bytes, each a multiple of 4, as blue, green, red.
inline BmpImage ParseBmp(const std::vector<std::uint8_t>& bytes) {
  BmpImage image;
  EXPECT_GE(bytes.size(), 54u);
  if (bytes.size() < 54) return image;
  EXPECT_EQ(Le32(bytes, 10), 54u) << "pixels start right after the headers";
  image.width = Le32(bytes, 18);
  image.height = Le32(bytes, 22);
  const std::size_t rowBytes = 3 * image.width;
  EXPECT_EQ(rowBytes % 4, 0u);
  EXPECT_EQ(bytes.size(), 54 + rowBytes * image.height);
  if (bytes.size() != 54 + rowBytes * image.height) return image;
  image.pixels.resize(std::size_t{image.width} * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::size_t stored = 54 + (image.height - 1 - y) * rowBytes;
    for (std::size_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = bytes.data() + stored + 3 * x;
      image.pixels[y * image.width + x] = {p[2], p[1], p[0]};
    }
  }
  return image;
}

}  // namespace mirelva::testing
