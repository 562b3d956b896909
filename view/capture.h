// One capture as the viewer holds it: the plane of the file, decoded once
// for its geometry and depth, and the processing (Bayer order, offset, gains,
// curve) applied from that plane whenever it changes, without reading the
// file again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/cells.h"
#include "core/gamma_table.h"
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

  // Takes the Bayer order, offset and gains of `settings` and the curve of
  // `table`; geometry and depth stay those the file was read with.
  Status Process(const RawSettings& settings, const GammaTable& table);

  // The image as the colour preview has it: the widened rows, without an odd
  // last row, which belongs to no cell.
  std::size_t imageWidth() const { return plane_.planeWidth; }
  std::size_t imageHeight() const { return plane_.planeHeight / 2 * 2; }
  // Photosites per row as stored in the file; the rest are widening.
  std::size_t storedWidth() const { return storedWidth_; }
  unsigned depthBits() const { return depthBits_; }
  const CfaOrder& order() const { return *order_; }

  Array2DRef<const std::uint16_t> plane() const { return plane_.View(); }

  // What a raw sample `v` becomes in each channel.
  const BayerCell& Processed(std::uint16_t v) const { return table_.cells[v]; }
  Channel ChannelAt(std::size_t x, std::size_t y) const {
    return order_->at[(y & 1) * 2 + (x & 1)];
  }
  // The processed value of the photosite at (x, y), in its own channel.
  std::uint16_t ProcessedAt(std::size_t x, std::size_t y) const;
  // The processed cell at cell column cx, cell row cy.
  BayerCell CellAt(std::size_t cx, std::size_t cy) const;

  // Raw samples at or above `white` (in DN at the capture's depth) count as
  // clipped; 0, as at the start, stands for the depth's largest sample. The
  // level must be a sample of that depth.
  void SetWhiteLevel(std::uint32_t white);

  // The whole processed cell image, made on first use after each change.
  Result<const CellImage*> Cells();

  // Processed counts by channel of the image's stored columns, with the raw
  // samples at the white level counted as clipped, made on first use after
  // each change.
  const ValueCounts& ChannelCounts();
  // The same for `region`, cut to the stored columns; an error when nothing
  // of it lies in the image.
  Result<ValueCounts> RegionCounts(const Region& region, Region* used = nullptr) const;
  // The whole image as statistics see it.
  Region WholeImage() const { return {0, 0, storedWidth_, imageHeight()}; }

 private:
  Capture() = default;

  SamplePlane plane_;
  std::size_t storedWidth_ = 0;
  unsigned depthBits_ = 0;            // bits per stored sample
  std::uint16_t clipLevel_ = 0xFFFF;  // left-justified, as the plane holds samples
  const CfaOrder* order_ = nullptr;
  RawSettings settings_;
  std::shared_ptr<const Correction> correction_;
  std::unique_ptr<GammaTable> curve_;
  CellImage table_;  // 65536 entries, one per raw value
  std::optional<CellImage> cells_;
  std::optional<ValueCounts> positionCounts_;
  std::optional<ValueCounts> channelCounts_;
};

}  // namespace mirelva
