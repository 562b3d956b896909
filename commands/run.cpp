#include "commands/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/batch.h"
#include "core/correction.h"
#include "core/pattern_plane.h"
#include "core/plane_rows.h"
#include "output/dng_writer.h"
#include "output/output_file.h"
#include "output/pattern_demosaic.h"
#include "output/pattern_outputs.h"
#include "output/steps.h"
#include "va/va_report.h"

namespace mirelva::commands {
namespace {

class PathList : public FileList {
 public:
  explicit PathList(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::size_t RowCount() const override { return paths_.size(); }
  std::string RowPath(std::size_t row) const override { return paths_[row]; }

 private:
  std::vector<std::string> paths_;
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

// Where each input's outputs go in `dir`: named from the input's file name.
// Within one run no output overwrites another input's: of the inputs that
// land on one name, the first in list order keeps it and every later one
// fails, naming it. The claims are settled from the list before any row
// runs, so rows converted at once decide nothing between them.
class Folder {
 public:
  Folder(std::filesystem::path dir, const FileList& list) : dir_(std::move(dir)) {
    for (std::size_t row = 0; row < list.RowCount(); ++row) {
      const std::string path = list.RowPath(row);
      firstInput_.emplace(TargetOf(path), path);
    }
  }

  // The path the outputs of `path` are named from, or why it has none.
  Result<std::string> Target(const std::string& path) const {
    std::string target = TargetOf(path);
    if (const std::string& first = firstInput_.at(target); first != path)
      return Error{"its outputs in " + dir_.string() + " would replace those of " + first};
    return target;
  }

 private:
  std::string TargetOf(const std::string& path) const {
    return (dir_ / std::filesystem::path(path).filename()).string();
  }

  std::filesystem::path dir_;
  std::map<std::string, std::string> firstInput_;  // target -> the input that keeps it
};

// A step on decoded cells names its outputs from the settings' path.
FileStep IntoFolder(FileStep step, std::shared_ptr<const Folder> folder) {
  return [step = std::move(step), folder](const std::string& path, CellRows& cells,
                                          const RawSettings& settings) -> Status {
    Result<std::string> target = folder->Target(path);
    if (!target) return target.error();
    RawSettings named = settings;
    named.path = target.value();
    return step(target.value(), cells, named);
  };
}

// A step that reads the file itself keeps the settings' path to read from
// and names its outputs from the path it is given.
PathStep IntoFolder(PathStep step, std::shared_ptr<const Folder> folder) {
  return [step = std::move(step), folder](const std::string& path, const RawSettings& settings,
                                          std::string* warning) -> Status {
    Result<std::string> target = folder->Target(path);
    if (!target) return target.error();
    return step(target.value(), settings, warning);
  };
}

// The first cells of every row of another's rows: each row starts where it
// did, only fewer of its cells are shown.
class NarrowedCellRows final : public CellRows {
 public:
  NarrowedCellRows(CellRows& rows, std::uint16_t width) : rows_(rows), width_(width) {}
  std::uint16_t width() const override { return width_; }
  std::uint16_t height() const override { return rows_.height(); }
  std::size_t bandRows() const override { return rows_.bandRows(); }
  const BayerCell* Row(std::size_t cy) override { return rows_.Row(cy); }
  Status Finish() override { return rows_.Finish(); }

 private:
  CellRows& rows_;
  std::uint16_t width_;
};

// Decoding widens rows to whole groups of 32 samples; the outputs that show
// the widening (BMP and raw) stop at the input's last cell instead when the
// rows are cut back to the input's width here.
FileStep KeepingWidth(FileStep step) {
  return [step = std::move(step)](const std::string& path, CellRows& cells,
                                  const RawSettings& settings) {
    const auto kept =
        static_cast<std::uint16_t>(std::min<unsigned>((settings.width + 1) / 2, cells.width()));
    NarrowedCellRows narrowed(cells, kept);
    return step(path, narrowed, settings);
  };
}

VaWindows WindowsOf(const RunOptions& options) {
  VaWindows windows;
  windows.gridSize = options.gridSize;
  windows.threshold = options.threshold;
  windows.autoThreshold = options.autoThreshold;
  for (int gx = 0; gx < options.gridSize; ++gx)
    for (int gy = 0; gy < options.gridSize; ++gy)
      windows.selected[gx][gy] = options.allWindows;
  for (auto [gx, gy] : options.windows)
    windows.selected[gx][gy] = 1;
  return windows;
}

// The capture's samples as recorded, with the developer's levels and
// white balance as tags.
PathStep DngStep(const RunOptions& options) {
  DngOptions dng;
  dng.black = options.black;
  dng.white = options.white;
  for (int c = 0; c < 3; ++c)
    dng.gains[c] = options.gains[c] / 256.0;
  dng.software = "Mirelva " MIRELVA_VERSION;
  return [dng](const std::string& path, const RawSettings& settings, std::string* warning) {
    return WriteDngFile(settings, dng, warning, path);
  };
}

// Every pattern other than a 2x2 Bayer order is read whole into one plane of
// photosites, as no 2x2 cell sorts them; the outputs are made from it.
PathStep PatternStep(const RunOptions& options, const GammaTable& table) {
  return [&table, command = options.command, format = options.format, keepWidth = options.keepWidth,
          demosaic = options.demosaic](const std::string& path, const RawSettings& settings,
                                       std::string* warning) -> Status {
    const Pattern& pattern = settings.tile;
    // Demosaicing reads a few rows around the one it makes: the file is
    // decoded as the rows are asked for, not held whole.
    if (command == Command::kBmp && demosaic != Demosaic::kCells) {
      Result<DecodedPlaneRows> rows = DecodedPlaneRows::Open(
          settings, table,
          demosaic == Demosaic::kBinned ? 0 : PatternColourRows::KeptRows(pattern));
      if (!rows) return rows.error();
      DecodedPlaneRows& plane = rows.value();
      const auto kept = static_cast<std::uint16_t>(
          keepWidth ? std::min<unsigned>(
                          (settings.width + pattern.width - 1u) / pattern.width * pattern.width,
                          plane.width())
                    : plane.width());
      Status written = WritePatternColourImage(
          path, plane, pattern, static_cast<std::uint16_t>(settings.width), kept, format, demosaic);
      if (warning) *warning = plane.warning();
      return written;
    }
    Result<SamplePlane> plane = ReadPatternPlane(settings, table, warning);
    if (!plane) return plane.error();
    // --keep-width keeps whole tiles as far as the input's own width reaches.
    const auto kept = static_cast<std::uint16_t>(
        keepWidth ? std::min<unsigned>(
                        (settings.width + pattern.width - 1u) / pattern.width * pattern.width,
                        plane.value().planeWidth)
                  : plane.value().planeWidth);
    switch (command) {
      case Command::kBmp:
        return WritePatternPreview(path, plane.value(), pattern,
                                   format == ImageFormat::kBmp ? kept : settings.width, format);
      case Command::kSplit:
        return WritePatternChannels(path, plane.value(), pattern,
                                    format == ImageFormat::kBmp ? kept : settings.width, format);
      case Command::kRaw:
        return WritePatternRaw(path, plane.value(), settings, table, kept);
      default:
        return Error{"the " + std::string(NameOf(command)) +
                     " command takes 2x2 Bayer patterns only"};
    }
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
    const std::lock_guard lock(mutex_);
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

// Counts the rows and hands each to the front end's observer.
class Counting : public BatchObserver {
 public:
  explicit Counting(RunObserver* observer) : observer_(observer) {}
  void RowStarted(std::size_t row, std::size_t rowCount, const std::string& path) override {
    if (observer_) observer_->RowStarted(row, rowCount, path);
  }
  void RowFinished(const RowOutcome& outcome) override {
    if (observer_) observer_->RowFinished(outcome);
  }

 private:
  RunObserver* observer_;
};

}  // namespace

std::optional<OptionError> ReadInputs(const RunOptions& options, RunInputs& inputs) {
  inputs.paths = options.files;
  if (!options.listFile.empty()) {
    Result<std::vector<std::string>> listed = ReadList(options.listFile);
    if (!listed) return OptionError{"list", options.listFile, listed.error().message};
    inputs.paths.insert(inputs.paths.end(), listed.value().begin(), listed.value().end());
  }
  // With no file to read, the curve is not needed either.
  if (inputs.paths.empty()) return std::nullopt;
  if (!options.curveFile.empty()) {
    std::string warning;
    if (Status loaded = LoadCurve(inputs.table, options.curveFile, &warning); !loaded)
      return OptionError{"curve", options.curveFile, "--curve: " + loaded.error().message};
    if (!warning.empty()) inputs.notes.push_back(warning);
  }
  // Read once, for every file and frame of the run.
  inputs.settings = SettingsOf(options);
  std::string option;
  if (Status prepared = PrepareCorrection(inputs.settings, &option); !prepared)
    return OptionError{option, option == "dark" ? options.darkFile : options.flatFile,
                       prepared.error().message};
  return std::nullopt;
}

RunReport Run(const RunOptions& options, RunObserver* observer) {
  RunReport report;
  RunInputs inputs;
  if (std::optional<OptionError> refused = ReadInputs(options, inputs)) {
    report.refused = std::move(refused);
    return report;
  }
  // An empty list is not a mistake in the command: a script's list of new
  // captures is often empty. Nothing is written, not even a report.
  if (inputs.paths.empty()) return report;
  for (const std::string& note : inputs.notes) {
    report.notes.push_back(note);
    if (observer) observer->Noted(note);
  }

  std::filesystem::path outDir;
  if (!options.outDir.empty()) {
    outDir = options.outDir;
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (!std::filesystem::is_directory(outDir)) {
      report.refused = OptionError{
          "out-dir", options.outDir,
          "--out-dir: cannot create " + options.outDir + ": " +
              (error ? error : std::make_error_code(std::errc::not_a_directory)).message()};
      return report;
    }
  }

  FixedSettings settings(inputs.settings);
  PathList list(std::move(inputs.paths));
  // The report is created before anything is decoded: when it cannot be,
  // no file is read.
  std::optional<VaReport> vaReport;
  if (options.command == Command::kVa) {
    const std::string reportFile =
        outDir.empty() ? options.reportFile : (outDir / options.reportFile).string();
    Result<VaReport> created = VaReport::Create(reportFile);
    if (!created) {
      report.failure = created.error().message;
      return report;
    }
    vaReport.emplace(std::move(created.value()));
  }

  const GammaTable& table = inputs.table;
  FileStep step;
  switch (options.command) {
    case Command::kBmp:
      step = ColourImageStep(options.format, options.demosaic);
      break;
    case Command::kSplit:
      step = ChannelImagesStep(options.format);
      break;
    case Command::kRaw:
      step = ReencodeStep(table);
      break;
    case Command::kVa:
      step = vaReport->Step(WindowsOf(options));
      break;
    case Command::kDng:
    case Command::kStats:
    case Command::kGuess:
    case Command::kStack:
    case Command::kEmva:
      break;
  }
  // The frame's tag goes on the names last, whatever folder they are in.
  step = NamingFrames(std::move(step));
  if (options.keepWidth) step = KeepingWidth(std::move(step));
  PathStep pathStep;
  if (options.command == Command::kDng)
    pathStep = NamingFrames(DngStep(options));
  else if (options.cfa == CfaPattern::kTile && options.command == Command::kVa)
    pathStep = NamingFrames(vaReport->PatternStep(WindowsOf(options), table));
  else if (options.cfa == CfaPattern::kTile)
    pathStep = NamingFrames(PatternStep(options, table));
  if (!outDir.empty() && options.command != Command::kVa) {
    const auto folder = std::make_shared<const Folder>(outDir, list);
    if (pathStep)
      pathStep = IntoFolder(std::move(pathStep), folder);
    else
      step = IntoFolder(std::move(step), folder);
  }

  // The report's lines are appended by its step in row order, so it runs
  // one file at a time; every other command writes files of each row's own.
  const int jobs = options.command == Command::kVa ? 1
                   : options.jobs > 0              ? options.jobs
                                                   : AvailableCores();
  PathStep rowStep =
      pathStep ? std::move(pathStep)
               : DecodingStep(table, std::move(step), ThreadsPerRow(list.RowCount(), jobs));
  // Each row's outputs are those of all its frames, in frame order.
  OutputLog log;
  rowStep = log.Recording(EachFrame(std::move(rowStep), options.frames));
  Counting counting(observer);
  const std::vector<RowOutcome> outcomes = RunBatch(list, settings, rowStep, &counting, jobs);
  for (const RowOutcome& outcome : outcomes) {
    RowReport& row = report.rows.emplace_back();
    row.path = outcome.path;
    row.outputs = log.Take(outcome);
    switch (outcome.state) {
      case RowState::kDone:
        ++report.done;
        break;
      case RowState::kWarning:
        row.warning = outcome.reason;
        ++report.warned;
        break;
      case RowState::kFailed:
        row.error = outcome.reason;
        ++report.failed;
        break;
    }
  }
  if (vaReport)
    if (Status closed = vaReport->Close(); !closed) report.failure = closed.error().message;
  return report;
}

std::vector<std::string> ReportLines(const RunReport& report) {
  std::vector<std::string> lines;
  for (const std::string& note : report.notes)
    lines.push_back("warning: " + note);
  for (const RowReport& row : report.rows) {
    if (!row.error.empty()) lines.push_back(row.path + ": " + row.error);
    if (!row.warning.empty()) lines.push_back("warning: " + row.path + ": " + row.warning);
  }
  if (report.refused)
    lines.push_back(report.refused->message);
  else if (report.rows.empty() && report.failure.empty())
    lines.push_back("no files to convert");
  if (!report.failure.empty()) lines.push_back(report.failure);
  return lines;
}

}  // namespace mirelva::commands
