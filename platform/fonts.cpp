#include "platform/fonts.h"

#include <QStringList>

#include "platform/text.h"

namespace mirelva::platform {

void InstallFontSubstitutes() {
  static const bool installed = [] {
    // A Ming-style face for the traditional Chinese captions, a wide humanist
    // sans-serif for the Latin ones.
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("AR PL UMing HK")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"),
                                                           QStringLiteral("Bitstream Vera Sans")});
    return true;
  }();
  (void)installed;
}

QFont DialogFont(std::string_view name, int pointSize) {
  InstallFontSubstitutes();
  QFont font(ToQt(name));
  font.setPointSize(pointSize);
  return font;
}

}  // namespace mirelva::platform
