#include "output/steps.h"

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

}  // namespace mirelva
