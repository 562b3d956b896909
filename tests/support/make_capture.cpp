// Writes a synthetic 16-bit RGGB capture, row-aligned: smooth gradients per
// channel plus a little noise, from a fixed seed, so that demonstrations and
// speed comparisons always convert the same file.
//
//   make_capture FILE [WIDTH HEIGHT]     (2528 x 1896 by default)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_capture FILE [WIDTH HEIGHT]\n");
    return 2;
  }
  const long width = argc == 4 ? std::atol(argv[2]) : 2528;
  const long height = argc == 4 ? std::atol(argv[3]) : 1896;
  if (width <= 0 || height <= 0 || width > 65504 || height > 65535 || width % 2 != 0) {
    std::fprintf(stderr, "make_capture: need an even width up to 65504 and a height up to 65535\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937 random(20261215);
  std::vector<std::uint8_t> row(width * 2);
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const bool redRow = y % 2 == 0, redColumn = x % 2 == 0;
      long v;
      if (redRow && redColumn) {
        v = 60000 * x / width;  // red rises to the right
      } else if (!redRow && !redColumn) {
        v = 60000 * (width - x) / width;  // blue falls to the right
      } else {
        v = 60000 * y / height;  // green rises downwards
      }
      v += static_cast<long>(random() % 2048) - 1024;
      v = v < 0 ? 0 : v > 65535 ? 65535 : v;
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
      std::perror(argv[1]);
      return 1;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
