// What the fuzz targets share: a file that lives in memory, so that code that
// opens files by name can be fed fuzz bytes without a disk, a little-endian
// reader over the fuzz input, and a check that stops the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A failed property is a crash as far as the fuzzer is concerned: it keeps
// the input and replays it.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) ::mirelva::fuzzing::CheckFailed(#condition, __FILE__, __LINE__); \
  } while (false)

// For the checking code of a target: the fuzzer learns nothing from its
// branches, and tracing the comparisons of a loop over every sample would
// cost more than the code under test.
#if defined(__clang__)
#define FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NOT_TRACED
#endif

namespace mirelva::fuzzing {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// An anonymous in-memory file, reachable by name through /proc/self/fd.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the whole contents.
  void Fill(const std::uint8_t* data, std::size_t size);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Takes fixed-size fields off the front of the fuzz input; a field that runs
// past the end reads as 0, so that every input, however short, means something.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return size_ > 0 ? (--size_, *data_++) : 0; }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  const std::uint8_t* rest() const { return data_; }
  std::size_t restSize() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace mirelva::fuzzing
