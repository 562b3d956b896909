// The per-file steps of the batch commands that write images, shared by the
// dialog and the command line.
//
// Each step takes over the cells of one decoded file and releases them before
// it returns. The source (and the table) must outlive every run of the step.
#pragma once

#include "core/batch.h"
#include "core/gamma_table.h"
#include "core/settings.h"
#include "output/demosaic.h"
#include "output/image16.h"

namespace mirelva {

// "RAW --> BMP": the colour preview, named after the current-path field as
// it reads after the decode.
FileStep ColourPreviewStep(const SettingsSource& source);

// "Splite RAW": the four channel images, named like the preview.
FileStep ChannelSplitStep(const SettingsSource& source);

// "RAW --> RAW": the re-encoded file, named after the row's path, at the
// depth, and with the gains and curve mark, in force while the step runs.
FileStep ReencodeStep(const SettingsSource& source, const GammaTable& table);

// The colour image in `format`, coloured by `method`, named like the
// preview; BMP with `cells` is "RAW --> BMP" itself.
FileStep ColourImageStep(const SettingsSource& source, ImageFormat format, Demosaic method);

// The four channel images in `format`, named like the preview; BMP is
// "Splite RAW" itself.
FileStep ChannelImagesStep(const SettingsSource& source, ImageFormat format);

}  // namespace mirelva
