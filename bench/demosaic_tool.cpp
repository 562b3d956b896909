// Demosaics one 16-bit row-aligned capture into raw 16-bit RGB pixels, for
// the quality comparison in bench/demosaic_psnr.py.
//
//   demosaic_tool IN.raw WIDTH HEIGHT rggb|grbg|gbrg|bggr cells|bilinear|mhc OUT.rgb
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/cells.h"
#include "core/decode.h"
#include "output/demosaic.h"

// Exits with 2 for a wrong argument count or an unknown name, 1 when decoding or output fails, and
// 0 on success. Both names are looked up before the capture is read or the output created.
int main(int argc, char** argv) {
  using namespace mirelva;
  if (argc != 7) {
    std::fprintf(stderr, "usage: demosaic_tool IN.raw WIDTH HEIGHT ORDER METHOD OUT.rgb\n");
    return 2;
  }
  const CfaOrder* order = nullptr;
  for (const CfaOrder& o : kCfaOrders)
    if (o.name == argv[4]) order = &o;
  const DemosaicName* method = nullptr;
  for (const DemosaicName& m : kDemosaics)
    if (m.name == argv[5]) method = &m;
  if (!order || !method) {
    std::fprintf(stderr, "demosaic_tool: unknown order or method\n");
    return 2;
  }
  RawSettings settings;
  settings.width = static_cast<std::uint16_t>(std::atoi(argv[2]));
  settings.height = static_cast<std::uint16_t>(std::atoi(argv[3]));
  settings.layout.depth = 16;
  settings.cfa = order->code;
  // 256 is a gain of one in each channel.
  settings.gainR = settings.gainG = settings.gainB = 256;
  settings.path = argv[1];
  const GammaTable table;
  Result<CellImage> cells = DecodeRawFile(settings, table);
  if (!cells) {
    std::fprintf(stderr, "demosaic_tool: %s\n", cells.error().message.c_str());
    return 1;
  }
  // The rows are made from a view of the decoded cells, so `cells` has to stay alive until the
  // last row is written.
  ColourRows rows(cells.value().View(), *order, settings.width, method->code);
  std::FILE* out = std::fopen(argv[6], "wb");
  if (!out) return 1;
  // Each pixel is three 16-bit samples in the machine's byte order, with no header: a 4000-wide
  // row is 24000 bytes.
  for (std::size_t y = 0; y < rows.height(); ++y)
    std::fwrite(rows.Row(y), sizeof(std::uint16_t), 3 * rows.width(), out);
  // Closing flushes what is still buffered, so a failure there also counts as a failed run.
  return std::fclose(out) == 0 ? 0 : 1;
}
