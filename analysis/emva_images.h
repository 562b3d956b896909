// The images of a characterisation series, each as samples in DN at the
// descriptor's depth: the chosen frames of a raw capture, read with the
// layout the command line gives, or a grey PNG or TIFF of 8 or 16 bits,
// whose values are taken as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/frames.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva::emva {

// How raw captures are read: the layout (width, height and depth set from
// the descriptor) and the frames of each file.
struct ImageReading {
  RawSettings raw;
  FrameChoice frames;
};

// One image: a frame of a raw file, or a whole PNG or TIFF file.
struct ImageRef {
  enum class Kind : std::uint8_t { kRaw, kPng, kTiff };
  std::string path;
  Kind kind = Kind::kRaw;
  std::uint64_t frame = 0;
  std::size_t file = 0;  // its path's place in the list it was found in
};

// The images `paths` hold, in order, or why one of them cannot be read
// (missing, too short, or without the chosen frames). A raw file that ends
// in part of a frame is read all the same, with a warning "PATH: warning"
// in `warnings`; when every raw file of the list does, the layout is not
// theirs, and the error says so, `series` naming the list ("line 7").
Result<std::vector<ImageRef>> ListImages(const std::vector<std::string>& paths,
                                         const ImageReading& how, std::string_view series,
                                         std::vector<std::string>* warnings);

// Reads `image` into out[0, width * height), row-major, in DN. Fails when
// a PNG or TIFF is not grey, has another size than `how` gives, or holds a
// value past the depth.
Status ReadImage(const ImageRef& image, const ImageReading& how, std::uint16_t* out);

}  // namespace mirelva::emva
