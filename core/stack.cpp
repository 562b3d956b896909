#include "core/stack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/batch.h"
#include "core/raw_reader.h"
#include "core/side_by_side.h"
#include "core/target_clones.h"

namespace mirelva {
namespace {

// One frame's rows as the reader gives them: left-justified 16-bit samples,
// with the masters applied. Below 16 bits the steps under one DN are zero
// unless a master's correction put something there, so sums of these
// samples lose nothing the correction made.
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
    return FrameRows(std::move(reader.value()), std::move(row.value()), frame.path);
  }

  const std::uint16_t* Next() {
    reader_.ReadRow(row_.data());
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
  FrameRows(RawRowReader reader, Buffer<std::uint16_t> row, std::string path)
      : reader_(std::move(reader)), row_(std::move(row)), path_(std::move(path)) {}

  RawRowReader reader_;
  Buffer<std::uint16_t> row_;
  std::string path_;
};

// DN at the input's depth per unit of the left-justified samples.
double DnPerUnit(const RawSettings& settings) {
  return 1.0 / static_cast<double>(1u << (16 - settings.layout.depth));
}

template <typename T>
Result<Buffer<T>> Zeros(std::size_t count) {
  Result<Buffer<T>> buffer = Buffer<T>::Allocate(count);
  if (buffer) std::fill_n(buffer.value().data(), count, T{0});
  return buffer;
}

// The mean and the deviation (over n - 1) of n whole samples from their
// sum and the sum of their squares, exact until the last rounding, in DN.
void MeanAndDeviation(std::uint64_t sum, std::uint64_t squares, std::uint64_t n, double dn,
                      float* mean, float* deviation) {
  *mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n) * dn);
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
                                            (static_cast<double>(n) * static_cast<double>(n - 1))) *
                                  dn);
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

// One row's samples into the sums of its photosites: the loop the mean and
// the deviation spend their time in, wider where the processor allows.
MIRELVA_TARGET_CLONES void AddRow(const std::uint16_t* sample, std::size_t width,
                                  std::uint32_t* sum, std::uint64_t* square) {
  for (std::size_t x = 0; x < width; ++x) {
    sum[x] += sample[x];
    square[x] += std::uint64_t{sample[x]} * sample[x];
  }
}

MIRELVA_TARGET_CLONES void AddRow(const std::uint16_t* sample, std::size_t width,
                                  std::uint32_t* sum) {
  for (std::size_t x = 0; x < width; ++x)
    sum[x] += sample[x];
}

// Below this many photosites a frame is summed on one thread: a thread's
// start and a second reader's window would cost more than they save.
constexpr std::size_t kMinBandPhotosites = std::size_t{1} << 20;

// Hands `use` every row of every frame, in order, with the index of the
// row's first photosite in a whole frame; a frame's reading is ended, with
// its warnings, before the next is opened. The rows are cut into bands read
// side by side, one per core, each band's rows handed over on its own
// thread: `use` must touch only the photosites of the row it is handed.
template <typename Use>
Status EachFrameRow(const std::vector<StackFrame>& frames, const RawSettings& settings,
                    std::vector<std::string>* warnings, Use use) {
  const std::size_t photosites = std::size_t{settings.width} * settings.height;
  const std::size_t bands =
      std::clamp<std::size_t>(photosites / kMinBandPhotosites, 1, AvailableCores());
  auto bandStart = [&](std::size_t band) {
    return static_cast<std::uint16_t>(settings.height * band / bands);
  };
  std::vector<Status> statuses(bands, Ok());
  // A file's warnings are the same for every band: the first says them.
  std::vector<std::vector<std::string>> bandWarnings(bands);
  RunSideBySide(bands, [&](std::size_t band) {
    const std::uint16_t first = bandStart(band);
    const std::uint16_t end = bandStart(band + 1);
    for (const StackFrame& frame : frames) {
      Result<FrameRows> rows = FrameRows::Open(frame, settings, first, end);
      if (!rows) {
        statuses[band] = rows.error();
        return;
      }
      for (std::uint32_t y = first; y < end; ++y)
        use(std::size_t{y} * settings.width, rows.value().Next());
      if (Status read = rows.value().Finish(&bandWarnings[band]); !read) {
        statuses[band] = read;
        return;
      }
    }
  });
  for (Status& status : statuses)
    if (!status) return status;
  if (warnings) warnings->insert(warnings->end(), bandWarnings[0].begin(), bandWarnings[0].end());
  return Ok();
}

