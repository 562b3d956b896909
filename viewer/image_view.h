// The image area of the viewer: paints the frame the image code rendered for
// exactly this viewport, and turns the wheel, keys and drags into changes of
// the view geometry. It holds no pixels of its own.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

#include "view/focus_map.h"
#include "view/render.h"
#include "view/value_counts.h"
#include "view/view_geometry.h"

namespace mirelva::viewer {

class ImageView : public QWidget {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // The image size in photosites; 0 x 0 when no capture is shown. A new
  // size is fitted to the view; returns whether the view changed.
  bool SetImageSize(std::size_t width, std::size_t height);
  const ViewGeometry& geometry() const { return view_; }
  bool fitted() const { return fitted_; }

  // The frame to paint, rendered for geometry(); it must outlive its use.
  void SetFrame(const Frame* frame) {
    frame_ = frame;
    update();
  }
  // A message shown instead of the image (a file that cannot be shown).
  void SetMessage(const QString& message) {
    message_ = message;
    update();
  }
  void SetFocusMap(const FocusMap* map) {
    focus_ = map;
    update();
  }
  void SetRegion(std::optional<Region> region) {
    region_ = region;
    update();
  }

  void Fit();
  void OneToOne();
  void ZoomBy(bool in, QPointF at);

 signals:
  // The geometry changed: the frame must be rendered again.
  void viewChanged();
  // The cursor is over photosite coordinate (x, y); none when it left.
  void hovered(double x, double y);
  void left();
  // A Shift+drag ended over this rectangle of photosites.
  void regionDrawn(Region region);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetView(const ViewGeometry& view, bool fitted);
  double FitZoom() const;
  std::optional<Region> DraggedRegion(QPointF end) const;
  void PaintFocusMap(class QPainter& painter) const;
  void PaintFocusRing(class QPainter& painter) const;

  ViewGeometry view_;
  bool fitted_ = true;
  std::size_t imageWidth_ = 0, imageHeight_ = 0;
  const Frame* frame_ = nullptr;
  const FocusMap* focus_ = nullptr;
  QString message_;
  std::optional<Region> region_;
  // A drag in progress: where it started, and whether it draws a region.
  std::optional<QPointF> dragStart_;
  QPointF dragLast_;
  bool regionDrag_ = false;
  std::optional<Region> dragRegion_;
};

}  // namespace mirelva::viewer
