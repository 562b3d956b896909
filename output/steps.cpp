#include "output/steps.h"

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

}  // namespace mirelva
