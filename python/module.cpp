// The compiled part of the Python module: keyword arguments are the options
// table's rows, checked as the command line checks them, and the decoded
// buffers are handed to numpy as they are, owned by the arrays that view them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/layout_guess.h"
#include "commands/guess_text.h"
#include "commands/json_output.h"
#include "commands/run.h"
#include "core/batch.h"
#include "core/correction.h"
#include "core/decode.h"
#include "core/options.h"
#include "core/pattern_plane.h"
#include "core/raw_reader.h"
#include "core/run_options.h"
#include "core/stack.h"
#include "python/binding.h"

namespace py = pybind11;
using namespace mirelva;

namespace mirelva::python {

// Sets Python's error state and throws the exception with which pybind11 carries it to the caller.
// The interpreter lock must be held, so the functions below leave their unlocked blocks first and
// report errors afterwards.
[[noreturn]] void RaiseOsError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

void Warn(const std::string& message) {
  // A nonzero result means that Python's warning filters turned the warning into an exception,
  // which is passed on. C++ functions have no Python frame of their own, so level 2 names the
  // caller of the Python function that called into this module.
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 2) != 0) throw py::error_already_set();
}

std::string PathText(py::handle path) {
  // os.fspath returns a str as it is and asks a path object for its text; for something else, such
  // as an int, it raises TypeError, which reaches the caller.
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// One value as the command line would be given it: a number in decimal, a
// sequence as its items joined by commas (gains=(256, 300, 256) is
// "256,300,256"), a path as its text.
std::string ValueText(py::handle value) {
  if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) return PathText(value);
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    std::string text;
    for (py::handle item : value) {
      if (!text.empty()) text += ',';
      // The call recurses, so nested sequences flatten: ((1, 2), 3) becomes "1,2,3".
      text += ValueText(item);
    }
    return text;
  }
  return py::str(value);
}

// `text` as the value of the option `name`, or ValueError in the command
// line's words.
OptionValue Checked(std::string_view name, const std::string& text) {
  // `name` must be in the options table, as the pointer is followed directly; callers pass the
  // fixed names "jobs" and "top".
  const OptionRow& row = *FindOption(OptionTable(), name);
  OptionValue value;
  if (std::string problem = ValueProblem(row, text, value); !problem.empty())
    throw py::value_error(LongName(row) + ": " + problem);
  return value;
}

Command CommandOf(const std::string& name) {
  const std::optional<Command> command = FindCommand(name);
  if (!command) throw py::value_error(UnknownCommand(name).message);
  return *command;
}

// The settings of `command` from keyword arguments, each keyword a row of
// the options table. None leaves an option out; a flag is True or False; a
// repeatable option takes a list, one value per item. A keyword with no row
// raises TypeError, a refused value ValueError in the command line's words.
RunOptions ParseOptions(Command command, const py::dict& settings) {
  const std::span<const OptionRow> table = OptionTable();
  // Each entry points to its row, and the sort below compares those pointers, which gives the
  // table's order because the rows lie in one array. Being stable, the sort keeps the items of a
  // repeatable option in the order given.
  std::vector<GivenOption> given;
  for (auto [key, value] : settings) {
    const std::string keyword = py::str(key);
    const OptionRow* row = FindKeyword(table, keyword, command);
    if (!row) throw py::type_error("unexpected keyword argument '" + keyword + "'");
    if (!row->keyword)
      throw py::type_error("'" + keyword + "' is not a setting; it is given another way");
    // Comes after the two checks above, so a wrong keyword raises even when its value is None.
    if (value.is_none()) continue;
    // Flags are settled before ValueText, which would turn True into the text "True". True adds
    // the option with an empty value; False adds nothing, as if the keyword were absent.
    if (py::isinstance<py::bool_>(value)) {
      if (value.cast<bool>()) given.push_back({row, {}});
    } else if (row->repeatable && !py::isinstance<py::str>(value) &&
               !py::hasattr(value, "__fspath__")) {
      // Strings and paths are kept out of this loop because a Python string iterates over its
      // characters: "a.raw" would become five values.
      for (py::handle item : value)
        given.push_back({row, ValueText(item)});
    } else {
      given.push_back({row, ValueText(value)});
    }
  }
  // Checked in the table's order, as the command line checks them.
  std::stable_sort(given.begin(), given.end(),
                   [](const GivenOption& a, const GivenOption& b) { return a.row < b.row; });
  RunOptions options;
  options.command = command;
  if (std::optional<OptionError> error = ApplyOptions(options, given))
    throw py::value_error(error->message);
  return options;
}

}  // namespace mirelva::python

