/*
 * Turns input into a new view geometry and paints the frame that belongs to it. Changes of zoom,
 * position and size go through SetView, which stores the geometry and emits viewChanged; the
 * repaint follows when a frame rendered for it arrives through SetFrame. A left drag pans, or with
 * Shift draws a region that is kept apart in dragRegion_ until the button is released. Mouse
 * positions and regions are converted between screen and photosites with the current view_, so
 * they stay in step with the picture.
 */
#include "viewer/image_view.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mirelva::viewer {
namespace {

// A window's figure is written in it once it is this wide on screen.
constexpr double kFigureWidth = 56;

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events come only while a button is held, and hovered would stay silent
  // otherwise.
  setMouseTracking(true);
  setMinimumSize(160, 120);
  // Qt no longer clears the background, so each path through paintEvent has to cover the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ImageView::SetImageSize(std::size_t width, std::size_t height) {
  // An equal size keeps zoom and position, so another image of the same size is seen at the same
  // place.
  if (width == imageWidth_ && height == imageHeight_) return false;
  imageWidth_ = width;
  imageHeight_ = height;
  Fit();
  return true;
}

double ImageView::FitZoom() const {
  return FitView(imageWidth_, imageHeight_, static_cast<std::size_t>(width()),
                 static_cast<std::size_t>(height()))
      .zoom;
}

// Both fields are set before the signal, so a slot that reads geometry() or fitted() gets the new
// state.
void ImageView::SetView(const ViewGeometry& view, bool fitted) {
  view_ = view;
  fitted_ = fitted;
  emit viewChanged();
}

void ImageView::Fit() {
  SetView(FitView(imageWidth_, imageHeight_, static_cast<std::size_t>(width()),
                  static_cast<std::size_t>(height())),
          true);
}

void ImageView::OneToOne() {
  // The namespace is spelled out because the member of the same name hides the free function.
  SetView(mirelva::OneToOne(view_), false);
}

// Zooms one step about `at`, in widget pixels. The lower limit is the fit zoom, but at most 1.
// With a fit zoom of 0.25, a step out to 0.25 or less becomes Fit, which sets fitted_ again so
// that later resizes refit the image.
void ImageView::ZoomBy(bool in, QPointF at) {
  const double zoom = in ? ZoomInStep(view_.zoom) : ZoomOutStep(view_.zoom);
  const double smallest = std::min(FitZoom(), 1.0);
  if (!in && zoom <= smallest) return Fit();
  SetView(ZoomAt(view_, zoom, at.x(), at.y(), smallest), false);
}

void ImageView::resizeEvent(QResizeEvent*) {
  if (fitted_) return Fit();
  SetView(Resized(view_, static_cast<std::size_t>(width()), static_cast<std::size_t>(height())),
          false);
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A frame of another size than the view was rendered for an earlier geometry and is not painted.
  const bool shown = frame_ && message_.isEmpty() && frame_->width == view_.width &&
                     frame_->height == view_.height && !frame_->pixels.empty();
  if (!shown) {
    painter.fillRect(rect(), QColor::fromRgb(kBackground));
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                     message_.isEmpty() ? tr("Open a raw file") : message_);
    PaintFocusRing(painter);
    return;
  }
  // The frame's words are painted as they are, without a copy.
  const QImage image(reinterpret_cast<const uchar*>(frame_->pixels.data()),
                     static_cast<int>(frame_->width), static_cast<int>(frame_->height),
                     static_cast<qsizetype>(frame_->width * 4), QImage::Format_RGB32);
  // The QImage borrows the frame's pixels, so they must stay in place until this call is done.
  painter.drawImage(0, 0, image);
  if (focus_) PaintFocusMap(painter);
  const std::pair<const std::optional<Region>*, Qt::PenStyle> regions[] = {
      {&region_, Qt::SolidLine}, {&dragRegion_, Qt::DashLine}};
  for (const auto& [r, style] : regions) {
    if (!*r) continue;
    const ImagePoint a =
        ToScreen(view_, static_cast<double>((*r)->x), static_cast<double>((*r)->y));
    // The far corner is the edge after the last photosite: x 10 and width 4 span 10 to 14, which
    // covers photosites 10 to 13.
    const ImagePoint b = ToScreen(view_, static_cast<double>((*r)->x + (*r)->width),
                                  static_cast<double>((*r)->y + (*r)->height));
    painter.setPen(QPen(QColor(255, 210, 0), 1, style));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).adjusted(0, 0, -1, -1));
  }
  PaintFocusRing(painter);
}

