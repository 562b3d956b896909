// One option of the table as a help text lists it, for every program's help.
#pragma once

#include <string>

#include "core/options.h"

namespace mirelva {

// "  --width N            samples per row, 2..65504 (2528)\n": the names and
// the value, the help with the range and the default, broken into lines of
// at most 90 columns that go on under the help's first.
std::string OptionHelpLine(const OptionRow& row);

}  // namespace mirelva
