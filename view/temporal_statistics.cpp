/*
 * Measures noise over a run of frames by reading them one after another into two running sums for
 * each photosite of the region, so the memory taken grows with the region and not with the number
 * of frames. A second pass turns those sums into a mean and a variance for each photosite and
 * gathers them by channel, by row and by column. The deviations of these gathered means give the
 * spatial figures, the averaged variances give the temporal one, and the formatter lays the
 * finished figures out as text.
 */
#include "view/temporal_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/pattern_plane.h"
#include "core/raw_reader.h"

namespace mirelva {
namespace {

// A population's mean and deviation from its sums.
struct Moments {
  double count = 0;
  double sum = 0;
  double squares = 0;

  void Add(double value) {
    ++count;
    sum += value;
    squares += value * value;
  }
  double Mean() const { return count > 0 ? sum / count : 0; }
  double Deviation() const {
    if (count == 0) return 0;
    const double mean = Mean();
    // Rounding can leave the difference a hair below 0 when the values are all but equal, and the
    // root of that would be NaN, hence the floor at 0.
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
  }
};

std::string Number(const char* format, double value) {
  char text[64];
  // The format must take exactly one double. Text longer than 63 characters is cut to fit.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

Result<TemporalStatistics> MeasureTemporal(const RawSettings& settings, const FrameRange& frames,
                                           const GammaTable& table, Region region,
                                           const StatisticsUnits& units,
                                           std::vector<std::string>* warnings) {
  const std::uint64_t frameCount = frames.end - frames.first;
  // The variance below divides by n - 1, which is 0 for a single frame.
  if (frameCount < 2)
    return Error{"temporal statistics need two frames at least, not " + std::to_string(frameCount) +
                 " (--frames)"};
  Result<Pattern> decodable = DecodablePattern(settings);
  if (!decodable) return decodable.error();
  const Pattern& pattern = decodable.value();
  const std::size_t width = settings.width;
  const std::size_t height = settings.height;
  // The corner is cut first, so that the unsigned subtractions below cannot wrap. At a width of
  // 100, x 90 with width 20 becomes width 10, and x 120 becomes x 100 with width 0.
  region.x = std::min(region.x, width);
  region.y = std::min(region.y, height);
  region.width = std::min(region.width, width - region.x);
  region.height = std::min(region.height, height - region.y);

  // Sums of the processed 16-bit samples of every photosite of the region:
  // whole numbers, exact whatever the frame count a stack takes.
  const std::size_t count = region.width * region.height;
  Result<Buffer<std::uint32_t>> sums = Buffer<std::uint32_t>::Allocate(count);
  if (!sums) return sums.error();
  Result<Buffer<std::uint64_t>> squares = Buffer<std::uint64_t>::Allocate(count);
  if (!squares) return squares.error();
  // The frame loop only adds to these, so both must start at 0.
  std::fill_n(sums.value().data(), count, 0u);
  std::fill_n(squares.value().data(), count, std::uint64_t{0});
  for (std::uint64_t frame = frames.first; frame < frames.end; ++frame) {
    RawSettings one = settings;
    one.frame = frame;
    one.frameAlone = false;
    Result<RawRowReader> reader =
        RawRowReader::Open(one, static_cast<std::uint16_t>(region.y),
                           static_cast<std::uint16_t>(region.y + region.height));
    if (!reader) return reader.error();
    Result<Buffer<std::uint16_t>> row =
        Buffer<std::uint16_t>::Allocate(reader.value().planeWidth());
    if (!row) return row.error();
    std::uint16_t* samples = row.value().data();
    for (std::size_t y = 0; y < region.height; ++y) {
      reader.value().ReadRow(samples);
      // The row goes in as a plane one row high, so its place in the frame is passed beside it:
      // with region.y at 10, y 0 is row 10.
      ProcessPlane({samples, width, 1}, pattern, one, table, region.y + y);
      std::uint32_t* sum = sums.value().data() + y * region.width;
      std::uint64_t* square = squares.value().data() + y * region.width;
      for (std::size_t x = 0; x < region.width; ++x) {
        const std::uint16_t sample = samples[region.x + x];
        sum[x] += sample;
        square[x] += std::uint64_t{sample} * sample;
      }
    }
    std::string warning;
    // A failed read ends the whole measurement, because sums that lack a frame would not match
    // frameCount.
    if (Status read = reader.value().Finish(&warning); !read) return read.error();
    if (!warning.empty() && warnings &&
        std::find(warnings->begin(), warnings->end(), warning) == warnings->end())
      warnings->push_back(warning);
  }

  // Every figure in the units asked for: a power of two from the 16-bit
  // samples, the black level off the mean.
  const int shift = units.inputDepth ? 16 - static_cast<int>(settings.layout.depth) : 0;
  // The level is given at the input's depth, so it is scaled only when the figures stay at 16
  // bits: 64 at 10 bits becomes 64 * 2^6 = 4096.
  const double black = units.inputDepth ? static_cast<double>(units.black)
                                        : std::ldexp(static_cast<double>(units.black),
                                                     16 - static_cast<int>(settings.layout.depth));
  const auto n = static_cast<double>(frameCount);
  const std::vector<PatternChannel> channels = ChannelsOf(pattern);
  // Turns the channels' lists of positions round, so that the inner loop finds a photosite's
  // channel by one lookup.
  std::vector<int> channelOf(pattern.size(), 0);
  for (std::size_t c = 0; c < channels.size(); ++c)
    for (std::uint8_t p : channels[c].positions)
      channelOf[p] = static_cast<int>(c);

  std::vector<Moments> means(channels.size());
  std::vector<double> variance(channels.size(), 0.0);
  std::vector<Moments> rowMeans(channels.size());
  // Column x of the region, channel c: the sum of the mean frame down it.
  std::vector<Moments> columnSums(channels.size() * region.width);
  std::vector<Moments> rowSums(channels.size());
  for (std::size_t y = 0; y < region.height; ++y) {
    std::fill(rowSums.begin(), rowSums.end(), Moments{});
    for (std::size_t x = 0; x < region.width; ++x) {
      const std::size_t at = y * region.width + x;
      const std::uint64_t sum = sums.value()[at];
      const double mean = std::ldexp(static_cast<double>(sum) / n, -shift);
      // n * squares - sum^2 is n^2 times the variance over n: whole, never
      // negative, and exact in 128 bits where a double would round it.
      const unsigned __int128 whole =
          static_cast<unsigned __int128>(frameCount) * squares.value()[at] -
          static_cast<unsigned __int128>(sum) * sum;
      // Samples 10 and 14 give sum 24 and squares 296: 2 * 296 - 24 * 24 = 16, over 2 * 1 is 8. A
      // variance goes with the square of the unit, so it is shifted twice.
      const double spread = std::ldexp(static_cast<double>(whole) / (n * (n - 1)), -2 * shift);
      // The position comes from the frame's coordinates, so a region that starts on an odd row or
      // column keeps its channels right.
      const int c = channelOf[pattern.PositionOf(region.x + x, region.y + y)];
      means[c].Add(mean);
      variance[c] += spread;
      rowSums[c].Add(mean);
      columnSums[c * region.width + x].Add(mean);
    }
    // A row without a channel's photosites adds nothing to it; its mean would count as 0 and widen
    // the deviation between rows.
    for (std::size_t c = 0; c < channels.size(); ++c)
      if (rowSums[c].count > 0) rowMeans[c].Add(rowSums[c].Mean());
  }

  TemporalStatistics stats;
  stats.region = region;
  stats.frames = frameCount;
  // UnitsText takes region statistics, so these carry the depth and the units to it and nothing
  // else.
  RegionStatistics forUnits;
  forUnits.bits = settings.layout.depth;
  forUnits.units = units;
  stats.units = UnitsText(forUnits);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    TemporalChannel& channel = stats.channels.emplace_back();
    channel.name = channels[c].name;
    channel.count = static_cast<std::uint64_t>(means[c].count);
    // A channel with no photosite in the region is still listed, with its figures at 0, and the
    // division below is not reached.
    if (channel.count == 0) continue;
    channel.mean = means[c].Mean() - black;
    // Variances are averaged before the root is taken: deviations of 3 and 4 give sqrt((9 + 16) /
    // 2), about 3.54, not 3.5.
    channel.temporal = std::sqrt(variance[c] / means[c].count);
    channel.spatial = means[c].Deviation();
    channel.rows = rowMeans[c].Deviation();
    Moments columnMeans;
    for (std::size_t x = 0; x < region.width; ++x)
      if (const Moments& column = columnSums[c * region.width + x]; column.count > 0)
        columnMeans.Add(column.Mean());
    channel.columns = columnMeans.Deviation();
  }
  return stats;
}

std::string FormatTemporalText(const std::string& path, const TemporalStatistics& stats) {
  const Region& r = stats.region;
  std::string text = path + "  region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                     std::to_string(r.width) + "," + std::to_string(r.height) + "  " +
                     std::to_string(stats.frames) + " frames  (" + stats.units + ")\n";
  text += "channel  count  mean  temporal  spatial  rows  columns\n";
  for (const TemporalChannel& c : stats.channels)
    text += c.name + "  " + std::to_string(c.count) + "  " + Number("%.3f", c.mean) + "  " +
            Number("%.3f", c.temporal) + "  " + Number("%.3f", c.spatial) + "  " +
            Number("%.3f", c.rows) + "  " + Number("%.3f", c.columns) + "\n";
  return text;
}

}  // namespace mirelva
