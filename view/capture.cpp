#include "view/capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/correction.h"
#include "core/pattern_plane.h"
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

// The table of ChannelCounts() a channel of a pattern other than a Bayer
// order counts in: the Bayer channel of its name where there is one, the
// table a Bayer order would give the second green otherwise; 4 for a channel
// left without a table.
std::uint8_t TableOf(const PatternChannel& channel, const std::array<std::string, 4>& taken) {
  static constexpr std::array<const char*, 4> kOwnNames = {"R", "Gr", "Gb", "B"};
  for (std::uint8_t t = 0; t < 4; ++t)
    if (channel.name == kOwnNames[t] || (t == kGr && channel.name == "G")) return t;
  return taken[kGb].empty() ? std::uint8_t{kGb} : std::uint8_t{4};
}

std::size_t LetterIndex(char letter) {
  return kPatternLetters.find(letter);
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
  Result<Pattern> pattern = DecodablePattern(settings);
  if (!pattern) return pattern.error();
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
  Result<Pattern> pattern = DecodablePattern(settings);
  if (!pattern) return pattern.error();
  const CfaOrder* order = BayerOrderOf(pattern.value());
  // A processing that cannot be made leaves the capture as it was.
  RawSettings bayer = settings;
  if (!order) bayer.cfa = CfaPattern::kRggb;
  Result<CellImage> processing = BuildCellImage(EveryValuePlane(), bayer, table);
  if (!processing) return processing.error();
  // The old cell image goes before a new one is asked for, so that its block
  // serves the new one.
  cells_.reset();
  channelCounts_.reset();
  // Raw counts are by 2x2 position for every Bayer order, by table for
  // another pattern, which depend on the pattern.
  if ((!order || !order_) && pattern.value() != pattern_) positionCounts_.reset();
  table_ = std::move(processing.value());
  order_ = order;
  pattern_ = pattern.value();
  channels_ = ChannelsOf(pattern_);
  for (std::size_t c = 0; c < channels_.size(); ++c)
    for (const std::uint8_t p : channels_[c].positions)
      channelAt_[p] = static_cast<std::uint8_t>(c);
  settings_ = settings;
  curve_ = std::make_unique<GammaTable>(table);
  letterTables_.clear();
  slotNames_ = {"R", "Gr", "Gb", "B"};
  if (order) return Ok();

  // Each letter's processing, from one row holding every value, processed
  // as the pattern's own path processes its photosites.
  letterTables_.resize(kPatternLetters.size() * kValues);
  for (std::size_t l = 0; l < kPatternLetters.size(); ++l) {
    std::uint16_t* row = &letterTables_[l * kValues];
    for (std::size_t v = 0; v < kValues; ++v)
      row[v] = static_cast<std::uint16_t>(v);
    Pattern one;
    one.letters[0] = kPatternLetters[l];
    ProcessPlane({row, kValues, 1}, one, settings, table);
  }
  slotNames_ = {};
  std::array<std::uint8_t, kMaxTileSide * kMaxTileSide> tableOfChannel{};
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    const std::uint8_t t = TableOf(channels_[c], slotNames_);
    tableOfChannel[c] = t;
    if (t < 4) {
      slotNames_[t] = channels_[c].name;
      slotLetters_[t] = channels_[c].letter;
    }
  }
  for (std::size_t p = 0; p < pattern_.size(); ++p)
    slotAt_[p] = tableOfChannel[channelAt_[p]];
  return Ok();
}

std::uint16_t Capture::ProcessedAs(char letter, std::uint16_t v) const {
  if (!order_) return letterTables_[LetterIndex(letter) * kValues + v];
  const BayerCell& cell = table_.cells[v];
  return letter == 'R' ? cell.R : letter == 'B' ? cell.B : letter == 'G' ? cell.Gr : v;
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

void Capture::SetDisplayLevels(std::optional<std::array<std::uint32_t, 2>> levels) {
  assert(!levels || ((*levels)[0] < (1u << depthBits_) && (*levels)[1] < (1u << depthBits_)));
  displayLevels_ = levels;
}

std::optional<std::array<std::uint16_t, 2>> Capture::DisplayLevels() const {
  if (!displayLevels_) return std::nullopt;
  // The offset moves the levels with the samples; gains and curve are the
  // picture's, not the sensor's.
  const auto at = [&](std::uint32_t dn) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(
        (std::int64_t{dn} << (16 - depthBits_)) + settings_.obOffset, 0, 65535));
  };
  const std::array<std::uint16_t, 2> levels = {at((*displayLevels_)[0]), at((*displayLevels_)[1])};
  if (levels[1] <= levels[0]) return std::nullopt;
  return levels;
}

std::uint16_t Capture::ProcessedAt(std::size_t x, std::size_t y) const {
  if (!order_) return ProcessedAs(pattern_.Over(x, y), plane()(y, x));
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
  if (!order_)
    return Error{"the " + PatternName(pattern_) +
                 " pattern has no 2x2 Bayer cells: it is shown as the raw mosaic"};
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
  if (!order_) {
    if (!positionCounts_) positionCounts_ = RawCountsByTable();
    if (!channelCounts_) channelCounts_ = ProcessedCountsByTable(*positionCounts_);
    return *channelCounts_;
  }
  if (!positionCounts_) positionCounts_ = CountByPosition(plane(), WholeImage());
  if (!channelCounts_)
    channelCounts_ = CountByChannel(*positionCounts_, *order_, table_.cells.data(), clipLevel_);
  return *channelCounts_;
}

// Raw counts by table, once per pattern; the processing then maps them as the
// Bayer path maps its positions.
ValueCounts Capture::RawCountsByTable() const {
  ValueCounts byTable;
  const Region image = WholeImage();
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint16_t* row = plane().Row(y);
    const std::uint8_t* slots = &slotAt_[(y % pattern_.height) * pattern_.width];
    for (std::size_t x = 0; x < image.width; ++x) {
      const std::uint8_t t = slots[x % pattern_.width];
      if (t < 4) ++byTable[t][row[x]];
    }
  }
  return byTable;
}

ValueCounts Capture::ProcessedCountsByTable(const ValueCounts& byTable) const {
  ValueCounts counts;
  counts.clipLevel = clipLevel_;
  for (unsigned t = 0; t < 4; ++t) {
    if (slotNames_[t].empty()) continue;
    const std::uint16_t* processed = &letterTables_[LetterIndex(slotLetters_[t]) * kValues];
    const auto from = byTable[t];
    const auto to = counts[t];
    for (std::size_t v = 0; v < kValues; ++v) {
      if (from[v] == 0) continue;
      to[processed[v]] += from[v];
      if (v >= clipLevel_) counts.clipped[t] += from[v];
    }
  }
  return counts;
}

Result<Region> Capture::CutRegion(const Region& region) const {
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
  return cut;
}

Result<ValueCounts> Capture::RegionCounts(const Region& region, Region* used) const {
  Result<Region> found = CutRegion(region);
  if (!found) return found.error();
  const Region& cut = found.value();
  if (used) *used = cut;
  if (!order_)
    return Error{"the " + PatternName(pattern_) +
                 " pattern's statistics are by its channels and tile positions"};
  return CountByChannel(CountByPosition(plane(), cut), *order_, table_.cells.data(), clipLevel_);
}

}  // namespace mirelva
