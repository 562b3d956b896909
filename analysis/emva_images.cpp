/*
 * Finds the images behind a list of paths and reads them one at a time into 16-bit samples.
 * ListImages tells a file's kind from its first bytes, makes one ImageRef for a PNG or TIFF and
 * one for each chosen frame of a raw capture, and holds raw file lengths against the layout.
 * ReadImage later takes one ImageRef and goes by its kind to libpng, libtiff or RawRowReader. Each
 * reader writes rows without padding into the caller's buffer, which must hold width times height
 * samples and may be partly written when an error is returned. The size of a PNG or TIFF is
 * checked only at that later point.
 */
#include "analysis/emva_images.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "core/layout.h"
#include "core/raw_reader.h"
#include "core/stack.h"

namespace mirelva::emva {
namespace {

// Goes by content, so a wrong file extension does no harm. A file that cannot be opened comes out
// as kRaw, which is why ListImages tests opening first.
ImageRef::Kind KindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() == 8 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
    return ImageRef::Kind::kPng;
  // The two byte orders of TIFF: "II" stores 42 low byte first, "MM" high byte first. The count
  // matters because a shorter file leaves zeros in `head`.
  if (in.gcount() >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
    return ImageRef::Kind::kTiff;
  return ImageRef::Kind::kRaw;
}

// "640x480 frames of 12 bits, packing packed, 460800 bytes each", with the
// header and the gap between frames when there are any.
std::string LayoutText(const RawSettings& raw) {
  // Built from the same layout functions that ListImages checks lengths with, so the size in a
  // message is the one the test used.
  const RawLayout& l = raw.layout;
  std::string text = std::to_string(raw.width) + "x" + std::to_string(raw.height) + " frames of " +
                     std::to_string(l.depth) + " bits, packing " + std::string(NameOf(l.packing)) +
                     ", " + std::to_string(FrameBytes(l, raw.width, raw.height)) + " bytes each";
  if (l.header) text += " after a header of " + std::to_string(l.header);
  if (l.frameGap) text += " and " + std::to_string(l.frameGap) + " between frames";
  return text;
}

std::string SizeMismatch(std::uint32_t width, std::uint32_t height, const RawSettings& raw) {
  return "is " + std::to_string(width) + "x" + std::to_string(height) + ", not the " +
         std::to_string(raw.width) + "x" + std::to_string(raw.height) + " of the descriptor";
}

// A value past the depth means the images are not the descriptor's: a
// 12-bit descriptor given images that were widened to 16 bits.
Status CheckDepth(const std::uint16_t* samples, std::size_t count, unsigned depth,
                  const std::string& path) {
  // 32 bits wide because at depth 16 the limit is 65536, which no 16-bit sample can reach. At
  // depth 12 it is 4096: 4095 passes and 4096 is refused.
  const std::uint32_t limit = 1u << depth;
  for (std::size_t i = 0; i < count; ++i)
    if (samples[i] >= limit)
      return Error{path + ": holds the value " + std::to_string(samples[i]) + ", past the " +
                   std::to_string(depth) + " bits of the descriptor"};
  return Ok();
}

// Owns the open file and libpng's structures, so that each return of ReadPng, the one after a
// longjmp included, releases them.
struct PngRead {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngRead() {
    // libpng does nothing here when `png` is null, as it is when the file could not be opened.
    // `info` is passed only once it has been made.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// libpng reports errors by longjmp; the message is kept for the caller.
void PngError(png_structp png, png_const_charp message) {
  // The pointer is the one given to png_create_read_struct, ReadPng's `problem`. The text is
  // copied before the jump because libpng may have built it in a buffer that the jump discards.
  auto* kept = static_cast<std::string*>(png_get_error_ptr(png));
  *kept = message;
  // libpng requires that an error handler does not return; control goes on at the setjmp in
  // ReadPng.
  png_longjmp(png, 1);
}
// Set so that libpng does not print its warnings to stderr, as it does by default.
void PngWarning(png_structp, png_const_charp) {}

Status ReadPng(const std::string& path, const RawSettings& raw, std::uint16_t* out) {
  PngRead r;
  std::string problem;
  r.file = std::fopen(path.c_str(), "rb");
  if (!r.file) return Error{path + ": cannot be opened"};
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &problem, PngError, PngWarning);
  if (!r.png) return Error{path + ": out of memory"};
  r.info = png_create_info_struct(r.png);
  if (!r.info) return Error{path + ": out of memory"};
  // Declared before setjmp on purpose: a longjmp past a vector declared after it would skip the
  // destructor, which C++ leaves undefined.
  std::vector<png_byte> row;
  // Comes back a second time, with a value other than 0, when a libpng call below fails. It has to
  // stand before those calls, which would otherwise have nowhere to jump to.
  if (setjmp(png_jmpbuf(r.png))) return Error{path + ": " + problem};
  png_init_io(r.png, r.file);
  png_read_info(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  const int depth = png_get_bit_depth(r.png, r.info);
  // Palette, colour and alpha images are refused, and so is grey of 1, 2 or 4 bits: no libpng
  // conversion is asked for, and the loop below reads whole bytes.
  if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_GRAY || (depth != 8 && depth != 16))
    return Error{path + ": is not a grey PNG of 8 or 16 bits"};
  // Has to come before the first row is written, because `out` is sized for raw's width and
  // height, not for the file's.
  if (width != raw.width || height != raw.height)
    return Error{path + ": " + SizeMismatch(width, height, raw)};
  row.resize(png_get_rowbytes(r.png, r.info));
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(r.png, row.data(), nullptr);
    std::uint16_t* line = out + std::size_t{y} * width;
    // PNG stores 16-bit samples high byte first: the bytes 0x0F and 0xA0 give 0x0FA0, which is
    // 4000. Samples of 8 bits are widened without scaling.
    for (png_uint_32 x = 0; x < width; ++x)
      line[x] = depth == 8 ? row[x] : static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
  }
  return CheckDepth(out, std::size_t{width} * height, raw.layout.depth, path);
}

Status ReadTiff(const std::string& path, const RawSettings& raw, std::uint16_t* out) {
  // This handler is global to libtiff, so warnings go silent for the whole process, not just for
  // this file.
  TIFFSetWarningHandler(nullptr);
  // The first image of the file is the one read; no other directory is selected. unique_ptr does
  // not call TIFFClose on a null handle.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tiff) return Error{path + ": is not a TIFF libtiff reads"};
  std::uint32_t width = 0, height = 0;
  // TIFFGetField leaves its variable alone when the tag is absent, so a file without a width keeps
  // 0 and fails the size test. The defaulted calls fill in TIFF's own defaults, such as 1 bit per
  // sample, which is refused.
  std::uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  // Tiled files are refused because TIFFReadScanline works only on images stored in strips.
  if (samples != 1 || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT ||
      TIFFIsTiled(tiff.get()))
    return Error{path + ": is not a grey TIFF of 8 or 16 bits in strips"};
  if (width != raw.width || height != raw.height)
    return Error{path + ": " + SizeMismatch(width, height, raw)};
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff.get())));
  // Rows are asked for in rising order, as compressed strips can generally be decoded only from
  // their start onwards.
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0)
      return Error{path + ": row " + std::to_string(y) + " cannot be read"};
    std::uint16_t* line = out + std::size_t{y} * width;
    if (bits == 8)
      for (std::uint32_t x = 0; x < width; ++x)
        line[x] = row[x];
    else
      std::memcpy(line, row.data(), std::size_t{width} * 2);  // libtiff gives native order
  }
  return CheckDepth(out, std::size_t{width} * height, raw.layout.depth, path);
}

