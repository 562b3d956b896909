// Files and folders for tests: temporary folders, whole-file reads and
// writes, listings and reproducible noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace mirelva::testing {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// The names in `folder`, one level deep.
std::set<std::string> Listing(const std::filesystem::path& folder);

// `count` bytes of noise, the same for the same seed.
Bytes Noise(std::size_t count, unsigned seed);

// `count` bytes, no two nearby ones alike and no run repeating within
// megabytes, so that bytes taken from or put at the wrong offset show.
Bytes Pattern(std::size_t count);

// How often `part` occurs in `text`, overlaps counted.
std::size_t Occurrences(const std::string& text, const std::string& part);

// A fresh empty folder under the system's temporary folder, removed with the
// object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace mirelva::testing
