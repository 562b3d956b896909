#include "core/byte_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::TempDir;
using testing::WriteFile;

// Each request is checked against the file: forward within the window, across
// its end (the shared bytes kept), backwards, spanning the file's end and
// wholly past it (zeros).
TEST(ByteSource, EveryRunHoldsTheFileAtItsOffsetAndZerosPastItsEnd) {
  constexpr std::size_t kLength = (5 << 20) + 123;  // longer than two windows
  const Bytes file = Pattern(kLength);
  TempDir dir;
  WriteFile(dir / "in.raw", file);
  Result<ByteSource> source = ByteSource::Open((dir / "in.raw").string(), kLength, 1 << 16);
  ASSERT_TRUE(source.ok()) << source.error().message;

  struct Request {
    std::uint64_t offset;
    std::size_t count;
  };
  const Request requests[] = {
      {0, 1000},
      {999, 5000},
      {(2 << 20) - 100, 60000},
      {(2 << 20) + 3, 60000},
      {17, 300},
      {(4 << 20) + 5, 1 << 16},
      {kLength - 50, 200},
      {kLength + 4096, 64},
      {kLength - 1, 8},
      {12345, 1},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.count));
    const std::uint8_t* bytes = source.value().Bytes(r.offset, r.count);
    Bytes expected(r.count, 0);
    for (std::size_t i = 0; i < r.count; ++i)
      if (r.offset + i < kLength) expected[i] = file[r.offset + i];
    ASSERT_EQ(Bytes(bytes, bytes + r.count), expected);
  }
  EXPECT_EQ(source.value().Length(), kLength);
  EXPECT_EQ(source.value().readError(), 0);
}

// A device has no length until reading finds its end.
TEST(ByteSource, TheEndOfAFileWithoutALengthIsWhereReadingFoundIt) {
  Result<ByteSource> source = ByteSource::Open("/dev/null", 100, 64);
  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(source.value().Length(), std::nullopt);
  const std::uint8_t* bytes = source.value().Bytes(0, 16);
  EXPECT_EQ(Bytes(bytes, bytes + 16), Bytes(16, 0));
  EXPECT_EQ(source.value().Length(), 0u);
}

}  // namespace
}  // namespace mirelva
