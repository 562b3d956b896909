// The master frames' reader (float TIFF through libtiff, or a raw capture)
// and the correction on arbitrary bytes.
//
// Input: a 6-byte header, then the bytes of the master file.
//   0     width - 1, 1..256              3     bit 0: the flat (else the dark),
//   1     height - 1, 1..256                   bits 1-2: word, packed, mipi,
//   2     depth: 8, 10, 12, 14 or 16           aligned
//         (the byte modulo 5)            4-5   Bayer order code (0: none)
//
// A master is read or refused with a reason that names its option; one that
// is read corrects every row of a capture of its size within 0..65535.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/correction.h"
#include "tests/fuzz/fuzz_support.h"

namespace mirelva {
namespace {

using fuzzing::InputReader;

constexpr unsigned kDepths[] = {8, 10, 12, 14, 16};
constexpr Packing kFuzzedPackings[] = {Packing::kWord, Packing::kPacked, Packing::kMipi,
                                       Packing::kAligned};

}  // namespace
}  // namespace mirelva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  InputReader input(data, size);
  RawSettings settings;
  settings.width = static_cast<std::uint16_t>(input.Byte() + 1);
  settings.height = static_cast<std::uint16_t>(input.Byte() + 1);
  settings.layout.depth = kDepths[input.Byte() % 5];
  const std::uint8_t flags = input.Byte();
  settings.layout.packing = kFuzzedPackings[(flags >> 1) & 3];
  const std::uint16_t order = input.Word();
  settings.cfa = order >= 1 && order <= 4 ? static_cast<CfaPattern>(order) : CfaPattern::kNone;
  if (!CheckLayout(settings.layout, settings.width)) return 0;

  static fuzzing::MemoryFile master;
  master.Fill(input.rest(), input.restSize());
  (flags & 1 ? settings.flatPath : settings.darkPath) = master.path();
  std::string option;
  Result<std::shared_ptr<const Correction>> loaded = Correction::Load(settings, &option);
  if (!loaded) {
    FUZZ_CHECK(option == (flags & 1 ? "flat" : "dark"));
    FUZZ_CHECK(loaded.error().message.rfind("--" + option + ": ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(loaded.value()->Fits(settings));
  std::vector<std::uint16_t> row(settings.width);
  for (std::size_t y = 0; y < settings.height; ++y) {
    for (std::size_t x = 0; x < row.size(); ++x)
      row[x] = static_cast<std::uint16_t>(x * 4099u + y * 65521u);
    loaded.value()->Apply(row.data(), y);
  }
  return 0;
}
