// The viewer opened from another window, on one file.
#pragma once

#include <string>

#include "core/gamma_table.h"
#include "core/settings.h"

namespace mirelva::viewer {

// A new viewer window on `path`, decoded with `settings` and `curve`; it
// lives until it is closed.
void OpenViewer(const std::string& path, const RawSettings& settings, const GammaTable& curve);

}  // namespace mirelva::viewer
