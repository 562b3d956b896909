#include "output/tiff_stream.h"

#include <tiffio.h>

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mirelva {

// One write libtiff made: bytes of its own (header, directory, tag values)
// or the place of one strip.
struct TiffStream::Piece {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t strip;  // kNoStrip for bytes of its own
  std::vector<std::uint8_t> bytes;
};

namespace {

using Piece = TiffStream::Piece;

constexpr std::size_t kStripBytes = 64 * 1024;
constexpr std::uint32_t kNoStrip = 0xFFFFFFFF;

// The file as libtiff lays it out, written nowhere.
struct Layout {
  std::vector<Piece> pieces;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  std::uint32_t strip = kNoStrip;  // the strip whose bytes are being written
  bool overlap = false;            // a write that is not a rewrite in place
  std::string error;               // libtiff's first error message
};

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) {
  return 0;
}

tmsize_t Record(thandle_t handle, void* data, tmsize_t size) {
  Layout& layout = *static_cast<Layout*>(handle);
  const std::uint64_t at = layout.position;
  const auto count = static_cast<std::uint64_t>(size);
  layout.position += count;
  layout.size = std::max(layout.size, layout.position);
  if (layout.strip != kNoStrip) {
    layout.pieces.push_back({at, count, layout.strip, {}});
    return size;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // A rewrite in place, such as the header's link to the directory.
  for (Piece& piece : layout.pieces) {
    if (at < piece.offset + piece.size && piece.offset < at + count) {
      if (piece.strip != kNoStrip || at < piece.offset || at + count > piece.offset + piece.size)
        layout.overlap = true;
      else
        std::memcpy(piece.bytes.data() + (at - piece.offset), bytes, count);
      return size;
    }
  }
  layout.pieces.push_back({at, count, kNoStrip, {bytes, bytes + count}});
  return size;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  Layout& layout = *static_cast<Layout*>(handle);
  if (whence == SEEK_CUR)
    offset += layout.position;
  else if (whence == SEEK_END)
    offset += layout.size;
  layout.position = offset;
  return offset;
}

int CloseNothing(thandle_t) {
  return 0;
}

toff_t Size(thandle_t handle) {
  return static_cast<Layout*>(handle)->size;
}

int KeepFirstError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  std::string& error = static_cast<Layout*>(user)->error;
  if (error.empty()) {
    char message[256];
    std::vsnprintf(message, sizeof message, format, args);
    error = std::string(module ? module : "libtiff") + ": " + message;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

Error LayoutError(const Layout& layout, const char* fallback) {
  return Error{layout.error.empty() ? fallback : layout.error};
}

// Lets libtiff write the whole file into `layout`, strips left out.
Status LayOut(Layout& layout, std::size_t rowBytes, std::uint32_t rows, std::uint32_t rowsPerStrip,
              const std::function<bool(TIFF*)>& tags) {
  const std::uint32_t strips = rows == 0 ? 0 : (rows - 1) / rowsPerStrip + 1;
  // The image, its strips' offsets and sizes, and room for the rest of the
  // directory; beyond 4 GiB classic offsets no longer reach.
  const std::uint64_t fileBytes =
      std::uint64_t{rowBytes} * rows + 16 * std::uint64_t{strips} + (std::uint64_t{1} << 16);
  const char* mode = fileBytes > 0xFFFFFFFFu ? "wl8" : "wl";
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &layout);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
  TIFF* tif = TIFFClientOpenExt("output", mode, &layout, ReadNothing, Record, Seek, CloseNothing,
                                Size, nullptr, nullptr, options.get());
  if (!tif) return LayoutError(layout, "libtiff cannot start a file");
  bool ok = tags(tif) && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  // The strips' bytes are never looked at: the recorder keeps only their
  // place. calloc() hands out untouched zero pages for them.
  const std::size_t stripBytes = rowBytes * rowsPerStrip;
  std::unique_ptr<void, decltype(&std::free)> blank(std::calloc(stripBytes ? stripBytes : 1, 1),
                                                    &std::free);
  if (!blank) ok = false;
  for (std::uint32_t strip = 0; ok && strip < strips; ++strip) {
    const std::uint32_t stripRows = std::min(rowsPerStrip, rows - strip * rowsPerStrip);
    layout.strip = strip;
    ok = TIFFWriteRawStrip(tif, strip, blank.get(), static_cast<tmsize_t>(rowBytes * stripRows)) >=
         0;
    layout.strip = kNoStrip;
  }
  ok = ok && TIFFWriteDirectory(tif);
  TIFFClose(tif);
  if (!ok) return LayoutError(layout, "libtiff cannot lay out the file");
  if (layout.overlap) return Error{"libtiff wrote the file in an order that cannot be streamed"};
  return Ok();
}

}  // namespace

Result<TiffStream> TiffStream::Start(ByteSink& sink, std::size_t rowBytes, std::uint32_t rows,
                                     const std::function<bool(TIFF*)>& tags) {
  const auto rowsPerStrip = static_cast<std::uint32_t>(std::clamp<std::size_t>(
      kStripBytes / std::max<std::size_t>(rowBytes, 1), 1, std::max<std::uint32_t>(rows, 1)));
  Layout layout;
  Status laidOut = LayOut(layout, rowBytes, rows, rowsPerStrip, tags);
  if (!laidOut) return laidOut.error();
  // Strips of rows of no bytes hold nothing to send.
  if (rowBytes == 0)
    std::erase_if(layout.pieces, [](const Piece& piece) { return piece.strip != kNoStrip; });
  std::stable_sort(layout.pieces.begin(), layout.pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  // The strips must come in the order of their rows, as the rows are sent.
  std::uint64_t position = 0;
  std::size_t nextRow = 0;
  for (const Piece& piece : layout.pieces) {
    if (piece.offset < position)
      return Error{"libtiff wrote the file in an order that cannot be streamed"};
    position = piece.offset + piece.size;
    if (piece.strip == kNoStrip) continue;
    if (std::size_t{piece.strip} * rowsPerStrip != nextRow || piece.size % rowBytes != 0)
      return Error{"libtiff wrote the file in an order that cannot be streamed"};
    nextRow += piece.size / rowBytes;
  }
  TiffStream stream(sink, rowBytes);
  stream.pieces_ = std::make_unique<std::vector<Piece>>(std::move(layout.pieces));
  stream.SendUpToStrip();
  return stream;
}

TiffStream::TiffStream(ByteSink& sink, std::size_t rowBytes) : sink_(&sink), rowBytes_(rowBytes) {}
TiffStream::TiffStream(TiffStream&&) noexcept = default;
TiffStream& TiffStream::operator=(TiffStream&&) noexcept = default;
TiffStream::~TiffStream() = default;

// Sends the pieces of libtiff's own bytes up to the next strip, and the gaps
// before them.
void TiffStream::SendUpToStrip() {
  static constexpr std::uint8_t kZeros[8] = {};
  const std::vector<Piece>& pieces = *pieces_;
  for (; next_ < pieces.size(); ++next_) {
    const Piece& piece = pieces[next_];
    // libtiff starts a directory on a word boundary and leaves the gap.
    for (; position_ < piece.offset; ++position_)
      sink_->Write(kZeros, 1);
    if (piece.strip != kNoStrip) return;
    sink_->Write(piece.bytes.data(), piece.bytes.size());
    position_ += piece.size;
  }
}

void TiffStream::AddRow(const std::uint8_t* row) {
  if (rowBytes_ == 0) return;
  const std::vector<Piece>& pieces = *pieces_;
  assert(next_ < pieces.size() && pieces[next_].strip != kNoStrip);
  sink_->Write(row, rowBytes_);
  position_ += rowBytes_;
  if (position_ == pieces[next_].offset + pieces[next_].size) {
    ++next_;
    SendUpToStrip();
  }
}

Status TiffStream::Finish() {
  if (next_ != pieces_->size()) return Error{"the image's rows are not all written"};
  return Ok();
}

Status WriteTiffStream(ByteSink& sink, std::size_t rowBytes, std::uint32_t rows,
                       const std::function<bool(TIFF*)>& tags, TiffRowSource& source) {
  Result<TiffStream> stream = TiffStream::Start(sink, rowBytes, rows, tags);
  if (!stream) return stream.error();
  for (std::size_t row = 0; row < rows; ++row)
    stream.value().AddRow(source.Row(row));
  return stream.value().Finish();
}

}  // namespace mirelva
