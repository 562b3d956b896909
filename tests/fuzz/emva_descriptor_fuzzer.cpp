// The characterisation descriptor parser on arbitrary text.
//
// Input: the descriptor's text. A descriptor that parses has a size, at
// least one series, two or more images in each, and photons exactly for the
// bright ones; one that does not says why in a line of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/emva_descriptor.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva::emva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mirelva::Result<Descriptor> d = ParseDescriptor(text, "set");
  if (!d) {
    FUZZ_CHECK(!d.error().message.empty());
    FUZZ_CHECK(d.error().message.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(d.value().bits >= kMinBits && d.value().bits <= kMaxBits);
  FUZZ_CHECK(d.value().width > 0 && d.value().height > 0);
  FUZZ_CHECK(!d.value().series.empty());
  for (const ImageSeries& s : d.value().series) {
    FUZZ_CHECK(s.images.size() >= 2);
    FUZZ_CHECK(s.photons.has_value() == s.bright);
    FUZZ_CHECK(s.exposureNs >= 0);
    for (const std::string& path : s.images)
      FUZZ_CHECK(!path.empty() && path.find('\\') == std::string::npos);
  }
  return 0;
}
