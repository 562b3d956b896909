// The readers of emva's --exposure and --photons values on arbitrary text.
//
// Input: the text. An amount or a time that reads is finite and not
// negative; a time is the amount times its unit's ns, so the text with "ms"
// after it reads as a million times the number alone, unless that passes
// the largest double; a text that does not read says why.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/amount_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<double> amount = ParseAmount(text);
  const Result<double> time = ParseTimeNs(text);
  if (!amount) FUZZ_CHECK(!amount.error().message.empty());
  if (!time) FUZZ_CHECK(!time.error().message.empty());
  if (time) FUZZ_CHECK(std::isfinite(time.value()) && time.value() >= 0);
  if (!amount) return 0;
  FUZZ_CHECK(std::isfinite(amount.value()) && amount.value() >= 0);
  // A number alone is ns.
  FUZZ_CHECK(time && time.value() == amount.value());
  const Result<double> milliseconds = ParseTimeNs(std::string(text) + "ms");
  if (std::isfinite(amount.value() * 1e6))
    FUZZ_CHECK(milliseconds && milliseconds.value() == amount.value() * 1e6);
  else
    FUZZ_CHECK(!milliseconds);
  return 0;
}
