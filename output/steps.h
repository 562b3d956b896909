// The per-file steps of the batch commands that write images, shared by the
// dialog and the command line.
//
// Each step takes the cell rows of one file as they are decoded and writes
// its outputs row by row. The table must outlive every run of the step.
#pragma once

#include "core/batch.h"
#include "core/gamma_table.h"
#include "core/settings.h"
#include "output/demosaic.h"
#include "output/image16.h"

namespace mirelva {

// "RAW --> BMP": the colour preview, named after the path of the settings
// the file was decoded with.
FileStep ColourPreviewStep();

// "Splite RAW": the four channel images, named like the preview.
FileStep ChannelSplitStep();

// "RAW --> RAW": the re-encoded file, named after the row's path, with the
// depth and gains of its settings and the curve mark of `table`.
FileStep ReencodeStep(const GammaTable& table);

// The colour image in `format`, coloured by `method`, named like the
// preview; BMP with `cells` is "RAW --> BMP" itself.
FileStep ColourImageStep(ImageFormat format, Demosaic method);

// The four channel images in `format`, named like the preview; BMP is
// "Splite RAW" itself.
FileStep ChannelImagesStep(ImageFormat format);

}  // namespace mirelva
