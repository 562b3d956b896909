// A row added by tests to show that every front end takes a new row without
// code of its own: the table's own --frame-gap row is taken out and put back
// as one whose value the tests can see arrive.
#pragma once

#include <string>
#include <vector>

#include "core/options.h"

namespace mirelva::testing {

// The table with its --frame-gap N row moved after the others, setting
// `top` instead of the gap.
inline std::vector<OptionRow> TableWithFrameGap() {
  std::vector<OptionRow> rows;
  for (const OptionRow& row : OptionTable())
    if (row.name != "frame-gap") rows.push_back(row);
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
