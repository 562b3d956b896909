#include "output/steps.h"

#include "output/image_outputs.h"
#include "output/preview.h"
#include "output/reencode.h"

namespace mirelva {

FileStep ColourPreviewStep(const SettingsSource& source) {
  return [&source](const std::string& /*path*/, CellImage cells, const RawSettings& /*settings*/) {
    return WriteColourPreview(CurrentPath(source), std::move(cells));
  };
}

FileStep ChannelSplitStep(const SettingsSource& source) {
  return [&source](const std::string& /*path*/, CellImage cells, const RawSettings& /*settings*/) {
    return WriteChannelSplit(CurrentPath(source), std::move(cells));
  };
}

FileStep ReencodeStep(const SettingsSource& source, const GammaTable& table) {
  return [&source, &table](const std::string& path, CellImage cells, const RawSettings& settings) {
    return WriteReencodedRaw(path, std::move(cells), settings, source, table);
  };
}

FileStep ColourImageStep(const SettingsSource& source, ImageFormat format, Demosaic method) {
  return [&source, format, method](const std::string& /*path*/, CellImage cells,
                                   const RawSettings& settings) -> Status {
    Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
    if (!order) return order.error();
    return WriteColourImage(CurrentPath(source), std::move(cells), *order.value(), settings.width,
                            format, method);
  };
}

FileStep ChannelImagesStep(const SettingsSource& source, ImageFormat format) {
  return
      [&source, format](const std::string& /*path*/, CellImage cells, const RawSettings& settings) {
        return WriteChannelImages(CurrentPath(source), std::move(cells), settings.width, format);
      };
}

}  // namespace mirelva
