// Dialog units: layouts scale with the dialog's font. A horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth
// of its height.
#pragma once

#include <QFont>
#include <QRect>

namespace mirelva::platform {

struct BaseUnits {
  int x = 0;  // average width of "A".."Z", "a".."z", in pixels, rounded
  int y = 0;  // the font's height in pixels
};

BaseUnits FontBaseUnits(const QFont& font);

// round(dluX * base.x / 4) and round(dluY * base.y / 8), halves away from 0.
int DluToPixelsX(int dluX, BaseUnits base);
int DluToPixelsY(int dluY, BaseUnits base);

// Position and size are converted separately, as controls are placed.
QRect DluToPixels(int x, int y, int cx, int cy, BaseUnits base);

}  // namespace mirelva::platform
