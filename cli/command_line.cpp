/*
 * Drops the program name and repacks the shared parser's result as this tool's own type.
 */
#include "cli/command_line.h"

#include <vector>

#include "args/arguments.h"

namespace mirelva::cli {

Parsed ParseCommandLine(int argc, const char* const* argv) {
  // min keeps the range valid when argc is 0.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  args::Parsed parsed = args::ParseCommandLine(args);
  Parsed result;
  // The cast needs both Kind enums to number their outcomes alike.
  result.kind = static_cast<Parsed::Kind>(parsed.kind);
  result.options = std::move(parsed.options);
  result.helpFor = parsed.helpFor;
  result.error = std::move(parsed.error.message);
  return result;
}

}  // namespace mirelva::cli
