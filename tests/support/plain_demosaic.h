// Demosaics and the sharpness figure computed photosite by photosite from
// their definitions, with none of the tables, rings and exact divisions that
// the outputs make them with, for the tests to hold the outputs against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace mirelva::testing {

// A capture as the tests see it: photosite (x, y) holds `at(x, y)`; its
// filter letter is rows[y % rows.size()][x % rows[0].size()].
struct PlainCapture {
  std::vector<std::string> rows;
  std::size_t width = 0, height = 0;
  std::function<std::uint16_t(std::size_t x, std::size_t y)> at;

  char Letter(std::size_t x, std::size_t y) const {
    return rows[y % rows.size()][x % rows[0].size()];
  }
  bool Mono() const {
    for (const std::string& row : rows)
      if (row.find_first_not_of('W') != std::string::npos) return false;
    return true;
  }
  bool Records(std::size_t x, std::size_t y, char colour) const {
    return Mono() || Letter(x, y) == colour;
  }
};

// The least R at which a photosite of `colour` lies in the square of side
// 2R + 1 around every photosite of the endless tiling; -1 when none does.
inline int PlainReach(const PlainCapture& capture, char colour) {
  const std::size_t h = capture.rows.size(), w = capture.rows[0].size();
  for (int reach = 0; reach <= 4; ++reach) {
    bool everywhere = true;
    // The tile's photosites, away from the edges of an endless tiling.
    for (std::size_t y = 8; y < 8 + h; ++y)
      for (std::size_t x = 8; x < 8 + w; ++x) {
        bool found = false;
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx)
            found |= capture.Records(x + dx, y + dy, colour);
        everywhere &= found;
      }
    if (everywhere) return reach;
  }
  return -1;
}

// Red, green and blue of pixel (x, y): the photosite's own sample for its
// colour; for another the tent-weighted mean, rounded, of the photosites of
// that colour inside the image within the colour's reach, or the least
// reach beyond it that finds one inside; 0 for a colour the pattern lacks.
inline std::vector<std::uint16_t> PlainBilinear(const PlainCapture& capture) {
  std::vector<std::uint16_t> image(3 * capture.width * capture.height);
  for (int c = 0; c < 3; ++c) {
    const char colour = "RGB"[c];
    const int reach = PlainReach(capture, colour);
    for (std::size_t y = 0; y < capture.height; ++y)
      for (std::size_t x = 0; x < capture.width; ++x) {
        std::uint16_t& out = image[3 * (y * capture.width + x) + c];
        if (capture.Records(x, y, colour)) {
          out = capture.at(x, y);
          continue;
        }
        std::uint64_t sum = 0, total = 0;
        for (int r = reach; r >= 0 && r <= 8 && total == 0; ++r)
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
              const long px = static_cast<long>(x) + dx, py = static_cast<long>(y) + dy;
              if (px < 0 || py < 0 || px >= static_cast<long>(capture.width) ||
                  py >= static_cast<long>(capture.height) ||
                  !capture.Records(static_cast<std::size_t>(px), static_cast<std::size_t>(py),
                                   colour))
                continue;
              const std::uint64_t weight = (r + 1 - std::abs(dx)) * (r + 1 - std::abs(dy));
              sum +=
                  weight * capture.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py));
              total += weight;
            }
        out = total ? static_cast<std::uint16_t>((2 * sum + total) / (2 * total)) : 0;
      }
  }
  return image;
}

// The sharpness figure over the green photosites: every green photosite
// whose green cell (cellWidth x cellHeight photosites) is an inner cell of a
// selected window adds |difference| / 256 with the photosites one cell left
// and right and one cell above and below, each term dropped below
// `threshold`. Windows are whole cells, gridSize of them each way over the
// cells of `planeWidth` x height photosites.
inline std::int64_t PlainVaFigure(const PlainCapture& capture, std::size_t planeWidth,
                                  std::size_t cellWidth, std::size_t cellHeight, int gridSize,
                                  const std::function<bool(int gx, int gy)>& selected,
                                  std::uint32_t threshold) {
  const std::size_t wx = planeWidth / cellWidth / gridSize;
  const std::size_t wy = capture.height / cellHeight / gridSize;
  const auto term = [&](std::uint16_t a, std::uint16_t b) -> std::int64_t {
    const int t = std::abs(int{a} - int{b}) >> 8;
    return t < static_cast<int>(threshold) ? 0 : t;
  };
  std::int64_t figure = 0;
  for (std::size_t y = 0; y < capture.height; ++y)
    for (std::size_t x = 0; x < planeWidth; ++x) {
      if (!capture.Records(x, y, 'G')) continue;
      const std::size_t cx = x / cellWidth, cy = y / cellHeight;
      if (wx == 0 || wy == 0 || cx >= wx * gridSize || cy >= wy * gridSize) continue;
      const std::size_t ix = cx % wx, iy = cy % wy;
      if (ix == 0 || iy == 0 || ix + 1 == wx || iy + 1 == wy) continue;
      if (!selected(static_cast<int>(cx / wx), static_cast<int>(cy / wy))) continue;
      figure += term(capture.at(x - cellWidth, y), capture.at(x + cellWidth, y)) +
                term(capture.at(x, y - cellHeight), capture.at(x, y + cellHeight));
    }
  return figure;
}

}  // namespace mirelva::testing