// The mean and the deviation hold the sums of every photosite (4 bytes) and
// of its squares (8 bytes) while the frames are read: three frames' worth
// of float. Each result is then written over the sums it is made from, the
// value over the sums and the deviation over the first half of the squares,
// so no fresh page is touched for them; the clipped mean's second reading
// counts the kept samples in the squares' second half and sums them in one
// frame's worth more.
Result<StackImage> MeanStack(const std::vector<StackFrame>& frames, const RawSettings& settings,
                             bool clipped, bool deviation, std::vector<std::string>* warnings) {
  const std::uint32_t width = settings.width;
  const std::uint32_t height = settings.height;
  const std::size_t count = std::size_t{width} * height;
  const std::uint64_t n = frames.size();
  const double dn = DnPerUnit(settings);
  const bool spread = deviation || clipped;
  Result<Buffer<std::uint32_t>> sums = Zeros<std::uint32_t>(count);
  if (!sums) return sums.error();
  Result<Buffer<std::uint64_t>> squares = Zeros<std::uint64_t>(spread ? count : 0);
  if (!squares) return squares.error();
  std::uint32_t* sum = sums.value().data();
  std::uint64_t* square = squares.value().data();
  const Status summed = spread ? EachFrameRow(frames, settings, warnings,
                                              [&](std::size_t at, const std::uint16_t* sample) {
                                                AddRow(sample, width, sum + at, square + at);
                                              })
                               : EachFrameRow(frames, settings, warnings,
                                              [&](std::size_t at, const std::uint16_t* sample) {
                                                AddRow(sample, width, sum + at);
                                              });
  if (!summed) return summed.error();

  // Photosite i's results go to bytes [4i, 4i + 4) of the sums and of the
  // squares, which hold no sum or square still to be read.
  auto* valueBytes = reinterpret_cast<unsigned char*>(sum);
  auto* spreadBytes = reinterpret_cast<unsigned char*>(square);
  for (std::size_t i = 0; i < count; ++i) {
    float mean = 0, deviation = 0;
    MeanAndDeviation(sum[i], spread ? square[i] : 0, n, dn, &mean, spread ? &deviation : nullptr);
    std::memcpy(valueBytes + 4 * i, &mean, 4);
    if (spread) std::memcpy(spreadBytes + 4 * i, &deviation, 4);
  }
  StackImage image;
  image.width = width;
  image.height = height;
  image.frames = n;
  image.value = std::move(sums.value()).Recast<float>(count);
  // The clipped mean keeps its counts (whole numbers, exact as float up to
  // 2^24) in the squares' second half.
  image.deviation = std::move(squares.value()).Recast<float>(clipped ? 2 * count : count);
  if (!clipped) return image;

  float* value = image.value.data();
  const float* reach = image.deviation.data();
  float* kept = image.deviation.data() + count;
  std::fill_n(kept, count, 0.0f);
  Result<Buffer<std::uint32_t>> keptSums = Zeros<std::uint32_t>(count);
  if (!keptSums) return keptSums.error();
  std::uint32_t* keptSum = keptSums.value().data();
  const double unitsPerDn = 1.0 / dn;
  // The second reading's warnings are the first's again.
  const Status clippedSums =
      EachFrameRow(frames, settings, nullptr, [&](std::size_t at, const std::uint16_t* sample) {
        for (std::uint32_t x = 0; x < width; ++x) {
          const double limit = kClipDeviations * reach[at + x] * unitsPerDn;
          if (std::abs(sample[x] - value[at + x] * unitsPerDn) > limit) continue;
          keptSum[at + x] += sample[x];
          kept[at + x] += 1.0f;
        }
      });
  if (!clippedSums) return clippedSums.error();
  for (std::size_t i = 0; i < count; ++i)
    if (kept[i] > 0) value[i] = static_cast<float>(keptSum[i] / static_cast<double>(kept[i]) * dn);
  if (!deviation) image.deviation = Buffer<float>();
  return image;
}

Result<StackImage> MedianStack(const std::vector<StackFrame>& frames, const RawSettings& settings,
                               bool deviation, std::vector<std::string>* warnings) {
  const std::uint32_t width = settings.width;
  const std::uint32_t height = settings.height;
  const std::size_t n = frames.size();
  const double dn = DnPerUnit(settings);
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
        std::copy_n(rows.value().Next(), width,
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
        MeanAndDeviation(sum, squares, n, dn, &mean, deviation ? &out.deviation[at] : nullptr);
        std::uint16_t* begin = samples.value().data();
        std::nth_element(begin, begin + n / 2, begin + n);
        double median = begin[n / 2];
        // An even count's median lies halfway between its two middle samples.
        if (n % 2 == 0) median = (median + *std::max_element(begin, begin + n / 2)) / 2;
        out.value[at] = static_cast<float>(median * dn);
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