void ImageView::PaintFocusRing(QPainter& painter) const {
  // The keys 0, 1, + and - act on the image only while it has the focus;
  // the style draws no frame around a plain widget, so the view draws one.
  if (!hasFocus()) return;
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  // The pen is 2 wide and centred on its line; the inset of 1 keeps all of it inside the widget.
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void ImageView::PaintFocusMap(QPainter& painter) const {
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  for (int gy = 0; gy < focus_->gridSize; ++gy)
    for (int gx = 0; gx < focus_->gridSize; ++gx) {
      const Region w = focus_->WindowRegion(gx, gy);
      const ImagePoint a = ToScreen(view_, static_cast<double>(w.x), static_cast<double>(w.y));
      const ImagePoint b =
          ToScreen(view_, static_cast<double>(w.x + w.width), static_cast<double>(w.y + w.height));
      const QRectF box(QPointF(a.x, a.y), QPointF(b.x, b.y));
      if (!box.intersects(rect())) continue;
      // Sharp windows stay clear, soft ones darken.
      const int alpha = static_cast<int>(std::lround(160 * (1 - focus_->Shade(gx, gy))));
      // A shade of 0.25 gives an alpha of 160 * 0.75 = 120; a shade of 1 gives 0. The fill comes
      // before the outline and the figure, which it would otherwise darken.
      painter.fillRect(box, QColor(0, 0, 40, alpha));
      painter.setPen(QColor(0, 220, 255, 200));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box);
      if (box.width() >= kFigureWidth) {
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, QString::number(focus_->At(gx, gy)));
      }
    }
}

void ImageView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y();
  // Only the sign of the vertical turn counts, one zoom step per event; a purely sideways turn
  // does nothing.
  if (steps == 0 || imageWidth_ == 0) return;
  ZoomBy(steps > 0, event->position());
}

void ImageView::keyPressEvent(QKeyEvent* event) {
  const QPointF centre(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return ZoomBy(true, centre);
    case Qt::Key_Minus:
      return ZoomBy(false, centre);
    case Qt::Key_0:
      return Fit();
    case Qt::Key_1:
      return OneToOne();
    default:
      // The base class ignores keys it does not use, which lets them travel on to the parent
      // widget.
      return QWidget::keyPressEvent(event);
  }
}

// The photosites under both ends of the drag are included, in whichever direction it ran: from x
// 5.7 to 2.3 gives x0 = 2 and x1 = 6, a width of 4. A click without movement gives a single
// photosite, and a drag wholly outside the image gives none.
std::optional<Region> ImageView::DraggedRegion(QPointF end) const {
  if (!dragStart_) return std::nullopt;
  const ImagePoint a = ToImage(view_, dragStart_->x(), dragStart_->y());
  const ImagePoint b = ToImage(view_, end.x(), end.y());
  const double w = static_cast<double>(imageWidth_), h = static_cast<double>(imageHeight_);
  const double x0 = std::clamp(std::floor(std::min(a.x, b.x)), 0.0, w);
  const double y0 = std::clamp(std::floor(std::min(a.y, b.y)), 0.0, h);
  const double x1 = std::clamp(std::floor(std::max(a.x, b.x)) + 1, 0.0, w);
  const double y1 = std::clamp(std::floor(std::max(a.y, b.y)) + 1, 0.0, h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // The casts rely on the clamping above: converting a negative double to an unsigned type is
  // undefined.
  return Region{static_cast<std::size_t>(x0), static_cast<std::size_t>(y0),
                static_cast<std::size_t>(x1 - x0), static_cast<std::size_t>(y1 - y0)};
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragStart_ = event->position();
  dragLast_ = event->position();
  // Shift is read at the press alone, so letting go of it midway does not turn the drag into a
  // pan.
  regionDrag_ = event->modifiers() & Qt::ShiftModifier;
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const ImagePoint p = ToImage(view_, event->position().x(), event->position().y());
  emit hovered(p.x, p.y);
  if (!dragStart_) return;
  if (regionDrag_) {
    dragRegion_ = DraggedRegion(event->position());
    update();
    return;
  }
  // The step is taken from the last position, since view_ already holds the earlier ones: moves at
  // 10, 14 and 19 pan by 4, then 5.
  const QPointF d = event->position() - dragLast_;
  dragLast_ = event->position();
  SetView(PanBy(view_, d.x(), d.y()), false);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragStart_) return;
  if (regionDrag_) {
    const std::optional<Region> region = DraggedRegion(event->position());
    dragRegion_.reset();
    // region_ is left alone here; the solid outline changes only through SetRegion.
    if (region) emit regionDrawn(*region);
  }
  // Cleared last, because DraggedRegion needs the start point.
  dragStart_.reset();
  update();
}

void ImageView::leaveEvent(QEvent*) {
  emit left();
}

}  // namespace mirelva::viewer
