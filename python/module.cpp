// The compiled part of the Python module: keyword arguments become the
// command line's own option texts, checked by its parser, and the decoded
// buffers are handed to numpy as they are, owned by the arrays that view them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_settings.h"
#include "cli/command_line.h"
#include "cli/guess_command.h"
#include "cli/run.h"
#include "core/batch.h"
#include "core/decode.h"
#include "core/raw_reader.h"

namespace py = pybind11;
using namespace mirelva;

namespace {

// Keywords that the module's own parameters or its way of working stand for.
constexpr const char* kTakenKeywords[] = {"command", "files", "list", "help",
                                          "version", "quiet", "jobs", "json"};

[[noreturn]] void RaiseOsError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

void Warn(const std::string& message) {
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 2) != 0) throw py::error_already_set();
}

std::string PathText(py::handle path) {
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// "out_dir" -> "--out-dir".
std::string OptionName(std::string keyword) {
  for (char& c : keyword)
    if (c == '_') c = '-';
  return "--" + keyword;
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
      text += ValueText(item);
    }
    return text;
  }
  return py::str(value);
}

// The option texts of `settings`, in the command line's spelling. None
// leaves an option out; True gives a flag, False leaves it out; windows is a
// list of (gx, gy), one --window each.
std::vector<std::string> OptionTexts(const py::dict& settings) {
  std::vector<std::string> args;
  for (auto [key, value] : settings) {
    const std::string keyword = py::str(key);
    for (const char* taken : kTakenKeywords)
      if (keyword == taken)
        throw py::type_error("'" + keyword + "' is not a setting; it is given another way");
    if (value.is_none()) continue;
    if (py::isinstance<py::bool_>(value)) {
      if (value.cast<bool>()) args.push_back(OptionName(keyword));
      continue;
    }
    if (keyword == "windows") {
      for (py::handle window : value) {
        args.push_back("--window");
        args.push_back(ValueText(window));
      }
      continue;
    }
    args.push_back(OptionName(keyword));
    args.push_back(ValueText(value));
  }
  return args;
}

// Parses `command`, `settings` and `files` as mirelva-cli would; a value it
// refuses raises ValueError in its words, a keyword it has no option for
// TypeError.
cli::Options ParseOptions(const std::string& command, const py::dict& settings,
                          const std::vector<std::string>& files,
                          const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"mirelva-cli", command};
  args.insert(args.end(), more.begin(), more.end());
  const std::vector<std::string> options = OptionTexts(settings);
  args.insert(args.end(), options.begin(), options.end());
  // Files follow "--", so that a name starting with '-' is never an option.
  args.push_back("--");
  args.insert(args.end(), files.begin(), files.end());
  std::vector<const char*> argv;
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  cli::Parsed parsed = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (parsed.kind == cli::Parsed::Kind::kUsageError) {
    for (auto [key, value] : settings) {
      const std::string option = OptionName(py::str(key));
      if (parsed.error.find("not expected") != std::string::npos &&
          parsed.error.find(option) != std::string::npos)
        throw py::type_error("unexpected keyword argument '" + std::string(py::str(key)) + "'");
    }
    throw py::value_error(parsed.error);
  }
  if (parsed.kind != cli::Parsed::Kind::kRun) throw py::value_error("not a conversion");
  return std::move(parsed.options);
}

// The settings of one file read on its own, named as the reading functions
// name them.
RawSettings FileSettings(py::handle path, py::dict settings, cli::Options* options = nullptr) {
  const std::string file = PathText(path);
  cli::Options parsed = ParseOptions("raw", settings, {file});
  RawSettings raw = cli::SettingsOf(parsed);
  raw.path = file;
  if (options) *options = std::move(parsed);
  return raw;
}

