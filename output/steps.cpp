/*
 * Binds the choices made for a whole batch into callables that are later run once per file with
 * that file's rows and settings, and passes the writer's status back unchanged.
 */
#include "output/steps.h"

#include "core/pattern.h"
#include "output/image_outputs.h"
#include "output/preview.h"
#include "output/reencode.h"

namespace mirelva {

FileStep ColourPreviewStep() {
  return [](const std::string& /*path*/, CellRows& cells, const RawSettings& settings) {
    return WriteColourPreviewRows(settings.path, cells);
  };
}

FileStep ChannelSplitStep() {
  return [](const std::string& /*path*/, CellRows& cells, const RawSettings& settings) {
    return WriteChannelSplitRows(settings.path, cells);
  };
}

FileStep ReencodeStep(const GammaTable& table) {
  // The table is captured by reference, so its curve mark is read at each run, not when the step
  // is made.
  return [&table](const std::string& path, CellRows& cells, const RawSettings& settings) {
    return WriteReencodedRaw(path, cells, settings, table);
  };
}

FileStep ColourImageStep(ImageFormat format, Demosaic method) {
  return [format, method](const std::string& /*path*/, CellRows& cells,
                          const RawSettings& settings) -> Status {
    // The Bayer order comes with each file's settings, so it can only be checked here; both checks
    // precede the writer, so a refused file starts no output.
    Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
    if (!order) return order.error();
    if (Status takes = DemosaicTakes(PatternOf(*order.value()), method); !takes)
      return takes.error();
    return WriteColourImage(settings.path, cells, *order.value(), settings.width, format, method);
  };
}

FileStep ChannelImagesStep(ImageFormat format) {
  return [format](const std::string& /*path*/, CellRows& cells, const RawSettings& settings) {
    return WriteChannelImages(settings.path, cells, settings.width, format);
  };
}

}  // namespace mirelva
