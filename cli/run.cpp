#include "cli/run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "cli/cli_settings.h"
#include "cli/stats_command.h"
#include "core/batch.h"
#include "core/display_name.h"
#include "output/dng_writer.h"
#include "output/output_file.h"
#include "output/steps.h"
#include "va/va_report.h"

namespace mirelva::cli {
namespace {

// One updating line on a terminal: "[3/20] scene.raw  1.2 s". Failures and
// warnings are printed on lines of their own whether or not it shows. Names
// go through DisplayName, so a row stays one line and nothing in a name
// reaches the terminal as a command.
class Reporter : public BatchObserver {
 public:
  Reporter(std::FILE* err, bool progress) : err_(err), progress_(progress) {}

  // Rows are reported as they finish, in list order, so the count is of
  // finished files whatever number of files are converted at once.
  void RowStarted(std::size_t /*row*/, std::size_t rowCount, const std::string& /*path*/) override {
    rowCount_ = rowCount;
  }

  void RowFinished(const RowOutcome& outcome) override {
    ++finished_;
    ShowProgress(outcome.path);
    if (outcome.state == RowState::kDone) return;
    ClearLine();
    std::fprintf(err_, "mirelva-cli: %s%s\n",
                 outcome.state == RowState::kWarning ? "warning: " : "",
                 DisplayName(Describe(outcome)).c_str());
  }

  void ClearLine() {
    if (!shown_) return;
    std::fputs("\r\033[K", err_);
    shown_ = false;
  }

 private:
  void ShowProgress(const std::string& path) {
    if (!progress_) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start_)
                             .count();
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::fprintf(err_, "\r\033[K[%zu/%zu] %s  %lld.%lld s", finished_, rowCount_,
                 DisplayName(name).c_str(), static_cast<long long>(elapsed / 1000),
                 static_cast<long long>(elapsed % 1000 / 100));
    std::fflush(err_);
    shown_ = true;
  }

  std::FILE* err_;
  bool progress_;
  bool shown_ = false;
  std::size_t finished_ = 0;
  std::size_t rowCount_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Result<std::vector<std::string>> ReadList(const std::string& listFile) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (listFile != "-") {
    file.open(listFile);
    if (!file) return Error{"--list: cannot read " + listFile + ": " + std::strerror(errno)};
    in = &file;
  }
  std::vector<std::string> paths;
  for (std::string line; std::getline(*in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
  }
  if (in->bad()) return Error{"--list: cannot read " + listFile};
  return paths;
}

// Writes what `step` writes into `dir` instead of beside the input, named
// from the input's file name. Within one run no output overwrites another
// input's: of the inputs that land on one name, the first in list order
// keeps it and every later one fails, naming it. The claims are settled
// from the list before any row runs, so rows converted at once decide
// nothing between them.
FileStep IntoFolder(FileStep step, const std::filesystem::path& dir, const FileList& list) {
  std::map<std::string, std::string> firstInput;  // target -> the input that keeps it
  const auto targetOf = [dir](const std::string& path) {
    return (dir / std::filesystem::path(path).filename()).string();
  };
  for (std::size_t row = 0; row < list.RowCount(); ++row) {
    const std::string path = list.RowPath(row);
    firstInput.emplace(targetOf(path), path);
  }
  return [step = std::move(step), dir, targetOf, firstInput = std::move(firstInput)](
             const std::string& path, CellRows& cells, const RawSettings& settings) -> Status {
    const std::string target = targetOf(path);
    if (const std::string& first = firstInput.at(target); first != path)
      return Error{"its outputs in " + dir.string() + " would replace those of " + first};
    RawSettings named = settings;
    named.path = target;
    return step(target, cells, named);
  };
}

VaWindows WindowsOf(const Options& options) {
  VaWindows windows;
  windows.gridSize = options.gridSize;
  windows.threshold = options.threshold;
  for (int gx = 0; gx < options.gridSize; ++gx)
    for (int gy = 0; gy < options.gridSize; ++gy)
      windows.selected[gx][gy] = options.allWindows;
  for (auto [gx, gy] : options.windows)
    windows.selected[gx][gy] = 1;
  return windows;
}

// The capture's samples as recorded, with the developer's levels and
// white balance as tags.
PathStep DngStep(const Options& options) {
  DngOptions dng;
  dng.black = options.black;
  dng.white = options.white;
  for (int c = 0; c < 3; ++c)
    dng.gains[c] = options.gains[c] / 256.0;
  dng.software = "Mirelva " MIRELVA_VERSION;
  return [dng](const std::string& /*path*/, const RawSettings& settings, std::string* warning) {
    return WriteDngFile(settings, dng, warning);
  };
}

// The files each row's step put in place. Rows that share a path run one
// after the other in list order, so each path's lists queue up in that order.
class OutputLog {
 public:
  template <typename Step>
  Step Recording(Step step) {
    return [this, step = std::move(step)](const std::string& path, auto&&... rest) {
      const OutputsWritten written;
      Status done = step(path, std::forward<decltype(rest)>(rest)...);
      const std::lock_guard lock(mutex_);
      byPath_[path].push_back(written.names());
      return done;
    };
  }

