// The report of a sensor characterisation as a module of its own, which
// mirelva-cli loads only when a report is asked for. The report's charts take
// PLplot, and PLplot's library with the dozen it loads would otherwise be
// mapped and relocated at the start of every run of every command.
#pragma once

#include <cstddef>

#include "analysis/emva_results.h"

namespace mirelva {

// The module's file: beside mirelva-cli in a build, in the program's own
// library folder once installed.
inline constexpr char kEmvaReportModule[] = "mirelva-emva-report.so";

// The one symbol the module exports.
inline constexpr char kEmvaReportEntry[] = "mirelva_write_emva_report";

// Writes the report of `results` to `path` as WriteEmvaReport does. On
// failure returns false with the one-line reason in `error`, cut to fit
// `errorSize` bytes with its terminating zero. The module and the program
// each carry a C++ runtime of their own, so nothing crosses between them that
// one side allocates and the other frees, and no exception leaves the module.
using WriteEmvaReportEntry = bool(const emva::Results& results, const char* path, char* error,
                                  std::size_t errorSize);

}  // namespace mirelva
