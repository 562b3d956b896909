// Runs the built command-line tool in a child process, as a user's shell
// would, and collects what it printed.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelva::testing {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct CliRunOptions {
  CliRunOptions() = default;
  explicit CliRunOptions(std::filesystem::path cwd, std::string input = {})
      : cwd(std::move(cwd)), input(std::move(input)) {}

  std::filesystem::path cwd;
  std::string input;                        // fed to standard input
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE, to make writes fail
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS, to make allocations fail
  bool closedOutput = false;                // standard output is a pipe that nobody reads

  // A signal sent to the tool this long after it starts.
  struct Signal {
    int number;
    std::chrono::microseconds after;
  };
  std::optional<Signal> signal;
};

CliRun RunCli(const std::vector<std::string>& args, const CliRunOptions& options = {});

}  // namespace mirelva::testing
