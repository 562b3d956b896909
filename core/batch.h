// The per-file loop that every batch command shares.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cell_rows.h"
#include "core/cells.h"
#include "core/frames.h"
#include "core/gamma_table.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// The ordered rows of a batch; a row is named by its "Path" column.
class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::size_t RowCount() const = 0;
  virtual std::string RowPath(std::size_t row) const = 0;
};

enum class RowState { kDone, kWarning, kFailed };

struct RowOutcome {
  std::size_t row = 0;
  std::string path;  // the row's "Path" text
  RowState state = RowState::kDone;
  std::string reason;  // the warning or the failure; empty when done
};

// "PATH: reason", the line every front end shows for a row.
std::string Describe(const RowOutcome& outcome);

// Told about each row as the batch goes, for progress and reports.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void RowStarted(std::size_t /*row*/, std::size_t /*rowCount*/,
                          const std::string& /*path*/) {}
  virtual void RowFinished(const RowOutcome& /*outcome*/) {}
};

// The command's work on one decoded file, in one of two forms: on the whole
// cell image, which it then owns, or on the cell rows as they are decoded,
// which an output written row by row takes so that no whole image is ever
// held. The settings are those the file was decoded with.
template <typename F>
concept StepOnRows =
    std::is_invocable_r_v<Status, F&, const std::string&, CellRows&, const RawSettings&>;
template <typename F>
concept StepOnImage =
    std::is_invocable_r_v<Status, F&, const std::string&, CellImage, const RawSettings&>;

class FileStep {
 public:
  using OnImage =
      std::function<Status(const std::string& path, CellImage cells, const RawSettings& settings)>;
  using OnRows =
      std::function<Status(const std::string& path, CellRows& cells, const RawSettings& settings)>;

  FileStep() = default;
  // A callable that takes either is a step on rows.
  template <StepOnRows F>
  FileStep(F step) : onRows_(std::move(step)) {}
  template <typename F>
  requires(!StepOnRows<F> && StepOnImage<F>) FileStep(F step) : onImage_(std::move(step)) {}

  explicit operator bool() const { return onImage_ || onRows_; }
  bool takesImage() const { return static_cast<bool>(onImage_); }

  // A step on the whole image is handed the rows gathered into one.
  Status operator()(const std::string& path, CellRows& cells, const RawSettings& settings) const;
  // A step on rows reads them from the image.
  Status operator()(const std::string& path, CellImage cells, const RawSettings& settings) const;

 private:
  OnImage onImage_;
  OnRows onRows_;
};

// Decodes every row of `list`, in order, with settings asked of `settings`
// afresh for each, and hands the cells to `step`: a step on rows gets them
// `bandRows` cell rows at a time as they are decoded, and a file whose step
// succeeded but whose reading failed fails with the reading's error. A row
// that fails is reported and the run goes on with the next one; the loop
// never stops early. Returns one outcome per row processed.
//
// With `jobs` above 1, up to that many rows are decoded and stepped at once,
// each on a worker of its own running the same single-threaded work. What
// the caller sees does not change with `jobs`:
//  - the list, the settings and the observer are only ever asked on the
//    calling thread, rows in list order; RowFinished comes in list order too,
//    so reports read the same whatever finished first;
//  - `step` is called on the workers, several at once, so it must be safe to
//    call concurrently for different rows (a step that appends to one shared
//    file in row order is not: run it with `jobs` 1);
//  - two rows whose outputs share a name (the same file listed twice) are
//    never in flight together: the later one waits for the earlier;
//  - at most `jobs` files are in flight, so memory is `jobs` times a file's.
std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& settings,
                                 const GammaTable& table, const FileStep& step,
                                 BatchObserver* observer = nullptr, int jobs = 1,
                                 std::size_t bandRows = kDefaultBandRows);

// The command's work on one file that it reads itself, row by row, rather
// than as decoded cells (a DNG keeps the samples the cells would have
// processed). `warning` is set for a file shorter than its settings need.
using PathStep = std::function<Status(const std::string& path, const RawSettings& settings,
                                      std::string* warning)>;

// The same loop as above, its rows reported and run alike, with `step` doing
// the reading and writing of each file.
std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& settings,
                                 const PathStep& step, BatchObserver* observer = nullptr,
                                 int jobs = 1);

// The work RunBatch does on each file for a step on cells: decodes it, in
// `threadsPerRow` bands side by side for a step on the whole image, or with
// the next band decoded on a thread of its own while a step on rows works on
// this one, and hands the cells to `step`. `table` must outlive the returned
// step.
PathStep DecodingStep(const GammaTable& table, FileStep step, int threadsPerRow,
                      std::size_t bandRows = kDefaultBandRows);

// The threads each row's decode may use when `jobs` jobs share `rowCount`
// rows: the jobs that no row keeps busy are shared out among the rows.
int ThreadsPerRow(std::size_t rowCount, int jobs);

// Runs `step` on each frame of `frames` that a file holds, in frame order,
// with the settings' frame set and, when a file of several frames is read
// other than by its first frame alone, a tag for the outputs' names
// (settings.frameTag). Frames that are not in
// the file fail the row before any is read. A file that ends in part of a
// frame is warned about, once for the row, with each frame's own warnings.
PathStep EachFrame(PathStep step, FrameChoice frames);

// Outputs named with the frame's tag (see TaggedPath), for a step on cells:
// the path and the settings' path both carry it.
FileStep NamingFrames(FileStep step);
// The same for a step that reads the file itself: the path it names its
// outputs from carries the tag, the settings still read the file.
PathStep NamingFrames(PathStep step);

// The cores this process may run on (its affinity mask), at least 1: the
// number of jobs a batch runs when none is asked for.
int AvailableCores();

}  // namespace mirelva