  // The files of the next row of `path` whose step ran; none when no such
  // row is left. A row that failed before its step (its file could not be
  // read) left no list, so if the same path, listed again, became readable
  // in between, the earlier row is given the later one's files.
  std::vector<std::string> Take(const RowOutcome& outcome) {
    std::deque<std::vector<std::string>>& queued = byPath_[outcome.path];
    if (queued.empty()) return {};
    std::vector<std::string> names = std::move(queued.front());
    queued.pop_front();
    return names;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<std::vector<std::string>>> byPath_;
};

}  // namespace

int Run(const Options& options, std::FILE* err, bool progress, std::vector<RowReport>* rows) {
  std::vector<std::string> paths = options.files;
  if (!options.listFile.empty()) {
    Result<std::vector<std::string>> listed = ReadList(options.listFile);
    if (!listed) {
      std::fprintf(err, "mirelva-cli: %s\n", DisplayName(listed.error().message).c_str());
      return kUsage;
    }
    paths.insert(paths.end(), listed.value().begin(), listed.value().end());
  }
  // An empty list is not a mistake in the command: a script's list of new
  // captures is often empty. Nothing is written, not even a report.
  if (paths.empty()) {
    std::fprintf(err, "mirelva-cli: no files to convert\n");
    return kAllDone;
  }

  GammaTable table;
  if (!options.curveFile.empty()) {
    std::string warning;
    if (Status loaded = LoadCurve(table, options.curveFile, &warning); !loaded) {
      std::fprintf(err, "mirelva-cli: --curve: %s\n", DisplayName(loaded.error().message).c_str());
      return kUsage;
    }
    if (!warning.empty())
      std::fprintf(err, "mirelva-cli: warning: %s\n", DisplayName(warning).c_str());
  }

  std::filesystem::path outDir;
  if (!options.outDir.empty()) {
    outDir = options.outDir;
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (!std::filesystem::is_directory(outDir)) {
      std::fprintf(
          err, "mirelva-cli: --out-dir: cannot create %s: %s\n",
          DisplayName(options.outDir).c_str(),
          (error ? error : std::make_error_code(std::errc::not_a_directory)).message().c_str());
      return kUsage;
    }
  }

  if (options.command == Command::kStats)
    return RunStats(paths, SettingsOf(options), table, options, stdout, err);
  FixedSettings settings(SettingsOf(options));
  PathList list(std::move(paths));
  // The report is created before anything is decoded: when it cannot be,
  // no file is read.
  std::optional<VaReport> report;
  if (options.command == Command::kVa) {
    const std::string reportFile =
        outDir.empty() ? options.reportFile : (outDir / options.reportFile).string();
    Result<VaReport> created = VaReport::Create(reportFile);
    if (!created) {
      std::fprintf(err, "mirelva-cli: %s\n", DisplayName(created.error().message).c_str());
      return kSomeFailed;
    }
    report.emplace(std::move(created.value()));
  }

  FileStep step;
  switch (options.command) {
    case Command::kBmp:
      step = ColourImageStep(options.format, options.demosaic);
      break;
    case Command::kSplit:
      step = ChannelImagesStep(options.format);
      break;
    case Command::kDng:
      break;
    case Command::kRaw:
      step = ReencodeStep(table);
      break;
    case Command::kVa:
      step = report->Step(WindowsOf(options));
      break;
    case Command::kStats:  // measured above, without a batch
      return kUsage;
  }
  if (!outDir.empty() && options.command != Command::kVa)
    step = IntoFolder(std::move(step), outDir, list);

  Reporter reporter(err, progress);
  // The report's lines are appended by its step in row order, so it runs
  // one file at a time; every other command writes files of each row's own.
  const int jobs = options.command == Command::kVa ? 1
                   : options.jobs > 0              ? options.jobs
                                                   : AvailableCores();
  OutputLog log;
  PathStep dngStep = options.command == Command::kDng ? DngStep(options) : PathStep();
  if (rows) {
    step = log.Recording(std::move(step));
    dngStep = log.Recording(std::move(dngStep));
  }
  const std::vector<RowOutcome> outcomes =
      options.command == Command::kDng ? RunBatch(list, settings, dngStep, &reporter, jobs)
                                       : RunBatch(list, settings, table, step, &reporter, jobs);
  reporter.ClearLine();
  if (rows) {
    for (const RowOutcome& outcome : outcomes)
      rows->push_back({outcome, log.Take(outcome)});
  }
  bool failed = false;
  for (const RowOutcome& outcome : outcomes)
    failed |= outcome.state == RowState::kFailed;
  if (report) {
    if (Status closed = report->Close(); !closed) {
      std::fprintf(err, "mirelva-cli: %s\n", DisplayName(closed.error().message).c_str());
      failed = true;
    }
  }
  return failed ? kSomeFailed : kAllDone;
}

}  // namespace mirelva::cli
