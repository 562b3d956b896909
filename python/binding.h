// What the parts of the Python module share: the settings from keyword
// arguments, the errors raised, and each part's functions defined on the
// module.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "core/run_options.h"

namespace mirelva::python {

[[noreturn]] void RaiseOsError(const std::string& message);

// A UserWarning.
void Warn(const std::string& message);

std::string PathText(pybind11::handle path);

// The settings of `command` from keyword arguments, each keyword a row of
// the options table; a refused value raises ValueError in the command
// line's words.
RunOptions ParseOptions(Command command, const pybind11::dict& settings);

// mirelva.emva.
void DefineEmva(pybind11::module_& m);

}  // namespace mirelva::python
