#include "output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/buffer.h"

namespace mirelva {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are swapped to big-endian");

// Filtered bytes a band collects before it is deflated: large enough that a
// band's block headers and its closing marker are lost in its data, small
// enough that a band's buffers stay a few dozen pages.
constexpr std::size_t kBandBytes = std::size_t{128} << 10;
// Past a byte-aligned band end zlib may need a little more than its bound.
constexpr std::size_t kFlushSlack = 64;
constexpr std::uint32_t kLargestSize = 0x7FFFFFFF;  // of a width, height or chunk

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutU32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// A chunk: its length, its type, its data and the CRC of type and data.
void WriteChunk(ByteSink& sink, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[8];
  PutU32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  // zlib takes no data at all for a request of the CRC's starting value.
  if (size > 0) crc = crc32_z(crc, data, size);
  std::uint8_t tail[4];
  PutU32(tail, static_cast<std::uint32_t>(crc));
  sink.Write(head, sizeof head);
  if (size > 0) sink.Write(data, size);
  sink.Write(tail, sizeof tail);
}

// The five row filters, by their type byte.
enum FilterType : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters `row` against the row above, `prior`, `bpp` bytes a pixel.
void Filter(FilterType type, const std::uint8_t* __restrict row,
            const std::uint8_t* __restrict prior, std::size_t count, std::size_t bpp,
            std::uint8_t* __restrict out) {
  switch (type) {
    case kNone:
      std::memcpy(out, row, count);
      return;
    case kSub:
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      return;
    case kUp:
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      return;
    case kAverage:
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
      }
      return;
    case kPaeth:
      for (std::size_t i = 0; i < count; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upLeft = i >= bpp ? prior[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - Paeth(left, prior[i], upLeft));
      }
      return;
  }
}

// The filters of a filter set as libpng spells it: a mask of 0x08 (none) to
// 0x80 (Paeth), or one filter's type 0 to 4; anything else is none.
std::array<bool, 5> FilterSet(int filters) {
  std::array<bool, 5> set{};
  if ((filters & 0xF8) != 0) {
    for (int type = 0; type < 5; ++type)
      set[type] = (filters & (0x08 << type)) != 0;
  } else {
    set[(filters & 7) <= kPaeth ? filters & 7 : kNone] = true;
  }
  return set;
}

// Sum of a filtered row's bytes taken as signed: the smaller, the more the
// row is made of small differences, which deflate stores in few bits.
std::uint64_t Cost(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i)
    sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
  return sum;
}

// One deflate stream used band after band: each band is deflated on its own
// and ends byte-aligned, the last one with the stream's final block.
class BandDeflater {
 public:
  BandDeflater() = default;
  BandDeflater(const BandDeflater&) = delete;
  BandDeflater& operator=(const BandDeflater&) = delete;
  ~BandDeflater() {
    if (open_) deflateEnd(&stream_);
  }

  Status Open(const PngCompression& compression, std::size_t bandBytes) {
    // Raw deflate: the zlib header and checksum are the writer's, around
    // all the bands.
    if (deflateInit2(&stream_, compression.level, Z_DEFLATED, -15, 8, compression.strategy) != Z_OK)
      return Error{"zlib refuses level " + std::to_string(compression.level) + " with strategy " +
                   std::to_string(compression.strategy)};
    open_ = true;
    // Room for the zlib header before the first band and the checksum after
    // the last.
    capacity_ = deflateBound(&stream_, bandBytes) + kFlushSlack;
    Result<Buffer<std::uint8_t>> out = Buffer<std::uint8_t>::Allocate(2 + capacity_ + 4);
    if (!out) return out.error();
    out_ = std::move(out.value());
    return Ok();
  }

  void Deflate(const std::uint8_t* data, std::size_t size, bool last) {
    deflateReset(&stream_);
    stream_.next_in = const_cast<std::uint8_t*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out_.data() + 2;
    stream_.avail_out = static_cast<uInt>(capacity_);
    const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    complete_ = stream_.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
    size_ = capacity_ - stream_.avail_out;
    adler_ = adler32_z(1, data, size);
    bytesIn_ = size;
  }

