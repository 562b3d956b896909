#include "core/stack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/raw_reader.h"

namespace mirelva {
namespace {

// One frame's rows in DN, read in order.
class FrameRows {
 public:
  static Result<FrameRows> Open(const StackFrame& frame, const RawSettings& settings,
                                std::uint16_t firstRow, std::uint16_t endRow) {
    RawSettings one = settings;
    one.path = frame.path;
    one.frame = frame.frame;
    one.frameAlone = false;
    Result<RawRowReader> reader = RawRowReader::Open(one, firstRow, endRow);
    if (!reader) return Error{frame.path + ": " + reader.error().message};
    Result<Buffer<std::uint16_t>> row =
        Buffer<std::uint16_t>::Allocate(reader.value().planeWidth());
    if (!row) return row.error();
    return FrameRows(std::move(reader.value()), std::move(row.value()), settings.layout.depth,
                     frame.path);
  }

  // The next row's `width` samples in DN.
  const std::uint16_t* Next(std::uint32_t width) {
    reader_.ReadRow(row_.data());
    const unsigned shift = 16 - depth_;
    for (std::uint32_t x = 0; x < width; ++x)
      row_[x] = static_cast<std::uint16_t>(row_[x] >> shift);
    return row_.data();
  }

  Status Finish(std::vector<std::string>* warnings) {
    std::string warning;
    if (Status read = reader_.Finish(&warning); !read)
      return Error{path_ + ": " + read.error().message};
    if (!warning.empty() && warnings) warnings->push_back(path_ + ": " + warning);
    return Ok();
  }

 private:
  FrameRows(RawRowReader reader, Buffer<std::uint16_t> row, unsigned depth, std::string path)
      : reader_(std::move(reader)), row_(std::move(row)), depth_(depth), path_(std::move(path)) {}

