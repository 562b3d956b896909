// The curve loader on arbitrary file contents.
//
// Input: the bytes of the curve file. Whatever the file holds, the table it
// loads passes through its 256 points (a point the file does not supply is
// 0), runs in straight lines between them, and stays flat above the last
// point.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/gamma_table.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  static fuzzing::MemoryFile file;
  static GammaTable table;

  file.Fill(data, size);
  // The previous input's curve is still loaded: loading must replace all of it.
  FUZZ_CHECK(LoadCurve(table, file.path()).ok());
  FUZZ_CHECK(table.curveLoaded == 1);

  const auto point = [&](unsigned k) -> std::int32_t {
    return k < std::min<std::size_t>(size, 256) ? data[k] : 0;
  };
  for (unsigned k = 0; k < 256; ++k) {
    const std::int32_t lo = point(k);
    const std::int32_t hi = k < 255 ? point(k + 1) : lo;
    FUZZ_CHECK(table.entries[256 * k] == 256 * lo);
    // Point k + 1 lies 256 inputs further on, 256 * (hi - lo) higher: every
    // input step on the way rises by hi - lo exactly.
    for (unsigned f = 1; f < 256; ++f)
      FUZZ_CHECK(table.entries[256 * k + f] - table.entries[256 * k + f - 1] == hi - lo);
  }
  return 0;
}
