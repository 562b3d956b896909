// Runs the independent readers that output tests check files with: tools
// that share no code with the writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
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

// A 16-bit binary PGM as `dcraw -c` writes it: "P5 W H MAX\n", then big-endian
// samples.
inline std::vector<std::uint16_t> ParsePgm16(const std::string& bytes, unsigned& width,
                                             unsigned& height) {
  std::istringstream header(bytes);
  std::string magic;
  unsigned maximum = 0;
  header >> magic >> width >> height >> maximum;
  if (magic != "P5" || maximum < 256) return {};
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  std::vector<std::uint16_t> samples;
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) << 8 |
                                                 static_cast<std::uint8_t>(bytes[i + 1])));
  return samples;
}

struct ReadImage {
  unsigned width = 0, height = 0, channels = 0;
  std::vector<std::uint16_t> samples;
};

// The images at `paths` as the command `reader` (read_image.py run by an
// interpreter) prints them; `status` is its exit status.
inline std::vector<ReadImage> ReadImages(const std::string& reader,
                                         const std::vector<std::string>& paths, int* status) {
  std::string command = reader;
  for (const std::string& path : paths)
    command += " " + Quoted(path);
  const CommandOutput output = RunCommand(command);
  *status = output.status;
  std::istringstream in(output.out);
  std::vector<ReadImage> images(paths.size());
  for (ReadImage& read : images) {
    in >> read.width >> read.height >> read.channels;
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream values(line);
    for (unsigned v; values >> v;)
      read.samples.push_back(static_cast<std::uint16_t>(v));
  }
  return images;
}

}  // namespace mirelva::testing
