// TIFF files laid out by libtiff and sent to a ByteSink front to back.
//
// libtiff writes a file out of order: the header with a blank link to the
// first directory, then the strips, then the directory, and then it goes back
// to fill in the link. A ByteSink only appends. With uncompressed strips the
// layout depends on the tags and the strip sizes alone, so libtiff lays the
// file out once with the strips' bytes left out, and the stream then sends
// every piece it wrote in file order, with each strip's rows in their place.
// The pixel rows are read once and never held as a whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/result.h"
#include "output/output_file.h"

struct tiff;

namespace mirelva {

// Hands the stream one stored row at a time, top row first, in the file's
// byte order (little-endian). The bytes stay valid until the next call.
class TiffRowSource {
 public:
  virtual ~TiffRowSource() = default;
  virtual const std::uint8_t* Row(std::size_t row) = 0;
};

// One image sent as its rows are handed over: Start lays the file out and
// sends what comes before the first row, AddRow sends each row, top row
// first, and what follows it, Finish checks that every row came.
class TiffStream {
 public:
  static Result<TiffStream> Start(ByteSink& sink, std::size_t rowBytes, std::uint32_t rows,
                                  const std::function<bool(struct tiff*)>& tags);
  TiffStream(TiffStream&&) noexcept;
  TiffStream& operator=(TiffStream&&) noexcept;
  ~TiffStream();

  void AddRow(const std::uint8_t* row);
  Status Finish();

  struct Piece;

 private:
  TiffStream(ByteSink& sink, std::size_t rowBytes);
  void SendUpToStrip();

  ByteSink* sink_;
  std::size_t rowBytes_;
  std::unique_ptr<std::vector<Piece>> pieces_;  // in file order
  std::size_t next_ = 0;                        // the piece being sent
  std::uint64_t position_ = 0;                  // bytes sent
};

// Writes one image of `rows` rows of `rowBytes` bytes each, uncompressed, in
// strips of about 64 KiB. `tags` sets every field of the directory except
// Compression and RowsPerStrip, which are set here; it returns false when
// libtiff refused one. Files past 4 GiB are written as BigTIFF.
Status WriteTiffStream(ByteSink& sink, std::size_t rowBytes, std::uint32_t rows,
                       const std::function<bool(struct tiff*)>& tags, TiffRowSource& source);

}  // namespace mirelva
