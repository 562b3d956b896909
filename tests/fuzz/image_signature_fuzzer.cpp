// The image signature tests on arbitrary files.
//
// Input: 4 bytes, the little-endian count of zero bytes the file holds past
// the rest of the input; then the file's bytes.
//
// Every read the tests make must lie in the file or past its end as the
// reading contract allows, and a file found to be an image stays one, of
// the same kind, when more bytes follow: each test asks only that what the
// header points at lies within the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/image_signature.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  fuzzing::InputReader in(data, size);
  const std::uint32_t low = in.Word();
  const std::uint32_t beyond = low | std::uint32_t{in.Word()} << 16;
  const std::uint8_t* bytes = in.rest();
  const std::size_t held = in.restSize();
  const std::uint64_t fileSize = held + std::uint64_t{beyond};

  // A fresh buffer of exactly `count` bytes per read, so that a test that
  // reads past what it asked for shows under the address sanitizer.
  std::vector<std::uint8_t> run;
  const ReadBytes read = [&](std::uint64_t offset, std::size_t count) -> const std::uint8_t* {
    FUZZ_CHECK(count <= kLongestSignatureRead);
    run = std::vector<std::uint8_t>(count, 0);
    if (offset < held)
      std::copy_n(bytes + offset, std::min<std::uint64_t>(count, held - offset), run.begin());
    return run.data();
  };

  const std::optional<ImageKind> kind = FindImageSignature(read, fileSize);
  if (kind) {
    FUZZ_CHECK(!ImageKindName(*kind).empty());
    FUZZ_CHECK(FindImageSignature(read, fileSize + 1) == kind);
    FUZZ_CHECK(FindImageSignature(read, std::uint64_t{1} << 40) == kind);
  }
  return 0;
}
