// The colour filter pattern parser on arbitrary text.
//
// Input: the text given to --cfa. A pattern it reads is a tile of 1x1 to
// 8x8 letters R, G, B, I, W, whose channels hold every position exactly
// once, and whose typed form and name read back as the same tile. Text it
// refuses gets a message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pattern.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Pattern> read = ParsePattern(text);
  if (!read) {
    FUZZ_CHECK(!read.error().message.empty());
    return 0;
  }
  const Pattern& pattern = read.value();
  FUZZ_CHECK(pattern.width >= 1 && pattern.width <= kMaxTileSide);
  FUZZ_CHECK(pattern.height >= 1 && pattern.height <= kMaxTileSide);
  for (std::size_t p = 0; p < pattern.letters.size(); ++p)
    FUZZ_CHECK(p < pattern.size()
                   ? kPatternLetters.find(pattern.letters[p]) != std::string_view::npos
                   : pattern.letters[p] == 0);

  std::array<int, kMaxTileSide * kMaxTileSide> seen{};
  for (const PatternChannel& channel : ChannelsOf(pattern))
    for (std::uint8_t p : channel.positions) {
      FUZZ_CHECK(p < pattern.size() && pattern.letters[p] == channel.letter);
      ++seen[p];
    }
  for (std::size_t p = 0; p < pattern.size(); ++p)
    FUZZ_CHECK(seen[p] == 1);

  Result<Pattern> typed = ParsePattern(TypedForm(pattern));
  FUZZ_CHECK(typed.ok() && typed.value() == pattern);
  Result<Pattern> named = ParsePattern(PatternName(pattern));
  FUZZ_CHECK(named.ok() && named.value() == pattern);
  return 0;
}
