// Runs the independent readers that output tests check files with: tools
// that share no code with the writers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mirelva::testing {

struct CommandOutput {
  int status = -1;
  std::string out;  // standard output; standard error is merged in
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.out.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}

inline bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null").status == 0;
}

// A quoted shell word.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace mirelva::testing
