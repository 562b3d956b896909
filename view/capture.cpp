#include "view/capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/correction.h"
#include "output/channels.h"
#include "view/parallel.h"

namespace mirelva {
namespace {

// A plane of 256 x 256 blocks in which block k holds the value k at all four
// positions. Its cells, made by the decoder itself, are the processing table:
// cell k is what a sample k becomes in each channel, exactly as the batch
// makes it.
Array2DRef<const std::uint16_t> EveryValuePlane() {
  static const std::vector<std::uint16_t> samples = [] {
    std::vector<std::uint16_t> plane(512 * 512);
    for (std::size_t y = 0; y < 512; ++y)
      for (std::size_t x = 0; x < 512; ++x)
        plane[y * 512 + x] = static_cast<std::uint16_t>(y / 2 * 256 + x / 2);
    return plane;
  }();
  return {samples.data(), 512, 512};
}

}  // namespace

Status CheckPlaneFitsFile(const RawSettings& settings) {
  struct stat info {};
  if (stat(settings.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Ok();
  const std::uint64_t plane =
      2 * std::uint64_t{WidenedWidth(settings.width)} * std::uint64_t{settings.height};
  const auto file = static_cast<std::uint64_t>(info.st_size);
  if (plane <= 16 * file + (std::uint64_t{64} << 20)) return Ok();
  return Error{std::to_string(settings.width) + " x " + std::to_string(settings.height) +
               " photosites need " + std::to_string(plane >> 20) +
               " MiB of samples, but the file holds only " + std::to_string(file) +
               " bytes: check the width, height and depth"};
}

Result<Capture> Capture::Open(const RawSettings& settings, const GammaTable& table,
                              std::string* warning) {
  Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
  if (!order) return order.error();
  if (Status fits = CheckPlaneFitsFile(settings); !fits) return fits.error();
  // The masters are read once here and kept for every frame read after.
  RawSettings read = settings;
  if ((!read.darkPath.empty() || !read.flatPath.empty()) &&
      (!read.correction || !read.correction->Fits(read))) {
    Result<std::shared_ptr<const Correction>> loaded = Correction::Load(read);
    if (!loaded) return loaded.error();
    read.correction = std::move(loaded.value());
  }
  Result<SamplePlane> plane = ReadSamplePlane(read, warning);
  if (!plane) return plane.error();
  Capture capture;
  capture.correction_ = read.correction;
  capture.plane_ = std::move(plane.value());
  capture.storedWidth_ = settings.width;
  capture.depthBits_ = settings.layout.depth;
  capture.clipLevel_ = ClipLevel(capture.depthBits_);
  Status processed = capture.Process(settings, table);
  if (!processed) return processed.error();
  return capture;
}

Status Capture::Process(const RawSettings& settings, const GammaTable& table) {
  Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
  if (!order) return order.error();
  // A processing that cannot be made leaves the capture as it was.
  Result<CellImage> processing = BuildCellImage(EveryValuePlane(), settings, table);
  if (!processing) return processing.error();
  // The old cell image goes before a new one is asked for, so that its block
  // serves the new one.
  cells_.reset();
  channelCounts_.reset();
  table_ = std::move(processing.value());
  order_ = order.value();
  settings_ = settings;
  curve_ = std::make_unique<GammaTable>(table);
  return Ok();
}

Status Capture::ReadFrame(const RawSettings& settings, std::string* warning) {
  RawSettings read = settings;
  if (read.darkPath.empty() && read.flatPath.empty())
    read.correction.reset();
  else if (!read.correction)
    read.correction = correction_;
  if (read.width != storedWidth_ || read.layout.depth != depthBits_ ||
      WidenedWidth(read.width) != plane_.planeWidth || read.height != plane_.planeHeight)
    return Error{"frame " + std::to_string(settings.frame) + " is not of the geometry shown"};
  // Bands of rows side by side, each from its own reader, as the batch
  // decodes a file; the first band's reader opens alone, so that a frame
  // the file does not hold fails before any row is overwritten.
  Result<RawRowReader> first = RawRowReader::Open(read, 0, 0);
  if (!first) return first.error();
  const std::size_t stripes = StripesFor(plane_.planeHeight, 64);
  std::vector<Status> done(stripes, Ok());
  std::vector<std::string> warnings(stripes);
  ForEachStripe(plane_.planeHeight, 64, [&](std::size_t begin, std::size_t end, unsigned stripe) {
    Result<RawRowReader> reader = RawRowReader::Open(read, static_cast<std::uint16_t>(begin),
                                                     static_cast<std::uint16_t>(end));
    if (!reader) {
      done[stripe] = reader.error();
      return;
    }
    for (std::size_t y = begin; y < end; ++y)
      reader.value().ReadRow(plane_.samples.data() + y * plane_.planeWidth);
    done[stripe] = reader.value().Finish(&warnings[stripe]);
  });
  cells_.reset();
  positionCounts_.reset();
  channelCounts_.reset();
  for (std::size_t i = 0; i < stripes; ++i) {
    if (!done[i]) return done[i];
    if (warning && warning->empty() && !warnings[i].empty()) *warning = warnings[i];
  }
  return Ok();
}

void Capture::SetWhiteLevel(std::uint32_t white) {
  assert(white < (1u << depthBits_));
  clipLevel_ =
      white == 0 ? ClipLevel(depthBits_) : static_cast<std::uint16_t>(white << (16 - depthBits_));
  channelCounts_.reset();
}

std::uint16_t Capture::ProcessedAt(std::size_t x, std::size_t y) const {
  const Channel channel = ChannelAt(x, y);
  return Sample(Processed(plane()(y, x)), channel);
}

BayerCell Capture::CellAt(std::size_t cx, std::size_t cy) const {
  BayerCell cell{};
  for (unsigned p = 0; p < 4; ++p) {
    const Channel channel = order_->at[p];
    cell.*kChannelFields[channel] =
        Sample(Processed(plane()(2 * cy + p / 2, 2 * cx + p % 2)), channel);
  }
  return cell;
}

Result<const CellImage*> Capture::Cells() {
  if (!cells_) {
    const auto whole = plane();
    Result<CellImage> cells = BuildCellImage(
        Array2DRef<const std::uint16_t>(whole.data, whole.width, imageHeight(), whole.pitch),
        settings_, *curve_);
    if (!cells) return cells.error();
    cells_ = std::move(cells.value());
  }
  return &*cells_;
}

const ValueCounts& Capture::ChannelCounts() {
  if (!positionCounts_) positionCounts_ = CountByPosition(plane(), WholeImage());
  if (!channelCounts_)
    channelCounts_ = CountByChannel(*positionCounts_, *order_, table_.cells.data(), clipLevel_);
  return *channelCounts_;
}

Result<ValueCounts> Capture::RegionCounts(const Region& region, Region* used) const {
  const Region image = WholeImage();
  Region cut;
  cut.x = std::min(region.x, image.width);
  cut.y = std::min(region.y, image.height);
  cut.width = std::min(region.width, image.width - cut.x);
  cut.height = std::min(region.height, image.height - cut.y);
  if (cut.width == 0 || cut.height == 0)
    return Error{"region " + std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                 std::to_string(region.width) + "," + std::to_string(region.height) +
                 " holds no photosite of the " + std::to_string(image.width) + "x" +
                 std::to_string(image.height) + " image"};
  if (used) *used = cut;
  return CountByChannel(CountByPosition(plane(), cut), *order_, table_.cells.data(), clipLevel_);
}

}  // namespace mirelva
