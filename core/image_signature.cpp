#include "core/image_signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/byte_source.h"

namespace mirelva {
namespace {

// The file as the tests see it: fields read where the header points.
class File {
 public:
  File(const ReadBytes& read, std::uint64_t size) : read_(read), size_(size) {}

  std::uint64_t size() const { return size_; }

  // An unsigned field of `bytes` bytes at `at`.
  std::uint64_t Field(std::uint64_t at, std::size_t bytes, bool bigEndian) const {
    const std::uint8_t* b = read_(at, bytes);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
      value |= std::uint64_t{b[i]} << 8 * (bigEndian ? bytes - 1 - i : i);
    return value;
  }
  std::uint8_t Byte(std::uint64_t at) const { return *read_(at, 1); }

  // Whether the file holds `text` at `at`.
  bool Holds(std::uint64_t at, std::string_view text) const {
    return at <= size_ && size_ - at >= text.size() &&
           std::memcmp(read_(at, text.size()), text.data(), text.size()) == 0;
  }

 private:
  const ReadBytes& read_;
  std::uint64_t size_;
};

// The markers that may stand before a JPEG's first scan: frames (C0-CF
// less C8, which is reserved), tables, the restart interval, application
// data, comments, and the scan itself.
bool IsHeaderMarker(std::uint8_t m) {
  return (m >= 0xC0 && m <= 0xCF && m != 0xC8) || m == 0xDA || m == 0xDB || m == 0xDD ||
         (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// Start of image, then segments that each begin with a marker and hold as
// many bytes as they say, inside the file. The identifier that opens a JFIF
// or Exif segment settles it at once; otherwise three segments in a row
// that each land on the next marker do, as does a scan after one.
bool IsJpeg(const File& f) {
  static constexpr std::size_t kSegmentsThatSettle = 3;
  static constexpr std::string_view kIdentifiers[] = {
      {"JFIF\0", 5}, {"JFXX\0", 5}, {"Exif\0\0", 6}, {"http://ns.adobe.com/xap/1.0/\0", 29}};
  if (!f.Holds(0, "\xFF\xD8\xFF")) return false;
  std::uint64_t at = 2;
  for (std::size_t segments = 0;; ++segments) {
    if (at + 4 > f.size() || f.Byte(at) != 0xFF || !IsHeaderMarker(f.Byte(at + 1))) return false;
    const std::uint8_t marker = f.Byte(at + 1);
    if (marker == 0xDA) return segments > 0;
    const std::uint64_t length = f.Field(at + 2, 2, true);
    if (length < 2 || at + 2 + length > f.size()) return false;
    if (segments == 0 && (marker == 0xE0 || marker == 0xE1)) {
      for (std::string_view id : kIdentifiers)
        if (length >= 2 + id.size() && f.Holds(at + 4, id)) return true;
    }
    if (segments + 1 == kSegmentsThatSettle) return true;
    at += 2 + length;
  }
}

// The eight-byte signature, then the header chunk with its length of 13 and
// fields in their ranges.
bool IsPng(const File& f) {
  static constexpr std::uint64_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;  // signature, IHDR, its CRC
  if (f.size() < kHeaderEnd || !f.Holds(0, {"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16})) return false;
  const std::uint64_t width = f.Field(16, 4, true), height = f.Field(20, 4, true);
  const unsigned depth = f.Byte(24), colour = f.Byte(25);
  const bool depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  const bool colourKnown = colour == 0 || colour == 2 || colour == 3 || colour == 4 || colour == 6;
  return width >= 1 && width < (1u << 31) && height >= 1 && height < (1u << 31) && depthKnown &&
         colourKnown;
}

// "GIF87a" or "GIF89a", the 7-byte screen descriptor and a trailer byte.
bool IsGif(const File& f) {
  return f.size() >= 14 && (f.Holds(0, "GIF87a") || f.Holds(0, "GIF89a"));
}

// "BM", the file size, two reserved words and the offset of the pixels,
// then an information header of a size some version defines, one plane and
// a bit count BMP knows. The pixels start after both headers, and both the
// offset and the declared size lie within the file.
bool IsBmp(const File& f) {
  static constexpr std::array<std::uint64_t, 8> kInfoSizes = {12, 16, 40, 52, 56, 64, 108, 124};
  if (f.size() < 30 || !f.Holds(0, "BM")) return false;
  const std::uint64_t declared = f.Field(2, 4, false);
  const std::uint64_t pixels = f.Field(10, 4, false);
  const std::uint64_t info = f.Field(14, 4, false);
  if (std::find(kInfoSizes.begin(), kInfoSizes.end(), info) == kInfoSizes.end()) return false;
  if (pixels < 14 + info || pixels > declared || declared > f.size()) return false;
  // The oldest header holds 16-bit width and height; the others 32-bit ones.
  const std::uint64_t planesAt = info == 12 ? 22 : 26;
  const std::uint64_t planes = f.Field(planesAt, 2, false);
  const std::uint64_t bits = f.Field(planesAt + 2, 2, false);
  const bool bitsKnown = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 ||
                         bits == 24 || bits == 32 || bits == 64;
  return planes == 1 && bitsKnown;
}

// A byte order, 42 (43 for BigTIFF) and the offset of the first directory,
// which holds a count and as many entries inside the file, in order of tag,
// each of a known type. A DNGVersion entry makes it a DNG.
std::optional<ImageKind> TiffKind(const File& f) {
  static constexpr std::uint64_t kDngVersion = 50706;
  // Entries looked at; DNGVersion comes early, as tags are in order.
  static constexpr std::uint64_t kEntriesRead = 48;
  if (f.size() < 8) return std::nullopt;
  const bool big = f.Holds(0, "MM");
  if (!big && !f.Holds(0, "II")) return std::nullopt;
  const std::uint64_t version = f.Field(2, 2, big);
  const bool bigTiff = version == 43;
  if (version != 42 && !bigTiff) return std::nullopt;
  // BigTIFF: offsets are 8 bytes wide, a field that follows says so.
  if (bigTiff && (f.size() < 16 || f.Field(4, 2, big) != 8 || f.Field(6, 2, big) != 0))
    return std::nullopt;
  const std::uint64_t headerBytes = bigTiff ? 16 : 8;
  const std::size_t countBytes = bigTiff ? 8 : 2;
  const std::uint64_t entryBytes = bigTiff ? 20 : 12;
  const std::uint64_t lastType = bigTiff ? 18 : 13;
  const std::uint64_t directory = f.Field(bigTiff ? 8 : 4, bigTiff ? 8 : 4, big);
  if (directory < headerBytes || directory > f.size() ||
      f.size() - directory < countBytes + entryBytes)
    return std::nullopt;

  const std::uint64_t count = f.Field(directory, countBytes, big);
  if (count == 0 || count > (f.size() - directory - countBytes) / entryBytes) return std::nullopt;
  bool dng = false;
  std::uint64_t previousTag = 0;
  for (std::uint64_t i = 0; i < std::min(count, kEntriesRead); ++i) {
    const std::uint64_t entry = directory + countBytes + i * entryBytes;
    const std::uint64_t tag = f.Field(entry, 2, big);
    const std::uint64_t type = f.Field(entry + 2, 2, big);
    if ((i > 0 && tag <= previousTag) || type == 0 || type > lastType) return std::nullopt;
    dng = dng || tag == kDngVersion;
    previousTag = tag;
  }
  return dng ? ImageKind::kDng : ImageKind::kTiff;
}

}  // namespace

std::string_view ImageKindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kJpeg:
      return "JPEG";
    case ImageKind::kPng:
      return "PNG";
    case ImageKind::kGif:
      return "GIF";
    case ImageKind::kBmp:
      return "BMP";
    case ImageKind::kTiff:
      return "TIFF";
    case ImageKind::kDng:
      return "DNG";
  }
  return "image";
}

std::optional<ImageKind> FindImageSignature(const ReadBytes& read, std::uint64_t fileSize) {
  const File file(read, fileSize);
  if (IsJpeg(file)) return ImageKind::kJpeg;
  if (IsPng(file)) return ImageKind::kPng;
  if (IsGif(file)) return ImageKind::kGif;
  if (IsBmp(file)) return ImageKind::kBmp;
  return TiffKind(file);
}

Status CheckNotAnImage(ByteSource& bytes) {
  // A regular file's length is known once opened; another's once a read
  // has found its end.
  bytes.Bytes(0, kLongestSignatureRead);
  const std::optional<std::uint64_t> length = bytes.Length();
  if (!length) return Ok();
  const std::optional<ImageKind> kind = FindImageSignature(
      [&bytes](std::uint64_t offset, std::size_t count) { return bytes.Bytes(offset, count); },
      *length);
  if (!kind) return Ok();
  return Error{"is a " + std::string(ImageKindName(*kind)) + " image, not a raw capture"};
}

}  // namespace mirelva
