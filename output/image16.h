// Images of 16-bit samples handed to a writer a row at a time, and the file
// formats the image outputs can be written in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirelva {

// Rows of `channels` samples per pixel (red, green, blue or one grey), in
// the machine's byte order, top row first. The samples stay valid until the
// next call.
class Image16Rows {
 public:
  virtual ~Image16Rows() = default;
  virtual const std::uint16_t* Row(std::size_t row) = 0;
};

enum class ImageFormat : std::uint8_t { kBmp, kPng, kTiff };

struct ImageFormatName {
  ImageFormat code;
  std::string_view name;
  std::string_view extension;
};

inline constexpr std::array<ImageFormatName, 3> kImageFormats = {{
    {ImageFormat::kBmp, "bmp", ".bmp"},
    {ImageFormat::kPng, "png", ".png"},
    {ImageFormat::kTiff, "tiff", ".tiff"},
}};

constexpr const ImageFormatName& FormatName(ImageFormat code) {
  for (const ImageFormatName& format : kImageFormats)
    if (format.code == code) return format;
  return kImageFormats[0];
}

}  // namespace mirelva
