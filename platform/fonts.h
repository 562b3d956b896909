// Dialog fonts are asked for by name. Where a named face is not installed the
// nearest installed face of the same kind stands in.
#pragma once

#include <QFont>
#include <string_view>

namespace mirelva::platform {

// Registers the stand-ins once per process; later calls do nothing.
void InstallFontSubstitutes();

// The font of a dialog template, with the stand-ins in place.
QFont DialogFont(std::string_view name, int pointSize);

}  // namespace mirelva::platform
