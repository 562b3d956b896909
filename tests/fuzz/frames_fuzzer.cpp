// The --frames parser on arbitrary text, and the choice of frames it makes.
//
// Input: a byte of frame count (0..255), then the text. A text that parses
// prints back as text that parses to the same choice; a choice that fits the
// count names frames the file holds, at least one, in order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/frames.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  fuzzing::InputReader input(data, size);
  const std::uint64_t count = input.Byte();
  const std::string_view text(reinterpret_cast<const char*>(input.rest()), input.restSize());

  Result<FrameChoice> chosen = ParseFrames(text);
  if (!chosen) {
    FUZZ_CHECK(!chosen.error().message.empty());
    return 0;
  }
  const FrameChoice& s = chosen.value();
  FUZZ_CHECK(s.all || s.first <= s.last);
  FUZZ_CHECK(s.last <= kMaxFrameNumber);
  Result<FrameChoice> again = ParseFrames(FramesText(s));
  FUZZ_CHECK(again.ok() && again.value() == s);

  Result<FrameRange> range = ChooseFrames(s, count);
  if (!range) {
    FUZZ_CHECK(!s.all && s.last >= count);
    return 0;
  }
  FUZZ_CHECK(range.value().first < range.value().end);
  // Frame 0 is read from any file; every other frame must be whole.
  FUZZ_CHECK(range.value().end <= (count > 0 ? count : 1));
  if (s.all) FUZZ_CHECK(range.value().first == 0);
  return 0;
}
