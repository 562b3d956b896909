#include "output/steps.h"

#include "output/image_outputs.h"
#include "output/preview.h"
#include "output/reencode.h"

namespace mirelva {

FileStep ColourPreviewStep() {
  return [](const std::string& /*path*/, CellImage cells, const RawSettings& settings) {
    return WriteColourPreview(settings.path, std::move(cells));
  };
}

FileStep ChannelSplitStep() {
  return [](const std::string& /*path*/, CellImage cells, const RawSettings& settings) {
    return WriteChannelSplit(settings.path, std::move(cells));
  };
}

FileStep ReencodeStep(const GammaTable& table) {
  return [&table](const std::string& path, CellImage cells, const RawSettings& settings) {
    return WriteReencodedRaw(path, std::move(cells), settings, table);
  };
}

FileStep ColourImageStep(ImageFormat format, Demosaic method) {
  return [format, method](const std::string& /*path*/, CellImage cells,
                          const RawSettings& settings) -> Status {
    Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
    if (!order) return order.error();
    return WriteColourImage(settings.path, std::move(cells), *order.value(), settings.width,
                            format, method);
  };
}

FileStep ChannelImagesStep(ImageFormat format) {
  return [format](const std::string& /*path*/, CellImage cells, const RawSettings& settings) {
    return WriteChannelImages(settings.path, std::move(cells), settings.width, format);
  };
}

}  // namespace mirelva