  bool complete() const { return complete_; }
  std::uint8_t* out() const { return out_.data(); }  // the band's bytes start at out() + 2
  std::size_t size() const { return size_; }
  uLong adler() const { return adler_; }
  std::size_t bytesIn() const { return bytesIn_; }

 private:
  z_stream stream_{};
  bool open_ = false;
  std::size_t capacity_ = 0;
  Buffer<std::uint8_t> out_;
  std::size_t size_ = 0;
  uLong adler_ = 1;
  std::size_t bytesIn_ = 0;
  bool complete_ = false;
};

struct Format {
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t bitDepth;
  std::uint8_t colourType;  // 0 grey, 2 RGB
  std::size_t bytesPerPixel;
};

// The band writer: filters the rows into bands, deflates each band and
// writes it as an IDAT chunk.
class PngBands {
 public:
  PngBands(ByteSink& sink, const Format& format, const PngCompression& compression)
      : sink_(sink),
        format_(format),
        compression_(compression),
        filters_(FilterSet(compression.filters)),
        single_(std::count(filters_.begin(), filters_.end(), true) == 1),
        rowBytes_(format.bytesPerPixel * format.width),
        bandRows_(std::clamp<std::size_t>(kBandBytes / (rowBytes_ + 1), 1, format.height)) {}

  // Takes the buffers and writes the file's header.
  Status Start() {
    const std::size_t bandBytes = bandRows_ * (rowBytes_ + 1);
    Result<Buffer<std::uint8_t>> rows =
        Buffer<std::uint8_t>::Allocate((single_ ? 2 : 3) * rowBytes_);
    if (!rows) return rows.error();
    rows_ = std::move(rows.value());
    current_ = rows_.data();
    prior_ = current_ + rowBytes_;
    scratch_ = prior_ + rowBytes_;
    // The row above the first is all zeros.
    std::memset(prior_, 0, rowBytes_);
    // An image of several bands is deflated on threads of their own, a band
    // each, while its next rows are filtered; one of a single band here.
    const std::size_t bands = (format_.height + bandRows_ - 1) / bandRows_;
    const std::size_t slots = bands > 1 ? kDeflateThreads : 1;
    for (std::size_t k = 0; k < slots; ++k) {
      Slot& slot = slots_[k];
      Result<Buffer<std::uint8_t>> band = Buffer<std::uint8_t>::Allocate(bandBytes);
      if (!band) return band.error();
      slot.band = std::move(band.value());
      Status opened = slot.deflater.Open(compression_, bandBytes);
      if (!opened) return opened;
    }
    WriteHeader();
    if (slots > 1) StartThreads(slots);
    return Ok();
  }

  PngBands(const PngBands&) = delete;
  PngBands& operator=(const PngBands&) = delete;
  ~PngBands() { StopThreads(); }

  // Where the caller puts the next row's bytes, unfiltered, big-endian.
  std::uint8_t* NextRow() { return current_; }

  // Takes the row made at NextRow(); a band full goes to be deflated and
  // written. A failure is kept for Finish.
  void AddRow() {
    assert(y_ < format_.height);
    if (used_ == 0) WaitForSlot(filled_);
    Slot& slot = slots_[filled_ % kDeflateThreads];
    FilterRow(current_, prior_, scratch_, slot.band.data() + used_);
    used_ += rowBytes_ + 1;
    std::swap(current_, prior_);
    const bool last = ++y_ == format_.height;
    if (used_ < bandRows_ * (rowBytes_ + 1) && !last) return;
    slot.used = used_;
    slot.last = last;
    used_ = 0;
    if (threads_.empty()) {
      Deflate(slot);
    } else {
      {
        const std::lock_guard lock(mutex_);
        slot.full = true;
      }
      changed_.notify_all();
    }
    ++filled_;
  }

  Status Finish() {
    if (y_ != format_.height) return Error{"the image's rows are not all written"};
    WaitForSlot(filled_ + kDeflateThreads - 1);
    StopThreads();
    if (!status_) return status_;
    WriteChunk(sink_, "IEND", nullptr, 0);
    return Ok();
  }

