// A row the options table does not have, added by tests to show that every
// front end takes a new row without code of its own.
#pragma once

#include <string>
#include <vector>

#include "core/options.h"

namespace mirelva::testing {

// The table with one more row, --frame-gap N, after the others.
inline std::vector<OptionRow> TableWithFrameGap() {
  std::vector<OptionRow> rows(OptionTable().begin(), OptionTable().end());
  rows.push_back(
      {.name = "frame-gap",
       .valueName = "N",
       .min = 0,
       .max = 4096,
       .start = "0",
       .help = "bytes between one frame and the next",
       .commands = kDecoding,
       .set = [](RunOptions& o, const OptionValue& v) { o.top = static_cast<unsigned>(v.number); },
       .get = [](const RunOptions& o) { return std::to_string(o.top); },
       .label = "Frame gap"});
  return rows;
}

}  // namespace mirelva::testing
