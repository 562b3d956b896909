#include "ui/va_window_dlg.h"

#include <algorithm>

#include "core/options.h"
#include "res/va_window.h"

namespace mirelva {

CVaWindowDlg::CVaWindowDlg() : platform::Dialog(res::kVaWindowDialog) {
  static constexpr CommandEntry<CVaWindowDlg> kMessageMap[] = {
      {res::kGridSizeCombo, platform::Notification::kSelChange, &CVaWindowDlg::OnGridSizeChange},
  };
  MapCommands(this, kMessageMap);
}

VaWindows CVaWindowDlg::Windows() const {
  VaWindows windows;
  windows.gridSize = gridSize;
  windows.selected = selected;
  windows.threshold = threshold;
  windows.autoThreshold = autoThreshold;
  return windows;
}

bool CVaWindowDlg::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  gridArea = {10, 60, 370, 255};
  // The grid is measured in pixels while the window is measured in dialog
  // units, which follow the font. Where the installed font is smaller than
  // the one the layout was drawn with, the window grows to show the whole
  // grid with the margin it keeps on the left.
  const QSize needed(std::max(width(), gridArea.right + gridArea.left),
                     std::max(height(), gridArea.bottom + gridArea.left));
  if (needed != size()) setFixedSize(needed);
  sizeIndex = 0;
  gridSize = 8;
  selected = {};
  UpdateData(false);
  OnGridSizeChange();
  return true;
}

void CVaWindowDlg::DoDataExchange(platform::DataExchange& dx) {
  platform::Dialog::DoDataExchange(dx);
  dx.ComboIndex(res::kGridSizeCombo, sizeIndex);
  // The box takes the word the command line's --threshold takes beside numbers.
  static const std::string_view automatic =
      FindOption(OptionTable(), "threshold")->choices.front().spelling;
  dx.UnsignedOr(res::kThresholdEdit, threshold, automatic, autoThreshold);
}

void CVaWindowDlg::OnGridSizeChange() {
  // The grid follows the box even when the threshold text is refused.
  UpdateData(true);
  gridSize = sizeIndex == 0 ? 8 : 16;
  const int cw = (gridArea.right - gridArea.left) / gridSize;
  const int ch = (gridArea.bottom - gridArea.top) / gridSize;
  for (int gx = 0; gx < gridSize; ++gx) {
    for (int gy = 0; gy < gridSize; ++gy) {
      const int x0 = gridArea.left + cw * gx + 1;
      const int x1 = gridArea.left + cw * (gx + 1);
      const int y0 = gridArea.top + ch * gy + 1;
      const int y1 = gridArea.top + ch * (gy + 1);
      cellRects[gx][gy] = {x0, y1, x1, y0};
    }
  }
  Invalidate();
}

void CVaWindowDlg::OnPaint(platform::PaintContext& dc) {
  for (int gx = 0; gx < gridSize; ++gx) {
    for (int gy = 0; gy < gridSize; ++gy) {
      const QColor colour = selected[gx][gy] == 1 ? QColor(255, 0, 0) : QColor(128, 128, 128);
      dc.FillRect(cellRects[gx][gy], colour);
    }
  }
}

void CVaWindowDlg::OnLButtonUp(QPoint point) {
  for (int gx = 0; gx < gridSize; ++gx) {
    for (int gy = 0; gy < gridSize; ++gy) {
      const platform::Rect& r = cellRects[gx][gy];
      // Read back in storage order: bottom holds the smaller edge.
      if (r.left <= point.x() && point.x() <= r.right && r.bottom <= point.y() &&
          point.y() <= r.top)
        selected[gx][gy] = selected[gx][gy] == 1 ? 0 : 1;
    }
  }
  Invalidate();
  platform::Dialog::OnLButtonUp(point);
}

}  // namespace mirelva
