// mirelva.emva: a sensor's characterisation, its figures and notes as the
// command's JSON has them and its curves as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "commands/emva_run.h"
#include "python/binding.h"

namespace py = pybind11;

namespace mirelva::python {
namespace {

// Copies into a fresh array whose memory numpy owns, so it stays valid after the results it came
// from are gone. An empty vector gives an array of length 0.
py::array_t<double> ArrayOf(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Pairs two vectors under the key names the caller picks, so the plain curves use "x" and "y"
// while a spectrogram or histogram keeps names of its own.
py::dict SeriesDict(const std::vector<double>& x, std::string_view xName,
                    const std::vector<double>& y, std::string_view yName) {
  py::dict d;
  d[py::str(std::string(xName))] = ArrayOf(x);
  d[py::str(std::string(yName))] = ArrayOf(y);
  return d;
}

py::dict FitDict(const emva::Fit& fit) {
  py::dict d;
  d["slope"] = fit.slope;
  d["offset"] = fit.offset;
  d["from"] = fit.from;
  d["to"] = fit.to;
  return d;
}

// Turns one channel's curves into nested dicts through SeriesDict, FitDict and the two lambdas
// below. Every array is a copy, so the curves need not outlive the call.
py::dict CurvesDict(const emva::ChannelCurves& c) {
  py::dict d;
  d["against_photons"] = c.againstPhotons;
  d["sensitivity"] = SeriesDict(c.sensitivity.x, "x", c.sensitivity.y, "y");
  d["sensitivity_fit"] = FitDict(c.sensitivityFit);
  d["photon_transfer"] = SeriesDict(c.photonTransfer.x, "x", c.photonTransfer.y, "y");
  d["photon_transfer_fit"] = FitDict(c.photonTransferFit);
  // Both branches are cast to py::object because the conditional operator needs one common type;
  // curves without a saturation point give None.
  d["saturation"] = c.saturation ? py::object(py::float_(*c.saturation)) : py::object(py::none());
  d["snr"] = SeriesDict(c.snr.x, "x", c.snr.y, "y");
  d["snr_model"] = SeriesDict(c.snrModel.x, "x", c.snrModel.y, "y");
  d["snr_ideal"] = SeriesDict(c.snrIdeal.x, "x", c.snrIdeal.y, "y");
  d["linearity_deviation"] = SeriesDict(c.linearityDeviation.x, "x", c.linearityDeviation.y, "y");
  d["dark_mean"] = SeriesDict(c.darkMean.x, "x", c.darkMean.y, "y");
  d["dark_mean_fit"] = FitDict(c.darkMeanFit);
  d["dark_variance"] = SeriesDict(c.darkVariance.x, "x", c.darkVariance.y, "y");
  d["dark_variance_fit"] = FitDict(c.darkVarianceFit);
  const auto spectrogram = [](const emva::Spectrogram& s) {
    return SeriesDict(s.frequency, "frequency", s.deviation, "deviation");
  };
  d["dark_horizontal"] = spectrogram(c.darkHorizontal);
  d["dark_vertical"] = spectrogram(c.darkVertical);
  d["bright_horizontal"] = spectrogram(c.brightHorizontal);
  d["bright_vertical"] = spectrogram(c.brightVertical);
  const auto histogram = [](const emva::Histogram& h) {
    py::dict hd = SeriesDict(h.centre, "centre", h.count, "count");
    hd["model"] = ArrayOf(h.model);
    return hd;
  };
  d["dsnu_histogram"] = histogram(c.dsnu);
  d["prnu_histogram"] = histogram(c.prnu);
  return d;
}

// The characterisation as the command's JSON has it, with the curves as
// numpy arrays beside the figures.
py::dict Emva(py::object descriptor, py::kwargs settings) {
  RunOptions options = ParseOptions(Command::kEmva, py::dict(settings));
  // Set after parsing, which builds a new RunOptions, so the descriptor becomes the only entry in
  // `files`.
  if (!descriptor.is_none()) options.files = {PathText(descriptor)};
  commands::EmvaOutcome outcome;
  {
    // Nothing in this block may touch a Python object while the lock is released. `outcome` lives
    // outside it, so the results are turned into Python objects once the lock is held again.
    py::gil_scoped_release released;
    outcome = commands::CharacteriseAsAsked(options);
  }
  // Issued before the failure check, so a run without results still shows its warnings. Where
  // Python's filters turn warnings into errors, the first such warning raises here and ends the
  // call.
  for (const std::string& warning : outcome.warnings)
    Warn(warning);
  if (!outcome.results) {
    // `usage` separates options that do not go together, a ValueError, from data that could not be
    // characterised, an OSError.
    if (outcome.usage) throw py::value_error(outcome.error);
    RaiseOsError(outcome.error);
  }
  const emva::Results& r = *outcome.results;
  py::dict channels;
  for (const emva::ChannelResult& c : r.channels) {
    py::dict figures, notes;
    for (const emva::FigureRow& row : emva::kFigureRows) {
      const std::string key(row.key);
      // Every channel must hold a figure for each row of kFigureRows: at() throws on a missing
      // key, which pybind11 passes on as an IndexError.
      const emva::Figure& f = c.figures.at(key);
      figures[py::str(key)] = f.value ? py::object(py::float_(*f.value)) : py::object(py::none());
      // Only figures without a value get a note, so a key in `notes` always has None under the
      // same key in `figures`.
      if (!f.value) notes[py::str(key)] = f.note;
    }
    py::list defects;
    for (const emva::Defect& d : c.defects) {
      py::dict defect;
      defect["x"] = d.x;
      defect["y"] = d.y;
      defect["kind"] = std::string(emva::KindName(d.kind));
      defect["value"] = d.value;
      defects.append(defect);
    }
    py::dict channel;
    channel["figures"] = figures;
    channel["notes"] = notes;
    channel["defects"] = defects;
    channel["curves"] = CurvesDict(c.curves);
    channels[py::str(c.name)] = channel;
  }
  py::dict out;
  out["bits"] = r.bits;
  out["width"] = r.width;
  out["height"] = r.height;
  out["pattern"] = r.pattern;
  out["channels"] = channels;
  out["method"] = r.method;
  return out;
}

}  // namespace

void DefineEmva(py::module_& m) {
  m.def("emva", &Emva, py::arg("descriptor") = py::none(),
        R"(The sensor characterisation of a dataset, as `mirelva-cli emva`.

The dataset is the one DESCRIPTOR lists, or, without one, the images of
dark=[FILE, ...] and bright=[FILE, ...] with exposure=[TIME, ...], one per
file or per image (frame), the dark ones first: a number of ns or a text
with its unit ("10ms"). photons=[N, ...] gives the photons per photosite of
each bright file or image when the irradiance was measured; without them,
QE, responsivity and u_p_* are None with the reason in "notes".

A dict: "channels" maps each channel of the pattern ("R", "Gr", "Gb", "B",
or "mono") to {"figures": {KEY: float or None}, "notes": {KEY: why it is
None}, "defects": [{"x", "y", "kind", "value"}], "curves": {NAME: numpy
arrays}}, and "method" says how the figures were found. The other keywords
are the layout of raw images (width, height and depth come from a
descriptor), cfa, and frames.

Options that do not go together raise ValueError; data that cannot be
characterised, OSError.)");
}

}  // namespace mirelva::python