Status ReadRaw(const ImageRef& image, const RawSettings& settings, std::uint16_t* out) {
  // A copy, so the path and frame of this image do not leak into the settings shared by the whole
  // series.
  RawSettings one = settings;
  one.path = image.path;
  one.frame = image.frame;
  one.frameAlone = false;
  Result<RawRowReader> reader = RawRowReader::Open(one);
  if (!reader) return Error{image.path + ": " + reader.error().message};
  std::vector<std::uint16_t> row(reader.value().planeWidth());
  // Held in locals: the samples written could be the settings' own fields
  // for all the compiler knows, which would keep the loop from vectorising.
  const unsigned shift = 16 - settings.layout.depth;
  const std::uint32_t width = settings.width, height = settings.height;
  for (std::uint32_t y = 0; y < height; ++y) {
    reader.value().ReadRow(row.data());
    // The shift brings samples that fill the top of 16 bits down to DN: at depth 12 it is 4, and
    // 0xFA00 becomes 0x0FA0, or 4000. No result can pass the depth, so CheckDepth is not needed
    // here.
    std::uint16_t* line = out + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x)
      line[x] = static_cast<std::uint16_t>(row[x] >> shift);
  }
  std::string warning;
  // ReadRow reports nothing itself; a failed read shows up only here, after the last row. `out`
  // must not be used before this has passed.
  if (Status read = reader.value().Finish(&warning); !read)
    return Error{image.path + ": " + read.error().message};
  // A capture shorter than its layout would read as zeros, which a
  // characterisation takes for a dark photosite: it is refused.
  if (!warning.empty()) return Error{image.path + ": " + warning};
  return Ok();
}

}  // namespace

