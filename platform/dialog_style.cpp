#include "platform/dialog_style.h"

#include <QProxyStyle>

namespace mirelva::platform {
namespace {

class CompactStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
        return 13;
      case PM_RadioButtonLabelSpacing:
      case PM_CheckBoxLabelSpacing:
        return 3;
      case PM_ButtonMargin:
        return 2;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  // A label a little wider than its space runs up to the control's edges,
  // centred, instead of losing its last letters.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                    bool enabled, const QString& text,
                    QPalette::ColorRole textRole) const override {
    QProxyStyle::drawItemText(painter, rect, flags | Qt::TextDontClip, palette, enabled, text,
                              textRole);
  }
};

}  // namespace

QStyle* DialogStyle() {
  static CompactStyle* const style = new CompactStyle;
  return style;
}

}  // namespace mirelva::platform
