// A sink that keeps what it is given, so that tests compare output bytes in
// memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/output_file.h"

namespace mirelva::testing {

class MemorySink final : public ByteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::copy(data, data + size, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace mirelva::testing