  RawRowReader reader_;
  Buffer<std::uint16_t> row_;
  unsigned depth_;
  std::string path_;
};

template <typename T>
Result<Buffer<T>> Zeros(std::size_t count) {
  Result<Buffer<T>> buffer = Buffer<T>::Allocate(count);
  if (buffer) std::fill_n(buffer.value().data(), count, T{0});
  return buffer;
}

// The mean and the deviation (over n - 1) of n whole samples from their
// sum and the sum of their squares, exact until the last rounding.
void MeanAndDeviation(std::uint64_t sum, std::uint64_t squares, std::uint64_t n, float* mean,
                      float* deviation) {
  *mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
  if (!deviation) return;
  if (n < 2) {
    *deviation = 0;
    return;
  }
  // n * squares - sum^2 is n^2 times the variance over n: whole and never
  // negative.
  const unsigned __int128 spread =
      static_cast<unsigned __int128>(n) * squares - static_cast<unsigned __int128>(sum) * sum;
  *deviation = static_cast<float>(std::sqrt(static_cast<double>(spread) /
                                            (static_cast<double>(n) * static_cast<double>(n - 1))));
}

Result<StackImage> Allocated(std::uint32_t width, std::uint32_t height, std::uint64_t frames,
                             bool deviation) {
  StackImage image;
  image.width = width;
  image.height = height;
  image.frames = frames;
  const std::size_t count = std::size_t{width} * height;
  Result<Buffer<float>> value = Buffer<float>::Allocate(count);
  if (!value) return value.error();
  image.value = std::move(value.value());
  if (deviation) {
    Result<Buffer<float>> spread = Buffer<float>::Allocate(count);
    if (!spread) return spread.error();
    image.deviation = std::move(spread.value());
  }
  return image;
}

// Hands `use` every row of every frame, in order, with the index of the
// row's first photosite in a whole frame; a frame's reading is ended, with
// its warnings, before the next is opened.
template <typename Use>
Status EachFrameRow(const std::vector<StackFrame>& frames, const RawSettings& settings,
                    std::vector<std::string>* warnings, Use use) {
  for (const StackFrame& frame : frames) {
    Result<FrameRows> rows = FrameRows::Open(frame, settings, 0, settings.height);
    if (!rows) return rows.error();
    for (std::uint32_t y = 0; y < settings.height; ++y)
      use(std::size_t{y} * settings.width, rows.value().Next(settings.width));
    if (Status read = rows.value().Finish(warnings); !read) return read.error();
  }
  return Ok();
}

Result<StackImage> MeanStack(const std::vector<StackFrame>& frames, const RawSettings& settings,
                             bool clipped, bool deviation, std::vector<std::string>* warnings) {
  const std::uint32_t width = settings.width;
  const std::uint32_t height = settings.height;
  const std::size_t count = std::size_t{width} * height;
  Result<Buffer<std::uint32_t>> sums = Zeros<std::uint32_t>(count);
  if (!sums) return sums.error();
  Result<Buffer<std::uint64_t>> squares = Zeros<std::uint64_t>(count);
  if (!squares) return squares.error();
  std::uint32_t* sum = sums.value().data();
  std::uint64_t* square = squares.value().data();
  const Status summed =
      EachFrameRow(frames, settings, warnings, [&](std::size_t at, const std::uint16_t* dn) {
        for (std::uint32_t x = 0; x < width; ++x) {
          sum[at + x] += dn[x];
          square[at + x] += std::uint64_t{dn[x]} * dn[x];
        }
      });
  if (!summed) return summed.error();

  Result<StackImage> image = Allocated(width, height, frames.size(), deviation || clipped);
  if (!image) return image.error();
  StackImage& out = image.value();
  for (std::size_t i = 0; i < count; ++i)
    MeanAndDeviation(sum[i], square[i], frames.size(), &out.value[i],
                     out.deviation.size() ? &out.deviation[i] : nullptr);
  if (!clipped) return image;

  // The kept samples' sums and counts take the place of the first pass's.
  squares.value().Release();
  std::uint32_t* keptSum = sum;
  Result<Buffer<std::uint32_t>> kept = Zeros<std::uint32_t>(count);
  if (!kept) return kept.error();
  std::fill_n(keptSum, count, 0u);
  // The second reading's warnings are the first's again.
  const Status clippedSums =
      EachFrameRow(frames, settings, nullptr, [&](std::size_t at, const std::uint16_t* dn) {
        for (std::uint32_t x = 0; x < width; ++x) {
          const double reach = kClipDeviations * out.deviation[at + x];
          if (std::abs(dn[x] - static_cast<double>(out.value[at + x])) > reach) continue;
          keptSum[at + x] += dn[x];
          ++kept.value()[at + x];
        }
      });
  if (!clippedSums) return clippedSums.error();
  for (std::size_t i = 0; i < count; ++i)
    if (kept.value()[i] > 0)
      out.value[i] = static_cast<float>(static_cast<double>(keptSum[i]) / kept.value()[i]);
  if (!deviation) out.deviation = Buffer<float>();
  return image;
}

Result<StackImage> MedianStack(const std::vector<StackFrame>& frames, const RawSettings& settings,
                               bool deviation, std::vector<std::string>* warnings) {
  const std::uint32_t width = settings.width;
  const std::uint32_t height = settings.height;
  const std::size_t n = frames.size();
  const std::size_t bandRows = std::clamp<std::size_t>(
      kMedianBandBytes / (std::max<std::size_t>(n * width, 1) * 2), 1, std::max(height, 1u));
  Result<Buffer<std::uint16_t>> band = Buffer<std::uint16_t>::Allocate(n * bandRows * width);
  if (!band) return band.error();
  Result<Buffer<std::uint16_t>> samples = Buffer<std::uint16_t>::Allocate(n);
  if (!samples) return samples.error();
  Result<StackImage> image = Allocated(width, height, n, deviation);
  if (!image) return image.error();
  StackImage& out = image.value();

  for (std::uint32_t first = 0; first < height; first += static_cast<std::uint32_t>(bandRows)) {
    const auto end = static_cast<std::uint32_t>(std::min<std::size_t>(first + bandRows, height));
    // Frame k's rows of the band lie at k * bandRows * width.
    for (std::size_t k = 0; k < n; ++k) {
      Result<FrameRows> rows = FrameRows::Open(
          frames[k], settings, static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end));
      if (!rows) return rows.error();
      for (std::uint32_t y = first; y < end; ++y)
        std::copy_n(rows.value().Next(width), width,
                    band.value().data() + (k * bandRows + (y - first)) * width);
      // A file's warnings are the same for every band: the first says them.
      if (Status read = rows.value().Finish(first == 0 ? warnings : nullptr); !read)
        return read.error();
    }
    for (std::uint32_t y = first; y < end; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint64_t sum = 0, squares = 0;
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint16_t dn = band.value()[(k * bandRows + (y - first)) * width + x];
          samples.value()[k] = dn;
          sum += dn;
          squares += std::uint64_t{dn} * dn;
        }
        const std::size_t at = std::size_t{y} * width + x;
        float mean = 0;
        MeanAndDeviation(sum, squares, n, &mean, deviation ? &out.deviation[at] : nullptr);
        std::uint16_t* begin = samples.value().data();
        std::nth_element(begin, begin + n / 2, begin + n);
        double median = begin[n / 2];
        // An even count's median lies halfway between its two middle samples.
        if (n % 2 == 0) median = (median + *std::max_element(begin, begin + n / 2)) / 2;
        out.value[at] = static_cast<float>(median);
      }
    }
  }
  return image;
}

}  // namespace

Result<std::vector<StackFrame>> ChooseStackFrames(const std::vector<std::string>& paths,
                                                  const RawSettings& settings,
                                                  const FrameChoice& chosen,
                                                  std::vector<std::string>* warnings) {
  std::vector<StackFrame> frames;
  for (const std::string& path : paths) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    if (error) return Error{path + ": cannot read: " + error.message()};
    const std::uint64_t count =
        WholeFrames(settings.layout, settings.width, settings.height, length);
    Result<FrameRange> range = ChooseFrames(chosen, count);
    if (!range) return Error{path + ": " + range.error().message};
    if (warnings)
      if (std::optional<std::string> partial =
              PartialFrameWarning(settings.layout, settings.width, settings.height, length))
        warnings->push_back(path + ": " + *partial);
    for (std::uint64_t k = range.value().first; k < range.value().end; ++k)
      frames.push_back({path, k});
  }
  if (frames.size() > kMaxStackFrames)
    return Error{"a stack takes at most " + std::to_string(kMaxStackFrames) + " frames, not " +
                 std::to_string(frames.size())};
  return frames;
}

Result<StackImage> StackFrames(const std::vector<StackFrame>& frames, const RawSettings& settings,
                               StackMethod method, bool deviation,
                               std::vector<std::string>* warnings) {
  if (frames.empty()) return Error{"no frames to stack"};
  if (method == StackMethod::kMedian) return MedianStack(frames, settings, deviation, warnings);
  return MeanStack(frames, settings, method == StackMethod::kClipped, deviation, warnings);
}

}  // namespace mirelva