 private:
  void WriteHeader() {
    sink_.Write(kSignature, sizeof kSignature);
    std::uint8_t header[13];
    PutU32(header, format_.width);
    PutU32(header + 4, format_.height);
    header[8] = format_.bitDepth;
    header[9] = format_.colourType;
    header[10] = 0;  // deflate
    header[11] = 0;  // the five row filters
    header[12] = 0;  // not interlaced
    WriteChunk(sink_, "IHDR", header, sizeof header);
  }

  void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* scratch,
                 std::uint8_t* out) {
    int best = -1;
    std::uint64_t bestCost = 0;
    for (int type = 0; type < 5; ++type) {
      if (!filters_[type]) continue;
      if (best < 0) {
        // The first candidate goes straight to its place; any later one is
        // tried aside and kept only when it is cheaper.
        Filter(static_cast<FilterType>(type), row, prior, rowBytes_, format_.bytesPerPixel,
               out + 1);
        best = type;
        if (single_) break;
        bestCost = Cost(out + 1, rowBytes_);
        continue;
      }
      Filter(static_cast<FilterType>(type), row, prior, rowBytes_, format_.bytesPerPixel, scratch);
      if (const std::uint64_t cost = Cost(scratch, rowBytes_); cost < bestCost) {
        std::memcpy(out + 1, scratch, rowBytes_);
        best = type;
        bestCost = cost;
      }
    }
    out[0] = static_cast<std::uint8_t>(best);
  }

  // One band's bytes as an IDAT chunk: the zlib header before the first
  // band, the checksum of all the bands' input after the last.
  void Send(BandDeflater& band, bool last) {
    if (!band.complete()) {
      status_ = Error{"zlib could not deflate a band of rows"};
      return;
    }
    if (!status_) return;
    std::uint8_t* data = band.out() + 2;
    std::size_t size = band.size();
    if (first_) {
      // CMF: deflate with a 32 KiB window; FLG: fastest level, a multiple
      // of 31 with CMF.
      data -= 2;
      size += 2;
      data[0] = 0x78;
      data[1] = 0x01;
      first_ = false;
    }
    adler_ = adler32_combine(adler_, band.adler(), static_cast<z_off_t>(band.bytesIn()));
    if (last) {
      PutU32(data + size, static_cast<std::uint32_t>(adler_));
      size += 4;
    }
    WriteChunk(sink_, "IDAT", data, size);
  }

  // A band's filtered rows and their deflating: band k takes slot k % 2.
  struct Slot {
    Buffer<std::uint8_t> band;
    BandDeflater deflater;
    std::size_t used = 0;  // its bytes
    bool last = false;     // the image's last band
    bool full = false;     // handed to its thread, not yet sent
  };
  static constexpr std::size_t kDeflateThreads = 2;

  // Deflates the slot's band and writes it once every band before it is
  // written.
  void Deflate(Slot& slot) {
    slot.deflater.Deflate(slot.band.data(), slot.used, slot.last);
    Send(slot.deflater, slot.last);
  }

  // Thread k deflates the bands of slot k; the sink is written by one thread
  // at a time, band after band.
  void DeflateSlot(std::size_t k) {
    Slot& slot = slots_[k];
    for (std::size_t band = k;; band += kDeflateThreads) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || slot.full; });
        if (!slot.full) return;
      }
      slot.deflater.Deflate(slot.band.data(), slot.used, slot.last);
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_ == band; });
      }
      Send(slot.deflater, slot.last);
      {
        const std::lock_guard lock(mutex_);
        ++sent_;
        slot.full = false;
      }
      changed_.notify_all();
    }
  }

  // Waits until band `band`'s slot is free: the band that took it before is
  // written.
  void WaitForSlot(std::size_t band) {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sent_ + kDeflateThreads > band; });
  }

  void StartThreads(std::size_t count) {
    try {
      for (std::size_t k = 0; k < count; ++k)
        threads_.emplace_back([this, k] { DeflateSlot(k); });
    } catch (const std::system_error&) {
      // Without threads every band is deflated here, in its own slot.
      StopThreads();
    }
  }

  void StopThreads() {
    if (threads_.empty()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
    threads_.clear();
  }

  ByteSink& sink_;
  Format format_;
  PngCompression compression_;
  std::array<bool, 5> filters_;
  bool single_;
  std::size_t rowBytes_;
  std::size_t bandRows_;
  Buffer<std::uint8_t> rows_;  // the current row, the one above it, a scratch row
  std::array<Slot, kDeflateThreads> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // bands filled
  std::size_t sent_ = 0;    // bands written, by the threads
  bool stop_ = false;
  std::uint8_t* current_ = nullptr;
  std::uint8_t* prior_ = nullptr;
  std::uint8_t* scratch_ = nullptr;
  std::uint32_t y_ = 0;   // rows taken
  std::size_t used_ = 0;  // its bytes so far
  bool first_ = true;
  uLong adler_ = 1;
  Status status_ = Ok();
};

