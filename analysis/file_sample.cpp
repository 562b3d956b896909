#include "analysis/file_sample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "core/row_unpack.h"

namespace mirelva::analysis {

static_assert(kSlack >= kUnpackSlack);

Bytes::Bytes(std::size_t size) : bytes_(new std::uint8_t[size + kSlack]), size_(size) {
  std::memset(bytes_.get() + size, 0, kSlack);
}

Result<Bytes> FileReader::Read(std::uint64_t offset, std::uint64_t count) const {
  offset = std::min(offset, source_.size);
  count = std::min(count, source_.size - offset);
  Bytes bytes(count);
  if (count != 0) {
    Status status = source_.read(offset, std::span(bytes.data(), count));
    if (!status) return status.error();
  }
  return bytes;
}

std::vector<std::uint64_t> SpreadOffsets(std::uint64_t size, std::uint64_t length, unsigned count) {
  // A tenth of the file at either end may be header or trailing bytes.
  constexpr std::uint64_t kEdgeShare = 10;
  std::vector<std::uint64_t> offsets;
  if (length >= size) return {0};
  std::uint64_t begin = size / kEdgeShare;
  std::uint64_t end = size - size / kEdgeShare;
  if (end < begin + length) {
    begin = 0;
    end = size;
  }
  const std::uint64_t span = end - begin - length;
  for (unsigned i = 0; i < count; ++i)
    offsets.push_back(begin + (count == 1 ? span / 2 : span * i / (count - 1)));
  return offsets;
}

Result<std::vector<RowBlock>> ReadRowBlocks(const FileReader& reader, std::uint64_t pitchBytes) {
  // Enough places that a dark or clipped part of the picture is outvoted.
  constexpr unsigned kBlocks = 32;
  // Five rows hold two rows' ends and a pair of rows two apart in any phase.
  constexpr unsigned kRowsPerBlock = 5;
  std::vector<RowBlock> blocks;
  for (std::uint64_t offset :
       SpreadOffsets(reader.size(), pitchBytes * kRowsPerBlock + kSlack, kBlocks)) {
    Result<Bytes> bytes = reader.Read(offset, pitchBytes * kRowsPerBlock);
    if (!bytes) return bytes.error();
    blocks.push_back({offset, std::move(bytes).value()});
  }
  return blocks;
}

bool Trace() {
  static const bool trace = std::getenv("MIRELVA_GUESS_TRACE") != nullptr;
  return trace;
}

}  // namespace mirelva::analysis
