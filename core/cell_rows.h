// Rows of Bayer cells handed to an output one at a time.
//
// A decoded file's rows are made a band at a time into buffers that the next
// band reuses, so that an output written row by row takes memory for a few
// rows of cells, whatever the height of the file. Fresh memory is what such
// a conversion would otherwise spend most of its time on: every page of a
// whole cell image is faulted in once and written once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/array2d.h"
#include "core/buffer.h"
#include "core/cells.h"
#include "core/gamma_table.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// Cell rows of a band when none is asked for: enough that the per-band calls
// are lost in the rows' own work, few enough that every buffer sized by it
// stays a few pages.
inline constexpr std::size_t kDefaultBandRows = 16;

// Cell rows asked for in rising order. A row ahead of those made so far is
// made when asked for; the two rows before the newest band's first stay
// available, which is what a 5x5 neighbourhood of photosites reaches back.
// A row's cells stay valid until a row past the newest band is asked for.
class CellRows {
 public:
  virtual ~CellRows() = default;
  virtual std::uint16_t width() const = 0;  // cells a row
  virtual std::uint16_t height() const = 0;
  // The rows an output collects before it writes them.
  virtual std::size_t bandRows() const = 0;
  virtual const BayerCell* Row(std::size_t cy) = 0;
  // Ends the reading, every row made: a read that failed fails it. Writers
  // call it before their output is put in place, so that an input that
  // could not be read leaves no output.
  virtual Status Finish() = 0;
};

// The rows of a cell image in memory.
class ImageCellRows final : public CellRows {
 public:
  explicit ImageCellRows(Array2DRef<const BayerCell> cells) : cells_(cells) {}
  std::uint16_t width() const override { return static_cast<std::uint16_t>(cells_.width); }
  std::uint16_t height() const override { return static_cast<std::uint16_t>(cells_.height); }
  std::size_t bandRows() const override { return kDefaultBandRows; }
  const BayerCell* Row(std::size_t cy) override { return cells_.Row(cy); }
  Status Finish() override { return Ok(); }

 private:
  Array2DRef<const BayerCell> cells_;
};

// The rows of one raw file, decoded as they are asked for, `bandRows` at a
// time: the same cells as DecodeRawFile makes.
//
// With `threads` of 2 or more, a thread of its own decodes the next band
// while the output works on the rows of this one, so that reading and
// unpacking the file overlap painting and writing the output. The rows the
// output is given, and how long they stay valid, are the same either way.
// Once a row has been asked for, the object stays where it is.
class DecodedCellRows final : public CellRows {
 public:
  // Checks the settings and opens the file; nothing is decoded yet.
  static Result<DecodedCellRows> Open(const RawSettings& settings, const GammaTable& table,
                                      std::size_t bandRows = kDefaultBandRows, int threads = 1);

  DecodedCellRows(DecodedCellRows&&) noexcept = default;
  DecodedCellRows& operator=(DecodedCellRows&&) noexcept = default;
  ~DecodedCellRows() override;

  std::uint16_t width() const override { return width_; }
  std::uint16_t height() const override { return height_; }
  std::size_t bandRows() const override { return bandRows_; }
  const BayerCell* Row(std::size_t cy) override;
  Status Finish() override;

  // Set by Finish for a file shorter or longer than its settings need.
  const std::string& warning() const { return warning_; }

 private:
  // The decoding thread and what it shares with the output's: the rows made
  // and the rows shown to the output, both band ends.
  struct Ahead {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t made = 0;
    std::size_t shown = 0;
    bool stop = false;
  };

  DecodedCellRows(RawRowReader reader, const CfaOrder& order, const RawSettings& settings,
                  const GammaTable& table, std::size_t bandRows, bool ahead);
  void MakeBand(std::size_t first);
  void Show(std::size_t end);
  void DecodeAhead();
  void StopDecoding();

  RawRowReader reader_;
  CellRowBuilder builder_;
  std::uint16_t width_;
  std::uint16_t height_;
  std::size_t bandRows_;
  // Rows the ring holds: the band shown and the two before it, and with a
  // decoding thread the band it makes meanwhile.
  std::size_t slots_;
  Buffer<std::uint16_t> pair_;  // the two plane rows of one cell row
  Buffer<BayerCell> ring_;      // row cy in slot cy % slots_
  std::size_t shown_ = 0;       // rows the output may read, a band end
  std::unique_ptr<Ahead> ahead_;
  std::string warning_;
};

}  // namespace mirelva