Result<std::vector<ImageRef>> ListImages(const std::vector<std::string>& paths,
                                         const ImageReading& how, std::string_view series,
                                         std::vector<std::string>* warnings) {
  std::vector<ImageRef> images;
  std::vector<std::string> partial;  // of the raw files that end in part of a frame
  std::size_t rawFiles = 0;
  std::uint64_t shortest = UINT64_MAX, longest = 0, framesHeld = 0;
  // The least a raw file must hold, the header and one frame. With 460800 bytes a frame and a
  // header of 512 it is 461312.
  const std::uint64_t needed =
      how.raw.layout.header + FrameBytes(how.raw.layout, how.raw.width, how.raw.height);
  for (std::size_t file = 0; file < paths.size(); ++file) {
    const std::string& path = paths[file];
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return Error{path + ": cannot be opened"};
    const ImageRef::Kind kind = KindOf(path);
    if (kind != ImageRef::Kind::kRaw) {
      // `file` is the place in `paths`, not in `images`, which runs ahead once a raw file gives
      // several frames. PerImage relies on it to find a file's value.
      images.push_back({path, kind, 0, file});
      continue;
    }
    // A capture too short for one frame is not one of the descriptor's
    // size; its missing samples would read as a dark photosite's.
    const std::uint64_t length = std::filesystem::file_size(path);
    if (length < needed)
      return Error{path + ": holds " + std::to_string(length) +
                   " bytes, fewer than one frame takes in the layout, " + LayoutText(how.raw)};
    // Called with one path at a time, so the choice of frames applies to each file by itself and
    // every frame can be given its file's index.
    Result<std::vector<StackFrame>> frames =
        ChooseStackFrames({path}, how.raw, how.frames, nullptr);
    if (!frames) return frames.error();
    for (const StackFrame& f : frames.value())
      images.push_back({f.path, ImageRef::Kind::kRaw, f.frame, file});
    ++rawFiles;
    // Not yet an error: whether it becomes a warning or a refusal depends on the other raw files.
    // The lengths are kept as a range for the message, while `framesHeld` is the count of the last
    // such file, not a sum.
    if (std::optional<std::string> rest =
            PartialFrameWarning(how.raw.layout, how.raw.width, how.raw.height, length)) {
      partial.push_back(path + ": " + *rest);
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
      framesHeld = WholeFrames(how.raw.layout, how.raw.width, how.raw.height, length);
    }
  }
  // One odd file is a capture cut short or run on; every file odd in the
  // same way is a layout that is not the sensor's, whose figures would be
  // of noise.
  if (rawFiles > 0 && partial.size() == rawFiles) {
    const std::string sizes = shortest == longest
                                  ? std::to_string(shortest)
                                  : std::to_string(shortest) + " to " + std::to_string(longest);
    // The size shown has one pitch fewer than there are frames, as no gap follows the last. Three
    // frames of 1000 bytes at a pitch of 1024 after a header of 100 take 100 + 2 * 1024 + 1000 =
    // 3148. framesHeld - 1 is unsigned and needs at least one whole frame, which the test against
    // `needed` provides.
    return Error{std::string(series) + ": no raw image fits the layout, " + LayoutText(how.raw) +
                 ": " +
                 (rawFiles == 1 ? "its file holds "
                                : "each of its " + std::to_string(rawFiles) + " files holds ") +
                 sizes + " bytes, where " + std::to_string(framesHeld) + " whole frame" +
                 (framesHeld == 1 ? " takes " : " take ") +
                 std::to_string(how.raw.layout.header +
                                (framesHeld - 1) *
                                    FramePitch(how.raw.layout, how.raw.width, how.raw.height) +
                                FrameBytes(how.raw.layout, how.raw.width, how.raw.height)) +
                 "; --width, --height, --depth, --packing, --header and --frame-gap give the "
                 "layout"};
  }
  // Reached only on success, so a list that is refused adds no warnings. The pointer may be null,
  // and the warnings are then dropped.
  if (warnings) warnings->insert(warnings->end(), partial.begin(), partial.end());
  return images;
}

Status ReadImage(const ImageRef& image, const ImageReading& how, std::uint16_t* out) {
  // There is no default case, so a compiler can warn when a new Kind is not handled here. Raw
  // leaves the switch and is read below, which gives every path a return.
  switch (image.kind) {
    case ImageRef::Kind::kPng:
      return ReadPng(image.path, how.raw, out);
    case ImageRef::Kind::kTiff:
      return ReadTiff(image.path, how.raw, out);
    case ImageRef::Kind::kRaw:
      break;
  }
  return ReadRaw(image, how.raw, out);
}

}  // namespace mirelva::emva
