/*
 * Fills rectangles, erases the background and draws icons through a painter for one window.
 * FillRect takes its pixels from FilledPixels, which works out each dimension by itself. A
 * rectangle may therefore be reversed in just one of them.
 */
#include "platform/paint.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QWidget>
#include <utility>

#include "platform/text.h"

namespace mirelva::platform {
namespace {

// [first, last) of one dimension of FillRect's coverage.
std::pair<int, int> Span(std::int32_t from, std::int32_t to) {
  // Edges 10 and 14 cover pixels 10 to 13; reversed, 14 and 10 give [11, 15), pixels 11 to 14.
  // Equal edges cover nothing.
  if (from <= to) return {from, to};
  return {to + 1, from + 1};
}

}  // namespace

QRect FilledPixels(const Rect& rect) {
  const auto [x0, x1] = Span(rect.left, rect.right);
  const auto [y0, y1] = Span(rect.top, rect.bottom);
  return {x0, y0, x1 - x0, y1 - y0};
}

void PaintContext::FillRect(const Rect& rect, QColor colour) {
  const QRect pixels = FilledPixels(rect);
  if (!pixels.isEmpty()) painter_.fillRect(pixels, colour);
}

void PaintContext::EraseBackground() {
  painter_.fillRect(window_.rect(), window_.palette().color(window_.backgroundRole()));
}

void PaintContext::DrawIcon(int x, int y, const QIcon& icon) {
  const int size = SystemIconSize();
  icon.paint(&painter_, QRect(x, y, size, size));
}

QRect PaintContext::ClientRect() const {
  return window_.rect();
}

int SystemIconSize() {
  return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
}

QIcon LoadIconFolder(std::string_view folder) {
  QIcon icon;
  const QDir dir(ToQt(folder));
  // A folder without files gives an icon without images.
  for (const QString& name : dir.entryList(QDir::Files))
    icon.addFile(dir.filePath(name));
  return icon;
}

}  // namespace mirelva::platform