Status CheckSize(const Format& format) {
  if (format.width == 0 || format.height == 0)
    return Error{"an image of " + std::to_string(format.width) + "x" +
                 std::to_string(format.height) + " pixels has no PNG"};
  // A row is deflated whole, within zlib's 32-bit counts.
  if (format.width > kLargestSize || format.height > kLargestSize ||
      format.bytesPerPixel * format.width >= kLargestSize / 2)
    return Error{"image of " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                 " pixels is too large for a PNG file"};
  return Ok();
}

Format Format16(std::uint32_t width, std::uint32_t height, unsigned channels) {
  return {width, height, 16, static_cast<std::uint8_t>(channels == 3 ? 2 : 0),
          std::size_t{2} * (channels == 3 ? 3 : 1)};
}

}  // namespace

struct PngStream::Bands : PngBands {
  using PngBands::PngBands;
};

Result<PngStream> PngStream::Start(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                                   unsigned channels, const PngCompression& compression) {
  const Format format = Format16(width, height, channels);
  if (Status fits = CheckSize(format); !fits) return fits.error();
  PngStream stream;
  stream.samples_ = std::size_t{width} * (channels == 3 ? 3 : 1);
  stream.bands_ = std::make_unique<Bands>(sink, format, compression);
  if (Status started = stream.bands_->Start(); !started) return started.error();
  return stream;
}

PngStream::PngStream() = default;
PngStream::PngStream(PngStream&&) noexcept = default;
PngStream& PngStream::operator=(PngStream&&) noexcept = default;
PngStream::~PngStream() = default;

void PngStream::AddRow(const std::uint16_t* samples) {
  std::uint8_t* out = bands_->NextRow();
  for (std::size_t i = 0; i < samples_; ++i) {
    const std::uint16_t v = __builtin_bswap16(samples[i]);
    std::memcpy(out + 2 * i, &v, 2);
  }
  bands_->AddRow();
}

Status PngStream::Finish() {
  return bands_->Finish();
}

Status WritePng16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                  Image16Rows& rows, const PngCompression& compression) {
  Result<PngStream> stream = PngStream::Start(sink, width, height, channels, compression);
  if (!stream) return stream.error();
  for (std::uint32_t y = 0; y < height; ++y)
    stream.value().AddRow(rows.Row(y));
  return stream.value().Finish();
}

Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height, Rgb32Rows& rows,
                     const PngCompression& compression) {
  const Format format{width, height, 8, 2, 3};
  if (Status fits = CheckSize(format); !fits) return fits;
  PngBands bands(sink, format, compression);
  if (Status started = bands.Start(); !started) return started;
  // Words 0xFFRRGGBB lie in memory as blue, green, red and an unused byte.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t* in = rows.Row(y);
    std::uint8_t* out = bands.NextRow();
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x + 0] = static_cast<std::uint8_t>(in[x] >> 16);
      out[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
      out[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
    }
    bands.AddRow();
  }
  return bands.Finish();
}

Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                     const std::uint32_t* pixels, const PngCompression& compression) {
  class Whole final : public Rgb32Rows {
   public:
    Whole(const std::uint32_t* pixels, std::uint32_t width) : pixels_(pixels), width_(width) {}
    const std::uint32_t* Row(std::size_t row) override { return pixels_ + row * width_; }

   private:
    const std::uint32_t* pixels_;
    std::size_t width_;
  } whole(pixels, width);
  return WritePngRgb32(sink, width, height, whole, compression);
}

}  // namespace mirelva