namespace {

using namespace mirelva::python;

// The master frames of `settings` read once for the whole call, however
// many frames and bands it reads.
void PrepareMasters(RawSettings& settings) {
  Status prepared = Ok();
  {
    // Preparing the masters needs no Python objects, so other Python threads may run meanwhile.
    // `prepared` is declared outside because RaiseOsError needs the lock back, which happens when
    // `released` goes out of scope.
    py::gil_scoped_release released;
    prepared = PrepareCorrection(settings);
  }
  if (!prepared) RaiseOsError(prepared.error().message);
}

// The settings of one file read on its own, named as the reading functions
// name them.
RawSettings FileSettings(py::handle path, py::dict settings, RunOptions* options = nullptr) {
  const std::string file = PathText(path);
  RunOptions parsed = ParseOptions(Command::kRaw, settings);
  RawSettings raw = SettingsOf(parsed);
  raw.path = file;
  PrepareMasters(raw);
  if (options) *options = std::move(parsed);
  return raw;
}

// Gathers the layout arguments under the option keywords that ParseOptions looks up. Values are
// stored as given, None included, and checked there: dark=None, for example, leaves the dark
// option out.
py::dict LayoutArguments(py::object width, py::object height, py::object depth, py::object packing,
                         py::object msb, py::object endian, py::object header, py::object stride,
                         py::object cfa, py::object frame, py::object frameGap, py::object dark,
                         py::object flat) {
  py::dict settings;
  // In Python the argument is `frame`, but the option is `frames`, which also takes ranges;
  // frame=2 becomes its text "2".
  settings["frames"] = frame;
  settings["dark"] = dark;
  settings["flat"] = flat;
  settings["frame_gap"] = frameGap;
  settings["width"] = width;
  settings["height"] = height;
  settings["depth"] = depth;
  settings["packing"] = packing;
  settings["msb"] = msb;
  settings["endian"] = endian;
  settings["header"] = header;
  settings["stride"] = stride;
  settings["cfa"] = cfa;
  return settings;
}

// Hands a heap object to a capsule, whose destructor deletes it as the type it was made with.
// Arrays built with the capsule as their base each hold a reference, so the object lives until the
// last of them is gone. `owned` must come from new and must not be deleted elsewhere.
template <typename T>
py::capsule Owner(T* owned) {
  return py::capsule(owned, [](void* p) { delete static_cast<T*>(p); });
}

py::array ReadPlane(py::object path, py::object width, py::object height, py::object depth,
                    py::object packing, py::object msb, py::object endian, py::object header,
                    py::object stride, py::object cfa, py::object frame, py::object frameGap,
                    py::object dark, py::object flat) {
  const RawSettings settings =
      FileSettings(path, LayoutArguments(width, height, depth, packing, msb, endian, header, stride,
                                         cfa, frame, frameGap, dark, flat));
  std::string warning;
  std::optional<Result<SamplePlane>> read;
  {
    py::gil_scoped_release released;
    read.emplace(ReadSamplePlane(settings, &warning));
  }
  if (!read->ok()) RaiseOsError(read->error().message);
  if (!warning.empty()) Warn(warning);
  // Moved to the heap so that the array can outlive this function while the samples stay in their
  // buffer.
  auto* plane = new SamplePlane(std::move(read->value()));
  py::capsule owner = Owner(plane);
  // The rows are widened to whole groups of 32 samples; the array shows the
  // file's own width and steps over the rest.
  const py::ssize_t rowBytes = py::ssize_t{plane->planeWidth} * 2;
  // Giving `owner` as the base makes pybind11 view the memory rather than copy it. A width of 100
  // widened to 128 gives rowBytes 256: each row starts 256 bytes after the last, and only its
  // first 100 samples show.
  return py::array_t<std::uint16_t>({py::ssize_t{settings.height}, py::ssize_t{settings.width}},
                                    {rowBytes, py::ssize_t{2}}, plane->samples.data(), owner);
}

// The channels of a pattern that no 2x2 cell sorts, by name: one sample per
// whole tile within the file's width, the mean of the channel's photosites
// in it, each array owning its samples.
py::dict ReadPatternChannels(const RawSettings& settings, const GammaTable& table) {
  std::string warning;
  std::optional<Result<SamplePlane>> read;
  {
    py::gil_scoped_release released;
    read.emplace(ReadPatternPlane(settings, table, &warning));
  }
  if (!read->ok()) RaiseOsError(read->error().message);
  if (!warning.empty()) Warn(warning);
  const Pattern& pattern = settings.tile;
  // Counts whole tiles only: with tiles 4 wide, a width of 10 gives 2 across, and the last 2
  // columns enter no mean.
  const TileCount tiles = TilesOf(pattern, settings.width, settings.height);
  py::dict channels;
  for (const PatternChannel& channel : ChannelsOf(pattern)) {
    // One packed vector per channel, in rows of tiles: with 3 tiles across, the tile at tx 1, ty 2
    // goes to index 2 * 3 + 1 = 7.
    auto* samples = new std::vector<std::uint16_t>(tiles.across * tiles.down);
    py::capsule owner = Owner(samples);
    for (std::size_t ty = 0; ty < tiles.down; ++ty)
      for (std::size_t tx = 0; tx < tiles.across; ++tx)
        (*samples)[ty * tiles.across + tx] =
            TileMean(read->value().View(), pattern, channel.positions, tx, ty);
    channels[py::str(channel.name)] = py::array_t<std::uint16_t>(
        {static_cast<py::ssize_t>(tiles.down), static_cast<py::ssize_t>(tiles.across)},
        samples->data(), owner);
  }
  return channels;
}

py::dict ReadCells(py::object path, py::object width, py::object height, py::object depth,
                   py::object packing, py::object msb, py::object endian, py::object header,
                   py::object stride, py::object cfa, py::object gains, py::object ob,
                   py::object curve, py::object frame, py::object frameGap, py::object dark,
                   py::object flat) {
  py::dict arguments = LayoutArguments(width, height, depth, packing, msb, endian, header, stride,
                                       cfa, frame, frameGap, dark, flat);
  arguments["gains"] = gains;
  arguments["ob"] = ob;
  arguments["curve"] = curve;
  RunOptions options;
  const RawSettings settings = FileSettings(path, arguments, &options);
  // With no curve file the table stays as constructed, which serves as the identity.
  auto table = std::make_unique<GammaTable>();
  if (!options.curveFile.empty()) {
    std::string warning;
    // A curve that cannot be loaded counts as a bad option value, so it raises ValueError with the
    // option's name, not the OSError used for the raw file.
    if (Status loaded = LoadCurve(*table, options.curveFile, &warning); !loaded)
      throw py::value_error("--curve: " + loaded.error().message);
    if (!warning.empty()) Warn(warning);
  }
  // The views below need cells of R, Gr, Gb and B; a tile pattern has channels of its own and goes
  // the other way, with the same curve table.
  if (settings.cfa == CfaPattern::kTile) return ReadPatternChannels(settings, *table);
  std::string warning;
  std::optional<Result<CellImage>> decoded;
  {
    py::gil_scoped_release released;
    decoded.emplace(
        DecodeRawFile(settings, *table, &warning, DecodeBands(settings, AvailableCores())));
  }
  if (!decoded->ok()) RaiseOsError(decoded->error().message);
  if (!warning.empty()) Warn(warning);
  auto* image = new CellImage(std::move(decoded->value()));
  py::capsule owner = Owner(image);
  // Four views of the one buffer of cells, each stepping over the other
  // three colours; cells that lie in the widening of the rows are left out.
  const std::vector<py::ssize_t> shape = {py::ssize_t{image->cellHeight},
                                          py::ssize_t{settings.width / 2}};
  // The first stride leads from one row of cells to the next, over the full widened row; the
  // second leads to the same colour in the next cell. A width of 100 shows 50 cells even where the
  // row holds more.
  const std::vector<py::ssize_t> strides = {
      py::ssize_t{image->cellWidth} * py::ssize_t{sizeof(BayerCell)},
      py::ssize_t{sizeof(BayerCell)}};
  // The four views share shape, strides and owner and differ only in the member of the first cell
  // they start at. The buffer is freed once all four arrays, and slices made from them, are gone.
  BayerCell* cells = image->cells.data();
  py::dict planes;
  planes["R"] = py::array_t<std::uint16_t>(shape, strides, &cells->R, owner);
  planes["Gr"] = py::array_t<std::uint16_t>(shape, strides, &cells->Gr, owner);
  planes["Gb"] = py::array_t<std::uint16_t>(shape, strides, &cells->Gb, owner);
  planes["B"] = py::array_t<std::uint16_t>(shape, strides, &cells->B, owner);
  return planes;
}

// The settings of a stack from keyword arguments: every whole frame unless
// `frames` says otherwise.
RawSettings StackSettings(py::kwargs settings, RunOptions& options) {
  py::dict given(settings);
  // Only a missing key gets the default. An explicit frames=None is present, so it stays, and
  // ParseOptions then leaves the option out.
  if (!given.contains("frames")) given["frames"] = "all";
  options = ParseOptions(Command::kStack, given);
  RawSettings raw = SettingsOf(options);
  PrepareMasters(raw);
  return raw;
}

py::array ReadStack(py::object path, py::object width, py::object height, py::kwargs settings) {
  // Put among the keywords so that they are checked like the rest; a caller's own keywords cannot
  // hold them already, because Python binds these names to the parameters.
  settings["width"] = width;
  settings["height"] = height;
  RunOptions options;
  RawSettings raw = StackSettings(settings, options);
  raw.path = PathText(path);
  std::vector<std::string> warnings;
  // Filled in this order, each only when the one before succeeded. The checks after the block
  // follow the same order, so the first failure raises before an empty optional is read.
  std::optional<Result<std::vector<StackFrame>>> chosen;
  std::optional<Result<Buffer<std::uint16_t>>> samples;
  std::optional<Status> read;
  const std::size_t frameSize = std::size_t{raw.width} * raw.height;
  {
    py::gil_scoped_release released;
    chosen.emplace(ChooseStackFrames({raw.path}, raw, options.frames, &warnings));
    if (chosen->ok()) {
      // One allocation for every frame, each row decoded straight into its
      // place but for the widening past the file's width.
      const std::vector<StackFrame>& frames = chosen->value();
      samples.emplace(Buffer<std::uint16_t>::Allocate(frames.size() * frameSize));
      // Frames [begin, end) with a reader each, their warnings in frame order.
      const auto readFrames = [&](std::size_t begin, std::size_t end,
                                  std::vector<std::string>& notes) -> Status {
        for (std::size_t k = begin; k < end; ++k) {
          RawSettings frame = raw;
          frame.frame = frames[k].frame;
          frame.frameAlone = false;
          Result<RawRowReader> reader = RawRowReader::Open(frame);
          if (!reader) return reader.error();
          // ReadRow writes the widened row, which can be longer than the file's width and would
          // run into the next row if decoded in place. It goes through this buffer, and only
          // raw.width samples are copied.
          Result<Buffer<std::uint16_t>> row =
              Buffer<std::uint16_t>::Allocate(reader.value().planeWidth());
          if (!row) return row.error();
          // Frame k owns the samples from k * frameSize up to (k + 1) * frameSize, so the two
          // threads write to separate parts of the buffer without a lock.
          std::uint16_t* out = samples->value().data() + k * frameSize;
          for (std::uint16_t y = 0; y < raw.height; ++y, out += raw.width) {
            reader.value().ReadRow(row.value().data());
            std::copy_n(row.value().data(), raw.width, out);
          }
          std::string warning;
          // Called after the frame's last row. A failure ends this range at once; a warning is
          // noted and the next frame follows.
          if (Status finished = reader.value().Finish(&warning); !finished) return finished;
          if (!warning.empty()) notes.push_back(warning);
        }
        return Ok();
      };
      if (samples->ok()) {
        // The later half of the frames on a thread of its own: decoding and
        // the fresh pages of the array take both cores.
        const std::size_t half = frames.size() / 2;
        // The second thread keeps its own notes and status, since push_back on a vector shared by
        // both threads would be a data race.
        std::vector<std::string> laterNotes;
        std::optional<Status> later;
        std::thread other;
        // If no thread can be started, `other` stays unjoinable and the call below reads every
        // frame on this thread.
        try {
          // A single frame gives half = 0 and needs no second thread. Five give half = 2: this
          // thread reads frames 0 and 1, the other 2 to 4.
          if (half > 0)
            other =
                std::thread([&] { later.emplace(readFrames(half, frames.size(), laterNotes)); });
        } catch (const std::system_error&) {
        }
        read.emplace(readFrames(0, other.joinable() ? half : frames.size(), warnings));
        if (other.joinable()) {
          // The join must come before `later` and `laterNotes` are read; it guarantees that the
          // other thread has finished writing them.
          other.join();
          // A failure in the first half is kept, so the error raised belongs to the earlier
          // frames.
          if (read->ok()) read.emplace(std::move(*later));
          warnings.insert(warnings.end(), laterNotes.begin(), laterNotes.end());
        }
      }
    }
  }
  if (!chosen->ok()) RaiseOsError(chosen->error().message);
  if (!samples->ok()) RaiseOsError(samples->error().message);
  if (!read->ok()) RaiseOsError(read->error().message);
  for (const std::string& warning : warnings)
    Warn(warning);
  auto* buffer = new Buffer<std::uint16_t>(std::move(samples->value()));
  py::capsule owner = Owner(buffer);
  return py::array_t<std::uint16_t>({static_cast<py::ssize_t>(chosen->value().size()),
                                     py::ssize_t{raw.height}, py::ssize_t{raw.width}},
                                    buffer->data(), owner);
}

py::tuple Stack(py::object files, py::object width, py::object height, py::kwargs settings) {
  // One path given alone is a list of one file, not of its characters.
  std::vector<std::string> paths;
  if (py::isinstance<py::str>(files) || py::hasattr(files, "__fspath__"))
    paths.push_back(PathText(files));
  else
    for (py::handle file : py::iter(files))
      paths.push_back(PathText(file));
  settings["width"] = width;
  settings["height"] = height;
  RunOptions options;
  const RawSettings raw = StackSettings(settings, options);
  std::vector<std::string> warnings;
  std::optional<Result<StackImage>> stacked;
  {
    py::gil_scoped_release released;
    Result<std::vector<StackFrame>> chosen =
        ChooseStackFrames(paths, raw, options.frames, &warnings);
    // Either branch fills `stacked`, so a failed choice of frames and a failed stack are reported
    // by the one check below.
    if (!chosen)
      stacked.emplace(chosen.error());
    else
      stacked.emplace(StackFrames(chosen.value(), raw, options.stackMethod, true, &warnings));
  }
  if (!stacked->ok()) RaiseOsError(stacked->error().message);
  for (const std::string& warning : warnings)
    Warn(warning);
  auto* image = new StackImage(std::move(stacked->value()));
  py::capsule owner = Owner(image);
  const std::vector<py::ssize_t> shape = {py::ssize_t{image->height}, py::ssize_t{image->width}};
  // Both arrays view the same StackImage and hold the same owner, so keeping just one of them
  // keeps the memory of both.
  return py::make_tuple(py::array_t<float>(shape, image->value.data(), owner),
                        py::array_t<float>(shape, image->deviation.data(), owner));
}

py::list Convert(const std::vector<std::string>& paths, const std::string& command, py::object jobs,
                 bool echo, py::kwargs settings) {
  // Tested before the lookup, so these names get this message; a name that is no command at all
  // passes here and raises in CommandOf.
  if (command == "stats" || command == "guess" || command == "stack")
    throw py::value_error("convert runs bmp, split, raw, va or dng; '" + command +
                          "' is not a conversion");
  const Command chosen = CommandOf(command);
  std::optional<int> jobCount;
  // `jobs` is a parameter of its own, so it is checked against its row here, before the other
  // settings. None leaves the number that ParseOptions returns.
  if (!jobs.is_none()) jobCount = static_cast<int>(Checked("jobs", ValueText(jobs)).number);
  RunOptions options = ParseOptions(chosen, py::dict(settings));
  if (jobCount) options.jobs = *jobCount;
  options.files = paths;
  options.quiet = true;
  py::list results;
  // Returned only after the checks above, so a wrong command or setting raises even for an empty
  // list.
  if (paths.empty()) return results;

  std::optional<commands::RunReport> report;
  {
    py::gil_scoped_release released;
    report.emplace(commands::Run(options));
  }
  if (echo) {
    std::string text;
    for (const std::string& line : commands::ReportLines(*report))
      text += "mirelva-cli: " + line + "\n";
    // Written through Python's sys.stderr, so a stream that the program has put in its place
    // receives the text, in one write.
    if (!text.empty()) py::module_::import("sys").attr("stderr").attr("write")(text);
  }
  // A refused run gives no rows and raises. A file that fails is treated differently: its row is
  // returned with the error text, beside the rows of the files that succeeded.
  if (report->refused) throw py::value_error(report->refused->message);
  // A run that failed with no row failing could not create or finish the
  // sharpness report.
  if (!report->failure.empty() && report->failed == 0) RaiseOsError(report->failure);
  for (const commands::RowReport& row : report->rows) {
    py::object error = py::none(), warning = py::none();
    if (!row.error.empty()) error = py::str(row.error);
    if (!row.warning.empty()) warning = py::str(row.warning);
    results.append(py::make_tuple(row.path, row.outputs, error, warning));
  }
  return results;
}

py::list Guess(py::object path, py::object top) {
  const std::string file = PathText(path);
  // Checked limits TOP to 1..100, so the cast to an unsigned type cannot wrap.
  const auto count = static_cast<std::size_t>(Checked("top", ValueText(top)).number);
  std::optional<Result<std::vector<analysis::LayoutCandidate>>> guessed;
  {
    py::gil_scoped_release released;
    guessed.emplace(analysis::GuessFileLayouts(file, count));
  }
  if (!guessed->ok()) RaiseOsError(file + ": " + guessed->error().message);
  // The candidates as `mirelva-cli guess --json` writes them, read back from
  // the same line, so that both keep every key alike.
  const std::string line = commands::GuessJson(file, 0, guessed->value());
  return py::module_::import("json").attr("loads")(py::bytes(line))["candidates"];
}

void Check(const std::string& command, py::kwargs settings) {
  // The parsed options are thrown away; only the exceptions matter. The command is looked up
  // first, so an unknown one raises before its keywords are examined.
  ParseOptions(CommandOf(command), py::dict(settings));
}

}  // namespace

