// The sharpness window grid: the user picks the grid size, the windows to
// measure and the threshold before a sharpness report runs.
//
// The grid is drawn in the client area as blocks of colour, one per window:
// red when selected, grey otherwise. A release of the left button on a block
// selects or deselects its window.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "va/va_report.h"

namespace mirelva {

class CVaWindowDlg : public platform::Dialog {
 public:
  CVaWindowDlg();

  // What the report needs once the dialog has closed, however it was closed.
  VaWindows Windows() const;

  // Bounds of each grid cell in client-area pixels, [column][row]. The
  // vertical edges are stored in reverse order (top holds the larger value),
  // which shifts the painted block down a pixel and leaves one-pixel lines
  // of background between the blocks.
  platform::Rect cellRects[kMaxGrid][kMaxGrid] = {};
  WindowSelection selected = {};  // [column][row], 1 = selected
  platform::Rect gridArea = {};   // the part of the client area the grid divides
  int gridSize = 8;               // windows per side: 8 or 16
  int sizeIndex = -1;             // choice of the grid-size box: 0 "8x8", 1 "16x16"
  std::uint32_t threshold = 0;
  // "auto" in the threshold box: each capture's threshold set from its noise.
  bool autoThreshold = false;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;
  void OnPaint(platform::PaintContext& dc) override;
  void OnLButtonUp(QPoint point) override;

 private:
  void OnGridSizeChange();
};

}  // namespace mirelva
