/*
 * Measures a font and scales template coordinates by it, with one shared rounding rule.
 */
#include "platform/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace mirelva::platform {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c) {
  // The product is widened first so that it cannot overflow int. With a base of 7, 10 horizontal
  // units give (70 + 2) / 4 = 18, and -10 give -18.
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

BaseUnits FontBaseUnits(const QFont& font) {
  static const QString kAlphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QFontMetrics metrics(font);
  // 52 is the number of letters measured.
  return {MulDivRound(metrics.horizontalAdvance(kAlphabet), 1, 52), metrics.height()};
}

int DluToPixelsX(int dluX, BaseUnits base) {
  return MulDivRound(dluX, base.x, 4);
}
int DluToPixelsY(int dluY, BaseUnits base) {
  return MulDivRound(dluY, base.y, 8);
}

QRect DluToPixels(int x, int y, int cx, int cy, BaseUnits base) {
  return {DluToPixelsX(x, base), DluToPixelsY(y, base), DluToPixelsX(cx, base),
          DluToPixelsY(cy, base)};
}

}  // namespace mirelva::platform
