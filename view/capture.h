// One capture as the viewer holds it: the plane of the file, decoded once
// for its geometry and depth, and the processing (colour filter pattern,
// offset, gains, curve) applied from that plane whenever it changes, without
// reading the file again. A 2x2 Bayer order also gives cells; any other
// pattern is shown photosite by photosite.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/gamma_table.h"
#include "core/pattern.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"
#include "view/value_counts.h"

namespace mirelva {

// Refuses settings whose plane would be far larger than the file could fill:
// more than 16 times the file's size (and 64 MiB beyond it), the mark of a
// width or height typed wrong rather than of a file cut short. Such a plane
// would take gigabytes of memory to show nothing but zeros. Files that are
// only short pass, to be shown with a warning. A file that cannot be looked
// at passes too, for the reader to name the cause.
Status CheckPlaneFitsFile(const RawSettings& settings);

class Capture {
 public:
  // Reads the file `settings.path` with the geometry and depth of
  // `settings`, then processes it with the rest of them and `table`. A short
  // file sets `warning`.
  static Result<Capture> Open(const RawSettings& settings, const GammaTable& table,
                              std::string* warning = nullptr);

  // Reads frame `settings.frame` of the file at `settings.path` into the
  // plane already held, which a frame of the same geometry and layout fills
  // without a page of fresh memory; the masters already read are applied
  // again when `settings` names the same. The processing stays.
  Status ReadFrame(const RawSettings& settings, std::string* warning = nullptr);
  // The masters the samples were corrected with; null for none.
  const std::shared_ptr<const Correction>& correction() const { return correction_; }

  // Takes the pattern, offset and gains of `settings` and the curve of
  // `table`; geometry and depth stay those the file was read with.
  Status Process(const RawSettings& settings, const GammaTable& table);

  // The image as the colour preview has it: the widened rows, without an odd
  // last row, which belongs to no cell.
  std::size_t imageWidth() const { return plane_.planeWidth; }
  std::size_t imageHeight() const { return plane_.planeHeight / 2 * 2; }
  // Photosites per row as stored in the file; the rest are widening.
  std::size_t storedWidth() const { return storedWidth_; }
  unsigned depthBits() const { return depthBits_; }
  // The Bayer order; only for a capture whose pattern is one.
  const CfaOrder& order() const { return *order_; }
  bool isBayer() const { return order_ != nullptr; }
  const Pattern& pattern() const { return pattern_; }

  Array2DRef<const std::uint16_t> plane() const { return plane_.View(); }

  // What a raw sample `v` becomes in each channel.
  const BayerCell& Processed(std::uint16_t v) const { return table_.cells[v]; }
  Channel ChannelAt(std::size_t x, std::size_t y) const {
    return order_->at[(y & 1) * 2 + (x & 1)];
  }
  // What a raw sample `v` becomes under a filter of `letter`, in any pattern.
  std::uint16_t ProcessedAs(char letter, std::uint16_t v) const;
  // The processed value of the photosite at (x, y), in its own channel.
  std::uint16_t ProcessedAt(std::size_t x, std::size_t y) const;
  // The channel of the pattern the photosite at (x, y) belongs to.
  const PatternChannel& ChannelOf(std::size_t x, std::size_t y) const {
    return channels_[channelAt_[pattern_.PositionOf(x, y)]];
  }
  // The processed cell at cell column cx, cell row cy; Bayer only.
  BayerCell CellAt(std::size_t cx, std::size_t cy) const;

  // Raw samples at or above `white` (in DN at the capture's depth) count as
  // clipped; 0, as at the start, stands for the depth's largest sample. The
  // level must be a sample of that depth.
  void SetWhiteLevel(std::uint32_t white);

  // The black and white levels, in DN at the capture's depth, that a
  // stretched display spans instead of the 0.1% and 99.9% points; none for
  // those points. Levels must be samples of the depth.
  void SetDisplayLevels(std::optional<std::array<std::uint32_t, 2>> levels);
  // The same as processed 16-bit values, the offset applied; none when the
  // white does not lie above the black.
  std::optional<std::array<std::uint16_t, 2>> DisplayLevels() const;

  // The whole processed cell image, made on first use after each change; an
  // error for a pattern other than a Bayer order.
  Result<const CellImage*> Cells();

  // Processed counts by channel of the image's stored columns, with the raw
  // samples at the white level counted as clipped, made on first use after
  // each change. A pattern other than a Bayer order fills the four tables
  // named by HistogramNames().
  const ValueCounts& ChannelCounts();
  // What each of the four tables of ChannelCounts() holds: R, Gr, Gb, B for
  // a Bayer order; for another pattern its channels, a channel without a
  // table of its own left out, and "" for a table that holds nothing.
  const std::array<std::string, 4>& HistogramNames() const { return slotNames_; }
  // The same for `region`, cut to the stored columns; an error when nothing
  // of it lies in the image.
  Result<ValueCounts> RegionCounts(const Region& region, Region* used = nullptr) const;
  // `region` cut to the stored columns and the image's rows; an error naming
  // both when nothing of it lies in the image.
  Result<Region> CutRegion(const Region& region) const;
  // The whole image as statistics see it.
  Region WholeImage() const { return {0, 0, storedWidth_, imageHeight()}; }

 private:
  Capture() = default;
  ValueCounts RawCountsByTable() const;
  ValueCounts ProcessedCountsByTable(const ValueCounts& byTable) const;

  SamplePlane plane_;
  std::size_t storedWidth_ = 0;
  unsigned depthBits_ = 0;            // bits per stored sample
  std::uint16_t clipLevel_ = 0xFFFF;  // left-justified, as the plane holds samples
  std::optional<std::array<std::uint32_t, 2>> displayLevels_;
  const CfaOrder* order_ = nullptr;
  Pattern pattern_;
  std::vector<PatternChannel> channels_;
  std::array<std::uint8_t, kMaxTileSide * kMaxTileSide> channelAt_{};  // by tile position
  // A pattern other than a Bayer order: the table of ChannelCounts() each
  // tile position counts in (4 for none), and what a raw sample becomes
  // under each letter of kPatternLetters.
  std::array<std::uint8_t, kMaxTileSide * kMaxTileSide> slotAt_{};
  std::array<std::string, 4> slotNames_;
  std::array<char, 4> slotLetters_{};
  std::vector<std::uint16_t> letterTables_;
  RawSettings settings_;
  std::shared_ptr<const Correction> correction_;
  std::unique_ptr<GammaTable> curve_;
  CellImage table_;  // 65536 entries, one per raw value
  std::optional<CellImage> cells_;
  std::optional<ValueCounts> positionCounts_;
  std::optional<ValueCounts> channelCounts_;
};

}  // namespace mirelva