PYBIND11_MODULE(_mirelva, m) {
  m.doc() = "Decoding of headerless Bayer raw captures into numpy arrays, and batch conversion.";
  m.attr("__version__") = MIRELVA_VERSION;

  // A default RunOptions supplies many of the defaults in the signatures below, so they follow the
  // options' own starting values when those change.
  const RunOptions start;
  const std::string startPacking(NameOf(start.layout.packing));
  const std::string startCfa(FindCfaOrder(start.cfa)->name);
  const py::tuple startGains = py::make_tuple(start.gains[0], start.gains[1], start.gains[2]);

  // Names are matched to the C++ parameters by position, so both lists must keep the same order.
  // Arguments after kw_only must be named by callers, who therefore do not depend on that order.
  m.def("read_plane", &ReadPlane, py::arg("path"), py::arg("width"), py::arg("height"),
        py::kw_only(), py::arg("depth") = start.layout.depth, py::arg("packing") = startPacking,
        py::arg("msb") = false, py::arg("endian") = "little", py::arg("header") = 0,
        py::arg("stride") = 0, py::arg("cfa") = startCfa, py::arg("frame") = 0,
        py::arg("frame_gap") = 0, py::arg("dark") = py::none(), py::arg("flat") = py::none(),
        R"(The samples of a raw file as a (height, width) numpy uint16 array.

Each sample is widened to 16 bits, its top bit at bit 15 (a 12-bit 0xABC
reads 0xABC0), as every command of mirelva-cli sees it before offset, gains
and curve. The array owns the decoded buffer; nothing is copied.

path     the file (str or os.PathLike)
width    samples per row; height: rows
depth    bits per sample: 8, 10, 12, 14 or 16
packing  "aligned" (LSB-first bit stream, rows padded to 32-bit words),
         "packed" (no padding), "mipi" (CSI-2 RAW10/12/14 groups) or "word"
         (one 16-bit word per sample)
msb      word packing: the sample is the word's top bits
endian   "little" or "big": byte order of 16-bit words
header   bytes skipped at the start of the file
stride   bytes from one row's start to the next; 0: the packing's own
cfa      colour filter pattern, as --cfa takes it (checked, not used here)
frame    the frame read, from 0, of a file that holds frames one after
         another; frame_gap: bytes between one frame and the next
dark, flat  master frames, as --dark and --flat take them: the
         samples as corrected by them, to the step of the 16-bit samples

Values are checked as mirelva-cli checks its options: a bad one raises
ValueError naming the option (e.g. "--depth: '11' is not one of 8, 10, 12,
14, 16"). A file that cannot be read raises OSError; a file shorter than the
layout needs warns (UserWarning) and reads its missing samples as 0.)");

  m.def("read_cells", &ReadCells, py::arg("path"), py::arg("width"), py::arg("height"),
        py::kw_only(), py::arg("depth") = start.layout.depth, py::arg("packing") = startPacking,
        py::arg("msb") = false, py::arg("endian") = "little", py::arg("header") = 0,
        py::arg("stride") = 0, py::arg("cfa") = startCfa, py::arg("gains") = startGains,
        py::arg("ob") = start.ob, py::arg("curve") = py::none(), py::arg("frame") = 0,
        py::arg("frame_gap") = 0, py::arg("dark") = py::none(), py::arg("flat") = py::none(),
        R"(The Bayer cells of a raw file: {"R", "Gr", "Gb", "B"} -> numpy uint16 arrays.

Every array is (height // 2, width // 2): one value per 2x2 block of the
sensor, Gr the green on the red row, Gb the green on the blue row. The values
are those every mirelva-cli command works from: samples widened to 16 bits,
the offset added (held to 0..65535), scaled by the gain of their colour and
mapped through the curve. The four arrays view one decoded buffer, with no
copy. A large file is decoded in bands of rows on every core the process may
use, with the GIL released.

path, width, height, depth, packing, msb, endian, header, stride, frame,
frame_gap, dark, flat  where the samples lie and their masters, as for
         read_plane
cfa      colour filter pattern, as --cfa takes it: a Bayer order (rggb, grbg,
         gbrg, bggr), mono, quad-rggb and the other Quad Bayer orders, or
         rows of R, G, B, I, W joined by / ("BGRG/GIGI/RGBG/GIGI"). For a
         pattern other than a 2x2 Bayer order the result has one array per
         channel of the pattern ("R", "G", "B", "I", "W"; "Gr" and "Gb" for
         Quad Bayer), (height // tile height, width // tile width), each
         value the mean of the channel's photosites in that tile; mono gives
         "W", the processed image itself.
gains    (R, G, B) gains, 256 = 1.0, each 0..65535
ob       black-level offset in 16-bit units, -65535..65535
curve    a tone-curve file (str or os.PathLike), or None for the identity

Example:
    cells = mirelva.read_cells("scene.raw", 4000, 3000, depth=12, packing="mipi")
    ratio = cells["R"].mean() / cells["Gr"].mean()

A bad value raises ValueError in mirelva-cli's words; a file that cannot be
read, OSError; a short file warns (UserWarning).)");

  // The layout keywords are not listed because ReadStack takes them as py::kwargs; ParseOptions
  // leaves omitted ones at their defaults and rejects unknown ones.
  m.def("read_stack", &ReadStack, py::arg("path"), py::arg("width"), py::arg("height"),
        R"(The frames of a raw file as an (N, height, width) numpy uint16 array.

A file holds frames one after another, each the layout's rows and then
frame_gap bytes. frames chooses them as mirelva-cli's --frames does: an int
K, "A-B" or "all" (the default: every whole frame). The samples are widened
to 16 bits as read_plane gives them, all frames in one buffer that the array
owns. The other keywords are read_plane's layout (depth, packing, msb,
endian, header, stride).

A frame the file does not hold, or a file that cannot be read, raises
OSError; a bad value ValueError in mirelva-cli's words.)");

  m.def("stack", &Stack, py::arg("paths"), py::arg("width"), py::arg("height"),
        R"(The per-photosite value and temporal deviation of the frames of PATHS: (value, std).

Two (height, width) float32 arrays in DN at the input's depth, before gains,
offset and curve, as `mirelva-cli stack` writes them: value is the mean, or
with method="median" the median, or with method="clipped" the mean of the
samples within 3 deviations of the mean; std is the standard deviation over
N - 1. PATHS is a list of files, or one file alone. frames chooses the
frames of every file (default "all"); the other keywords are the layout,
as for read_stack.)");

  DefineEmva(m);

  // The Python name `stderr` belongs to the parameter `echo`. Being a named argument, it is not
  // among the settings passed to ParseOptions.
  m.def("convert", &Convert, py::arg("paths"), py::arg("command"), py::arg("jobs") = py::none(),
        py::arg("stderr") = false,
        R"(Runs mirelva-cli's batch COMMAND over PATHS: a list of (path, outputs, error, warning).

mirelva.convert wraps this in mirelva.Row tuples; see its help.)");

  m.def("guess", &Guess, py::arg("path"), py::arg("top") = 5,
        R"(The layouts that could have produced a headerless raw file, likeliest first.

A list of at most TOP dicts, as `mirelva-cli guess --json` prints them:
width, height, depth, packing, msb, endian, header, stride (None for a packed
stream), cfa, score (0..1) and options (the mirelva-cli options that convert
it). TOP is 1..100; a bad value raises ValueError. A file that cannot be read
or says nothing raises OSError.)");

  m.def("check", &Check, py::arg("command"),
        R"(Checks COMMAND and SETTINGS as mirelva.convert would, without reading any file.

Raises ValueError (or TypeError for an unknown keyword) exactly as convert
does.)");
}
