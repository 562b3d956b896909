/*
 * Paints one curve for each named channel and two lines of counts beneath them, in a single pass.
 * Each paint reads the histograms through the stored pointer and keeps nothing from one paint to
 * the next, so the setters only store a value and ask for a repaint. The curves share one vertical
 * scale, which makes their heights comparable between channels.
 */
#include "viewer/histogram_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <span>

namespace mirelva::viewer {
namespace {

// By channel name, in the mosaic view's colours; the second green darker.
QColor CurveColour(const QString& name) {
  if (name == "R") return QColor(230, 60, 60);
  if (name == "Gr" || name == "G") return QColor(60, 200, 60);
  if (name == "Gb") return QColor(20, 140, 90);
  if (name == "B") return QColor(70, 110, 240);
  if (name == "I") return QColor(210, 70, 210);
  // A name outside the list still gets a curve, in light grey.
  return QColor(200, 200, 200);
}

}  // namespace

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(256, 110);
}

void HistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 24, 24));
  if (!histograms_) return;
  // Returning a span gives both kinds of bins one type without copying them.
  const auto bins = [&](const ChannelHistogram& h) -> std::span<const std::uint64_t> {
    if (log_) return h.log;
    return h.linear;
  };
  // The zero and clipped bins dwarf the rest in dark or blown captures; the
  // scale follows the tallest bin between them, and they are counted below.
  std::uint64_t tallest = 1;
  for (const ChannelHistogram& h : *histograms_) {
    const auto b = bins(h);
    // Written as i + 1 < size because size - 1 would wrap round for an empty span.
    for (std::size_t i = 1; i + 1 < b.size(); ++i)
      tallest = std::max(tallest, b[i]);
  }
  const double textHeight = painter.fontMetrics().height();
  // Keeps room for the two text lines: at a text height of 15 the plot ends 34 pixels above the
  // bottom.
  const QRectF plot = QRectF(rect()).adjusted(2, 2, -2, -(2 * textHeight + 4));
  painter.setRenderHint(QPainter::Antialiasing);
  for (int c = 0; c < 4; ++c) {
    if (names_[c].isEmpty()) continue;
    const auto b = bins((*histograms_)[c]);
    QPainterPath path;
    for (std::size_t i = 0; i < b.size(); ++i) {
      // Each point sits at the middle of its bin: 4 bins over 200 pixels fall at 25, 75, 125 and
      // 175.
      const double x = plot.left() + plot.width() * (static_cast<double>(i) + 0.5) /
                                         static_cast<double>(b.size());
      // The end bins may exceed the scale and are cut off at the plot's top. `tallest` starts at
      // 1, so empty histograms do not divide by zero.
      const double t = std::min(1.0, static_cast<double>(b[i]) / static_cast<double>(tallest));
      const double y = plot.bottom() - plot.height() * t;
      if (i == 0)
        path.moveTo(x, y);
      else
        path.lineTo(x, y);
    }
    painter.setPen(QPen(CurveColour(names_[c]), 1.2));
    painter.drawPath(path);
  }
  painter.setPen(QColor(200, 200, 200));
  // The clip level in the label is read from the first histogram alone; the counts come from each
  // named channel.
  const ChannelHistogram& first = (*histograms_)[0];
  QString zeros = tr("zero");
  QString clipped =
      tr("clipped (%1)").arg(QString::fromStdString(ClipLevelText(first.bits, first.clipLevel)));
  for (int c = 0; c < 4; ++c) {
    if (names_[c].isEmpty()) continue;
    zeros += QStringLiteral("  %1 %2").arg(names_[c]).arg((*histograms_)[c].zeros);
    clipped += QStringLiteral("  %1 %2").arg(names_[c]).arg((*histograms_)[c].clipped);
  }
  painter.drawText(QRectF(4, plot.bottom() + 2, width() - 8, textHeight), zeros);
  painter.drawText(QRectF(4, plot.bottom() + 2 + textHeight, width() - 8, textHeight), clipped);
}

}  // namespace mirelva::viewer
