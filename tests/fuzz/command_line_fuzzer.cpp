// The option parser on arbitrary argument lists.
//
// Input: the arguments after the program name, separated by NUL bytes. The
// parser must come back with a value whatever it is given, never exit or
// throw; a usage error says what is wrong on one line, with no control
// character and nothing but UTF-8; a command line it accepts holds only
// values the batch can run with, and the batch reads them back from its
// settings source unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/display_name.h"
#include "core/run_options.h"
#include "core/settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace mirelva::cli {
namespace {

constexpr std::size_t kMaxArguments = 64;

void CheckRunnable(const Options& o) {
  FUZZ_CHECK(!o.files.empty() || !o.listFile.empty() || !o.darkImages.empty() ||
             !o.brightImages.empty());
  for (double t : o.exposuresNs)
    FUZZ_CHECK(std::isfinite(t) && t >= 0);
  for (double n : o.photons)
    FUZZ_CHECK(std::isfinite(n) && n >= 0);
  FUZZ_CHECK(o.width <= 65504 && o.height <= 65535);
  for (unsigned gain : o.gains)
    FUZZ_CHECK(gain <= 65535);
  FUZZ_CHECK(o.ob >= -65535 && o.ob <= 65535);
  FUZZ_CHECK(CheckLayout(o.layout, o.width).ok());
  FUZZ_CHECK(FindCfaOrder(o.cfa) != nullptr);
  FUZZ_CHECK(o.outDepth == 8 || o.outDepth == 12 || o.outDepth == 16);
  FUZZ_CHECK(o.gridSize == 8 || o.gridSize == 16);
  for (auto [gx, gy] : o.windows)
    FUZZ_CHECK(gx >= 0 && gx < o.gridSize && gy >= 0 && gy < o.gridSize);

  const RawSettings s = SettingsOf(o);
  FUZZ_CHECK(s.width == o.width && s.height == o.height);
  FUZZ_CHECK(s.layout == o.layout && s.cfa == o.cfa);
  FUZZ_CHECK(DecodedGain(s.gainR) == o.gains[0] && DecodedGain(s.gainG) == o.gains[1] &&
             DecodedGain(s.gainB) == o.gains[2]);
  FUZZ_CHECK(s.obOffset == o.ob);
  FUZZ_CHECK(s.outputDepth == o.outDepth);
}

}  // namespace
}  // namespace mirelva::cli

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva::cli;
  std::vector<std::string> args = {"mirelva-cli"};
  if (size > 0) args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      args.back() += static_cast<char>(data[i]);
    } else if (args.size() < kMaxArguments) {
      args.emplace_back();
    }
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  const Parsed parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data());
  switch (parsed.kind) {
    case Parsed::Kind::kUsageError:
      FUZZ_CHECK(!parsed.error.empty());
      FUZZ_CHECK(parsed.error.find('\n') == std::string::npos);
      // Nothing is left that a terminal could take as a command: shown
      // again, the message does not change.
      FUZZ_CHECK(mirelva::DisplayName(parsed.error) == parsed.error);
      break;
    case Parsed::Kind::kRun:
      CheckRunnable(parsed.options);
      break;
    case Parsed::Kind::kHelp:
    case Parsed::Kind::kVersion:
      break;
  }
  return 0;
}
