// Image files given as raw captures.
//
// A headerless capture has nothing to recognise it by, so no test can prove
// a file is one; but the common image containers begin with a signature and
// a header whose fields agree with each other and with the file's length. A
// file that shows all of that is an image, and decoding it as samples gives
// noise. Each test asks for a fixed signature and for several fields that
// must agree, so that the first samples of a capture, noise or a scene at
// any depth and in any layout, do not pass it by chance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace mirelva {

class ByteSource;

enum class ImageKind { kJpeg, kPng, kGif, kBmp, kTiff, kDng };

// "JPEG", "PNG", ...
std::string_view ImageKindName(ImageKind kind);

// Bytes [offset, offset + count) of a file, count at most
// kLongestSignatureRead; bytes past its end read as 0. Valid until the next
// call.
using ReadBytes = std::function<const std::uint8_t*(std::uint64_t offset, std::size_t count)>;
inline constexpr std::size_t kLongestSignatureRead = 1024;

// The kind of image container a file of `fileSize` bytes is, if its header
// shows it unmistakably. Reads the first bytes, and at most a few more
// where the header points: a JPEG's next segments, a TIFF's first
// directory.
std::optional<ImageKind> FindImageSignature(const ReadBytes& read, std::uint64_t fileSize);

// Fails for a file that starts as an image container: "is a JPEG image, not
// a raw capture". A file whose length cannot be known in advance is let
// through.
Status CheckNotAnImage(ByteSource& bytes);

}  // namespace mirelva
