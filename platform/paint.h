// What a dialog's paint hook draws with.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>
#include <string_view>

class QIcon;
class QPainter;
class QWidget;

namespace mirelva::platform {

// Edges in client-area pixels. `right` and `bottom` lie just outside the
// rectangle; a rectangle may be stored with its edges in reverse order.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The pixels FillRect covers for `rect`. In a dimension whose edges are in
// the usual order they run from the first edge up to, not including, the
// second. In reverse order the one-pixel shift flips too: the pixels run from
// the smaller edge + 1 up to and including the larger one, so a grid stored
// upside down keeps one-pixel gaps between its cells.
QRect FilledPixels(const Rect& rect);

class PaintContext {
 public:
  PaintContext(QPainter& painter, QWidget& window) : painter_(painter), window_(window) {}

  void FillRect(const Rect& rect, QColor colour);
  // Paints the whole client area in the window's background colour.
  void EraseBackground();
  // Draws `icon` with its top-left corner at (x, y), at the system's icon size.
  void DrawIcon(int x, int y, const QIcon& icon);
  QRect ClientRect() const;
  QPainter& painter() { return painter_; }

 private:
  QPainter& painter_;
  QWidget& window_;
};

// The width and height in pixels at which the system shows an icon.
int SystemIconSize();

// An icon in every size whose image lies in the resource folder `folder`.
QIcon LoadIconFolder(std::string_view folder);

}  // namespace mirelva::platform
