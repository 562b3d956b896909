#include "core/batch.h"

#include <sched.h>
#include <algorithm>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/decode.h"
#include "core/interruption.h"

namespace mirelva {

std::string Describe(const RowOutcome& outcome) {
  if (outcome.reason.empty()) return outcome.path;
  return outcome.path + ": " + outcome.reason;
}

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

namespace {

// One row's whole work: reading the file and the command's step. Runs on
// any thread.
void ProcessRow(RowOutcome& outcome, const RawSettings& settings, const PathStep& step) {
  const InputInFlight inFlight(outcome.path);
  std::string warning;
  if (Status done = step(outcome.path, settings, &warning); !done) {
    outcome.state = RowState::kFailed;
    outcome.reason = done.error().message;
  } else if (!warning.empty()) {
    outcome.state = RowState::kWarning;
    outcome.reason = warning;
  }
}

// Outputs are named after the input: its whole name with a suffix, or its
// name less the last four characters with a tag. Rows that name the same
// file, however spelt, share this key, and so do rows whose names differ
// only in those characters, which merely keeps them apart in time.
std::string OutputKey(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path file = std::filesystem::weakly_canonical(path, ignored);
  if (file.empty()) file = std::filesystem::path(path).lexically_normal();
  std::string name = file.filename().string();
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return (file.parent_path() / "").string() + name;
}

std::vector<RowOutcome> RunSerial(const FileList& list, SettingsProvider& provider,
                                  const PathStep& step, BatchObserver* observer) {
  std::vector<RowOutcome> outcomes;
  // The row count is read afresh before every row.
  for (std::size_t row = 0; row < list.RowCount(); ++row) {
    RowOutcome outcome;
    outcome.row = row;
    outcome.path = list.RowPath(row);
    if (observer) observer->RowStarted(row, list.RowCount(), outcome.path);
    ProcessRow(outcome, provider.ForRow(outcome.path), step);
    if (observer) observer->RowFinished(outcome);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

// The rows handed to the workers and what they finished. Invariants, all
// under `mutex`: a row is in `queue` or `running` (keyed in `busyKeys`) until
// its outcome is in `done`; queue.size() + running <= jobs.
class RowPool {
 public:
  explicit RowPool(int jobs, const PathStep& step) : step_(step) {
    for (int i = 0; i < jobs; ++i)
      workers_.emplace_back([this] { Work(); });
  }

  ~RowPool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
      worker.join();
  }

  // Hands a row to the pool once fewer than `jobs` rows are in flight and no
  // row in flight shares its key; finished rows are delivered to `deliver`
  // (on this thread) meanwhile.
  template <typename Deliver>
  void Submit(RowOutcome outcome, RawSettings settings, std::string key, Deliver&& deliver) {
    std::unique_lock lock(mutex_);
    for (;;) {
      DeliverDone(lock, deliver);
      if (inFlight_ < workers_.size() && !busyKeys_.contains(key)) break;
      finished_.wait(lock, [&] { return !done_.empty(); });
    }
    busyKeys_.insert(key);
    ++inFlight_;
    queue_.push_back({std::move(outcome), std::move(settings), std::move(key)});
    wake_.notify_one();
  }

  // Waits for every row in flight, delivering each as it finishes.
  template <typename Deliver>
  void Drain(Deliver&& deliver) {
    std::unique_lock lock(mutex_);
    for (;;) {
      DeliverDone(lock, deliver);
      if (inFlight_ == 0) return;
      finished_.wait(lock, [&] { return !done_.empty(); });
    }
  }

 private:
  struct Task {
    RowOutcome outcome;
    RawSettings settings;
    std::string key;
  };

  template <typename Deliver>
  void DeliverDone(std::unique_lock<std::mutex>& lock, Deliver& deliver) {
    while (!done_.empty()) {
      std::deque<RowOutcome> batch;
      batch.swap(done_);
      // The observer may take its time; workers go on meanwhile.
      lock.unlock();
      for (RowOutcome& outcome : batch)
        deliver(std::move(outcome));
      lock.lock();
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      ProcessRow(task.outcome, task.settings, step_);
      lock.lock();
      busyKeys_.erase(task.key);
      --inFlight_;
      done_.push_back(std::move(task.outcome));
      finished_.notify_one();
    }
  }

  const PathStep& step_;
  std::mutex mutex_;
  std::condition_variable wake_;      // a task was queued, or the pool closes
  std::condition_variable finished_;  // a row finished
  std::deque<Task> queue_;
  std::deque<RowOutcome> done_;
  std::set<std::string> busyKeys_;
  std::size_t inFlight_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

Status FileStep::operator()(const std::string& path, CellRows& cells,
                            const RawSettings& settings) const {
  if (onRows_) return onRows_(path, cells, settings);
  Result<CellImage> image = AllocateCellImage(cells.width(), cells.height());
  if (!image) return image.error();
  const Array2DRef<BayerCell> view = image.value().MutableView();
  for (std::size_t cy = 0; cy < view.height; ++cy)
    std::copy_n(cells.Row(cy), view.width, view.Row(cy));
  if (Status read = cells.Finish(); !read) return read;
  return onImage_(path, std::move(image.value()), settings);
}

Status FileStep::operator()(const std::string& path, CellImage cells,
                            const RawSettings& settings) const {
  if (onImage_) return onImage_(path, std::move(cells), settings);
  ImageCellRows rows(cells.View());
  return onRows_(path, rows, settings);
}

int ThreadsPerRow(std::size_t rowCount, int jobs) {
  const auto jobCount = static_cast<std::size_t>(std::max(jobs, 1));
  return static_cast<int>(jobCount / std::clamp<std::size_t>(rowCount, 1, jobCount));
}

PathStep DecodingStep(const GammaTable& table, FileStep step, int threadsPerRow,
                      std::size_t bandRows) {
  return [&table, step = std::move(step), threadsPerRow, bandRows](
             const std::string& path, const RawSettings& settings, std::string* warning) -> Status {
    if (step.takesImage()) {
      Result<CellImage> cells =
          DecodeRawFile(settings, table, warning, DecodeBands(settings, threadsPerRow));
      if (!cells) return cells.error();
      return step(path, std::move(cells.value()), settings);
    }
    Result<DecodedCellRows> rows = DecodedCellRows::Open(settings, table, bandRows, threadsPerRow);
    if (!rows) return rows.error();
    const Status done = step(path, rows.value(), settings);
    // An input that could not be read spoils any output made of it; the
    // reading's own error names the cause.
    if (Status read = rows.value().Finish(); !read) return read;
    if (warning) *warning = rows.value().warning();
    return done;
  };
}

std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& provider,
                                 const GammaTable& table, const FileStep& step,
                                 BatchObserver* observer, int jobs, std::size_t bandRows) {
  // Threads that no row keeps busy (more jobs than rows: one large file,
  // say) decode each file in bands instead.
  return RunBatch(list, provider,
                  DecodingStep(table, step, ThreadsPerRow(list.RowCount(), jobs), bandRows),
                  observer, jobs);
}

PathStep EachFrame(PathStep step, FrameChoice frames) {
  return [step = std::move(step), frames](const std::string& path, const RawSettings& settings,
                                          std::string* warning) -> Status {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(settings.path, error);
    // What is not a regular file is read as one frame, and the step says
    // what is wrong with it.
    if (error) return step(path, settings, warning);
    const std::uint64_t count =
        WholeFrames(settings.layout, settings.width, settings.height, length);
    Result<FrameRange> chosen = ChooseFrames(frames, count);
    if (!chosen) return chosen.error();
    const FrameRange range = chosen.value();
    std::vector<std::string> warnings;
    // Frame 0 alone warns of the rest of the file itself.
    if (!frames.firstOnly())
      if (std::optional<std::string> partial =
              PartialFrameWarning(settings.layout, settings.width, settings.height, length))
        warnings.push_back(std::move(*partial));
    RawSettings frame = settings;
    frame.frameAlone = frames.firstOnly();
    for (std::uint64_t k = range.first; k < range.end; ++k) {
      frame.frame = k;
      // The first frame alone, as every command reads unless told, and the
      // only frame of a file keep the file's names.
      frame.frameTag = count > 1 && !frames.firstOnly() ? FrameTag(k, count) : "";
      std::string frameWarning;
      // A failure names its frame when several are read.
      if (Status done = step(path, frame, &frameWarning); !done)
        return range.end - range.first > 1
                   ? Error{"frame " + std::to_string(k) + ": " + done.error().message}
                   : done.error();
      if (!frameWarning.empty() &&
          std::find(warnings.begin(), warnings.end(), frameWarning) == warnings.end())
        warnings.push_back(std::move(frameWarning));
    }
    if (warning) {
      warning->clear();
      for (const std::string& w : warnings)
        *warning += (warning->empty() ? "" : "; ") + w;
    }
    return Ok();
  };
}

FileStep NamingFrames(FileStep step) {
  // A step on the whole image stays one, so that its file is still decoded
  // in bands side by side.
  if (step.takesImage())
    return [step = std::move(step)](const std::string& path, CellImage cells,
                                    const RawSettings& settings) -> Status {
      RawSettings named = settings;
      named.path = TaggedPath(settings.path, settings.frameTag);
      return step(TaggedPath(path, settings.frameTag), std::move(cells), named);
    };
  return [step = std::move(step)](const std::string& path, CellRows& cells,
                                  const RawSettings& settings) -> Status {
    if (settings.frameTag.empty()) return step(path, cells, settings);
    RawSettings named = settings;
    named.path = TaggedPath(settings.path, settings.frameTag);
    return step(TaggedPath(path, settings.frameTag), cells, named);
  };
}

PathStep NamingFrames(PathStep step) {
  return [step = std::move(step)](const std::string& path, const RawSettings& settings,
                                  std::string* warning) -> Status {
    return step(TaggedPath(path, settings.frameTag), settings, warning);
  };
}

std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& provider,
                                 const PathStep& step, BatchObserver* observer, int jobs) {
  // No more workers than rows: a single file is converted on this thread,
  // without starting any.
  jobs = static_cast<int>(std::min<std::size_t>(std::max(jobs, 1), list.RowCount()));
  if (jobs <= 1) return RunSerial(list, provider, step, observer);

  std::vector<RowOutcome> outcomes;
  // Rows finish in any order; they are reported in list order, each as soon
  // as every row before it has been.
  std::vector<std::optional<RowOutcome>> finished;
  auto deliver = [&](RowOutcome outcome) {
    const std::size_t row = outcome.row;
    if (finished.size() <= row) finished.resize(row + 1);
    finished[row] = std::move(outcome);
    while (outcomes.size() < finished.size() && finished[outcomes.size()]) {
      RowOutcome& next = *finished[outcomes.size()];
      if (observer) observer->RowFinished(next);
      outcomes.push_back(std::move(next));
      finished[outcomes.size() - 1].reset();
    }
  };
  {
    RowPool pool(jobs, step);
    // The row count is read afresh before every row.
    for (std::size_t row = 0; row < list.RowCount(); ++row) {
      RowOutcome outcome;
      outcome.row = row;
      outcome.path = list.RowPath(row);
      if (observer) observer->RowStarted(row, list.RowCount(), outcome.path);
      RawSettings settings = provider.ForRow(outcome.path);
      std::string key = OutputKey(outcome.path);
      pool.Submit(std::move(outcome), std::move(settings), std::move(key), deliver);
    }
    pool.Drain(deliver);
  }
  return outcomes;
}

}  // namespace mirelva
