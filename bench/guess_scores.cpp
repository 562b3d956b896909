// Every candidate the layout detective gives for each file named, one line
// each, with its score in full (hexadecimal floating point): the JSON the
// command line prints rounds scores to three places, too coarse to show
// that a change to the detective left them as they were.
//
//   guess_scores FILE...
#include <cstdio>

#include "analysis/layout_guess.h"

int main(int argc, char** argv) {
  using namespace mirelva;
  for (int i = 1; i < argc; ++i) {
    std::printf("== %s\n", argv[i]);
    const auto guessed = analysis::GuessFileLayouts(argv[i], 5);
    if (!guessed) {
      std::printf("error: %s\n", guessed.error().message.c_str());
      continue;
    }
    for (const analysis::LayoutCandidate& c : guessed.value()) {
      const RawLayout& l = c.layout;
      std::printf("%u %u depth %u packing %d msb %d endian %d header %llu stride %llu cfa %d %a\n",
                  c.width, c.height, l.depth, static_cast<int>(l.packing), l.msb ? 1 : 0,
                  static_cast<int>(l.endian), static_cast<unsigned long long>(l.header),
                  static_cast<unsigned long long>(l.stride), static_cast<int>(c.cfa), c.score);
    }
  }
  return 0;
}