py::dict LayoutArguments(py::object width, py::object height, py::object depth, py::object packing,
                         py::object msb, py::object endian, py::object header, py::object stride,
                         py::object cfa) {
  py::dict settings;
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

template <typename T>
py::capsule Owner(T* owned) {
  return py::capsule(owned, [](void* p) { delete static_cast<T*>(p); });
}

py::array ReadPlane(py::object path, py::object width, py::object height, py::object depth,
                    py::object packing, py::object msb, py::object endian, py::object header,
                    py::object stride, py::object cfa) {
  const RawSettings settings = FileSettings(
      path, LayoutArguments(width, height, depth, packing, msb, endian, header, stride, cfa));
  std::string warning;
  std::optional<Result<SamplePlane>> read;
  {
    py::gil_scoped_release released;
    read.emplace(ReadSamplePlane(settings, &warning));
  }
  if (!read->ok()) RaiseOsError(read->error().message);
  if (!warning.empty()) Warn(warning);
  auto* plane = new SamplePlane(std::move(read->value()));
  py::capsule owner = Owner(plane);
  // The rows are widened to whole groups of 32 samples; the array shows the
  // file's own width and steps over the rest.
  const py::ssize_t rowBytes = py::ssize_t{plane->planeWidth} * 2;
  return py::array_t<std::uint16_t>({py::ssize_t{settings.height}, py::ssize_t{settings.width}},
                                    {rowBytes, py::ssize_t{2}}, plane->samples.data(), owner);
}

py::dict ReadCells(py::object path, py::object width, py::object height, py::object depth,
                   py::object packing, py::object msb, py::object endian, py::object header,
                   py::object stride, py::object cfa, py::object gains, py::object ob,
                   py::object curve) {
  py::dict arguments =
      LayoutArguments(width, height, depth, packing, msb, endian, header, stride, cfa);
  arguments["gains"] = gains;
  arguments["ob"] = ob;
  arguments["curve"] = curve;
  cli::Options options;
  const RawSettings settings = FileSettings(path, arguments, &options);
  auto table = std::make_unique<GammaTable>();
  if (!options.curveFile.empty()) {
    std::string warning;
    if (Status loaded = LoadCurve(*table, options.curveFile, &warning); !loaded)
      throw py::value_error("--curve: " + loaded.error().message);
    if (!warning.empty()) Warn(warning);
  }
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
  const std::vector<py::ssize_t> strides = {
      py::ssize_t{image->cellWidth} * py::ssize_t{sizeof(BayerCell)},
      py::ssize_t{sizeof(BayerCell)}};
  BayerCell* cells = image->cells.data();
  py::dict planes;
  planes["R"] = py::array_t<std::uint16_t>(shape, strides, &cells->R, owner);
  planes["Gr"] = py::array_t<std::uint16_t>(shape, strides, &cells->Gr, owner);
  planes["Gb"] = py::array_t<std::uint16_t>(shape, strides, &cells->Gb, owner);
  planes["B"] = py::array_t<std::uint16_t>(shape, strides, &cells->B, owner);
  return planes;
}

// What was written to a stream in memory.
class CapturedText {
 public:
  CapturedText() : file_(open_memstream(&text_, &size_)) {
    if (!file_) throw std::bad_alloc();
  }
  ~CapturedText() {
    if (file_) std::fclose(file_);
    std::free(text_);
  }
  std::FILE* file() const { return file_; }
  std::string Take() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// The first line of the command line's message, without its program name.
std::string Message(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  const std::string prefix = "mirelva-cli: ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return line;
}

py::list Convert(const std::vector<std::string>& paths, const std::string& command, py::object jobs,
                 bool echo, py::kwargs settings) {
  if (command == "stats" || command == "guess")
    throw py::value_error("convert runs bmp, split, raw, va or dng; '" + command +
                          "' is not a conversion");
  std::vector<std::string> more;
  if (!jobs.is_none()) more = {"--jobs", ValueText(jobs)};
  // The files are checked when they are read, each in its own row; the
  // options are checked with one placeholder.
  cli::Options options = ParseOptions(command, py::dict(settings), {"-"}, more);
  options.files = paths;
  options.quiet = true;
  py::list results;
  if (paths.empty()) return results;

  CapturedText err;
  std::vector<cli::RowReport> rows;
  int status;
  {
    py::gil_scoped_release released;
    status = cli::Run(options, err.file(), false, &rows);
  }
  const std::string text = err.Take();
  if (echo && !text.empty()) {
    py::module_ sys = py::module_::import("sys");
    sys.attr("stderr").attr("write")(text);
  }
  if (status == cli::kUsage) throw py::value_error(Message(text));
  bool rowFailed = false;
  for (const cli::RowReport& row : rows)
    rowFailed |= row.outcome.state == RowState::kFailed;
  // A run that failed with no row failing could not create or finish the
  // sharpness report, which its last line says.
  if (status != cli::kAllDone && !rowFailed) {
    const std::size_t last = text.rfind('\n', text.size() - 2);
    RaiseOsError(Message(last == std::string::npos ? text : text.substr(last + 1)));
  }
  for (const cli::RowReport& row : rows) {
    const RowOutcome& outcome = row.outcome;
    py::object error = py::none(), warning = py::none();
    if (outcome.state == RowState::kFailed) error = py::str(outcome.reason);
    if (outcome.state == RowState::kWarning) warning = py::str(outcome.reason);
    results.append(py::make_tuple(outcome.path, row.outputs, error, warning));
  }
  return results;
}

py::list Guess(py::object path, py::object top) {
  const std::string file = PathText(path);
  const std::string count = ValueText(top);
  std::vector<const char*> argv = {"mirelva-cli", "guess", "--json",    "--top",
                                   count.c_str(), "--",    file.c_str()};
  CapturedText out, err;
  int status;
  {
    py::gil_scoped_release released;
    status =
        cli::RunGuessCommand(static_cast<int>(argv.size()), argv.data(), out.file(), err.file());
  }
  if (status == 2) throw py::value_error(Message(err.Take()));
  if (status != 0) RaiseOsError(Message(err.Take()));
  const py::object line = py::module_::import("json").attr("loads")(out.Take());
  return line["candidates"];
}

void Check(const std::string& command, py::kwargs settings) {
  ParseOptions(command, py::dict(settings), {"-"});
}

}  // namespace

PYBIND11_MODULE(_mirelva, m) {
  m.doc() = "Decoding of headerless Bayer raw captures into numpy arrays, and batch conversion.";
  m.attr("__version__") = MIRELVA_VERSION;

  const cli::Options start;
  const std::string startPacking(NameOf(start.layout.packing));
  const std::string startCfa(FindCfaOrder(start.cfa)->name);
  const py::tuple startGains = py::make_tuple(start.gains[0], start.gains[1], start.gains[2]);

  m.def("read_plane", &ReadPlane, py::arg("path"), py::arg("width"), py::arg("height"),
        py::kw_only(), py::arg("depth") = start.layout.depth, py::arg("packing") = startPacking,
        py::arg("msb") = false, py::arg("endian") = "little", py::arg("header") = 0,
        py::arg("stride") = 0, py::arg("cfa") = startCfa,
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
cfa      Bayer order, rggb, grbg, gbrg or bggr (checked, not used here)

Values are checked as mirelva-cli checks its options: a bad one raises
ValueError naming the option (e.g. "--depth: '11' is not one of 8, 10, 12,
14, 16"). A file that cannot be read raises OSError; a file shorter than the
layout needs warns (UserWarning) and reads its missing samples as 0.)");

  m.def("read_cells", &ReadCells, py::arg("path"), py::arg("width"), py::arg("height"),
        py::kw_only(), py::arg("depth") = start.layout.depth, py::arg("packing") = startPacking,
        py::arg("msb") = false, py::arg("endian") = "little", py::arg("header") = 0,
        py::arg("stride") = 0, py::arg("cfa") = startCfa, py::arg("gains") = startGains,
        py::arg("ob") = start.ob, py::arg("curve") = py::none(),
        R"(The Bayer cells of a raw file: {"R", "Gr", "Gb", "B"} -> numpy uint16 arrays.

Every array is (height // 2, width // 2): one value per 2x2 block of the
sensor, Gr the green on the red row, Gb the green on the blue row. The values
are those every mirelva-cli command works from: samples widened to 16 bits,
the offset added (held to 0..65535), scaled by the gain of their colour and
mapped through the curve. The four arrays view one decoded buffer, with no
copy. A large file is decoded in bands of rows on every core the process may
use, with the GIL released.

path, width, height, depth, packing, msb, endian, header, stride
         where the samples lie, as for read_plane
cfa      Bayer order of the top-left 2x2 block: rggb, grbg, gbrg or bggr
gains    (R, G, B) gains, 256 = 1.0, each 0..65535
ob       black-level offset in 16-bit units, -65535..65535
curve    a tone-curve file (str or os.PathLike), or None for the identity

Example:
    cells = mirelva.read_cells("scene.raw", 4000, 3000, depth=12, packing="mipi")
    ratio = cells["R"].mean() / cells["Gr"].mean()

A bad value raises ValueError in mirelva-cli's words; a file that cannot be
read, OSError; a short file warns (UserWarning).)");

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
