/*
 * Drives the window dialog through its controls, mouse releases and painted pixels, and checks the
 * grid's geometry, the selection and the threshold it hands back. The fixture shows the dialog
 * without a modal loop, so its tests can click and grab pixels directly. The tests of how the
 * dialog ends instead register a handler first and then block in DoModal while it acts. The
 * choices are read back from Windows() or from the dialog's own fields.
 */
#include "ui/va_window_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "res/va_window.h"
#include "tests/platform/qt_test_support.h"

namespace mirelva {
namespace {

using platform::Rect;

bool Same(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class VaWindowDialog : public ::testing::Test {
 protected:
  VaWindowDialog() {
    dialog.Create();
    dialog.show();
  }

  void ChooseGrid(int index) {
    dialog.SetComboIndex(res::kGridSizeCombo, index);
    // The notification goes out after the index is set, so that its handler finds the new grid
    // size.
    dialog.SendCommand(res::kGridSizeCombo, platform::Notification::kSelChange);
  }
  void Release(int x, int y) { QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(x, y)); }
  QRgb Pixel(int x, int y) { return dialog.grab().toImage().pixel(x, y); }

  CVaWindowDlg dialog;
};

TEST_F(VaWindowDialog, OpensOnAnEmptyEightByEightGrid) {
  EXPECT_EQ(dialog.ItemAs<QComboBox>(res::kGridSizeCombo)->currentText(), "8x8");
  EXPECT_EQ(dialog.ItemText(res::kThresholdEdit), "0");
  EXPECT_EQ(dialog.gridSize, 8);
  EXPECT_EQ(dialog.sizeIndex, 0);
  // Edges stored as left x0, top y1, right x1, bottom y0.
  EXPECT_TRUE(Same(dialog.cellRects[0][0], Rect{11, 84, 55, 61}));
  // Blocks repeat every 45 pixels across and 24 down: 11 + 7 * 45 = 326 and 61 + 7 * 24 = 229. The
  // 16 x 16 grid steps by 22 and 12, so its last block starts at 11 + 15 * 22 = 341 and 61 + 15 *
  // 12 = 241.
  EXPECT_TRUE(Same(dialog.cellRects[7][7], Rect{326, 252, 370, 229}));
  ChooseGrid(1);
  EXPECT_EQ(dialog.gridSize, 16);
  EXPECT_TRUE(Same(dialog.cellRects[0][0], Rect{11, 72, 32, 61}));
  EXPECT_TRUE(Same(dialog.cellRects[15][15], Rect{341, 252, 362, 241}));
}

TEST_F(VaWindowDialog, PaintsBlocksWithOnePixelLinesBetween) {
  const QRgb grey = qRgb(128, 128, 128), red = qRgb(255, 0, 0);
  const QImage before = dialog.grab().toImage();
  // Cell (0, 0) covers columns 11 to 54 and rows 62 to 84.
  for (QPoint p : {QPoint(11, 62), QPoint(54, 84), QPoint(30, 70), QPoint(326 + 5, 229 + 5)})
    EXPECT_EQ(before.pixel(p), grey) << p.x() << "," << p.y();
  const QRgb background = before.pixel(10, 70);
  EXPECT_NE(background, grey);
  for (QPoint p : {QPoint(55, 70), QPoint(30, 61), QPoint(30, 60), QPoint(30, 85), QPoint(30, 253)})
    EXPECT_EQ(before.pixel(p), background) << p.x() << "," << p.y();

  Release(30, 70);
  EXPECT_EQ(Pixel(30, 70), red);
  EXPECT_EQ(Pixel(56 + 5, 70), grey);
}

TEST_F(VaWindowDialog, ReleasesToggleTheWindowUnderThem) {
  struct Case {
    int x, y;
    int gx, gy;  // -1: nothing
  };
  // The line right of a block and the one above it belong to the block.
  for (const Case& c :
       {Case{55, 70, 0, 0}, Case{56, 70, 1, 0}, Case{10, 70, -1, -1}, Case{30, 61, 0, 0},
        Case{30, 60, -1, -1}, Case{371, 70, -1, -1}, Case{370, 252, 7, 7}, Case{30, 253, -1, -1}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    const WindowSelection before = dialog.selected;
    Release(c.x, c.y);
    WindowSelection expected = before;
    // A miss leaves expected equal to before, so the same comparison also proves that nothing else
    // changed.
    if (c.gx >= 0) expected[c.gx][c.gy] = 1;
    EXPECT_EQ(dialog.selected, expected);
    Release(c.x, c.y);
    EXPECT_EQ(dialog.selected, before);
  }
}

TEST_F(VaWindowDialog, SelectionKeepsItsPlaceAcrossGridSizes) {
  ChooseGrid(1);
  const Rect cell = dialog.cellRects[10][10];
  Release(cell.left + 2, cell.bottom + 2);
  EXPECT_EQ(dialog.selected[10][10], 1);
  ChooseGrid(0);
  // Entry (10, 10) lies outside an 8 x 8 grid, yet it stays set, which is why the block is red
  // again once the grid is back at 16.
  EXPECT_EQ(dialog.Windows().selected[10][10], 1);
  EXPECT_EQ(dialog.Windows().gridSize, 8);
  ChooseGrid(1);
  EXPECT_EQ(Pixel(cell.left + 2, cell.bottom + 2), qRgb(255, 0, 0));
}

TEST(VaWindowDialogRun, EscapeKeepsTheThresholdLastTakenFromTheBox) {
  CVaWindowDlg dialog;
  testing::OnNextModal([&](QWidget*) {
    dialog.SetItemText(res::kThresholdEdit, "7");
    // This command makes the dialog take the 7 from the box. The 9 typed after it is never taken,
    // because Escape ends the dialog without reading the box.
    dialog.SendCommand(res::kGridSizeCombo, platform::Notification::kSelChange);
    dialog.SetItemText(res::kThresholdEdit, "9");
    QTest::keyClick(dialog.Item(res::kThresholdEdit), Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
  EXPECT_EQ(dialog.Windows().threshold, 7u);
}

TEST(VaWindowDialogRun, OkRefusesAThresholdThatIsNotAnUnsignedNumber) {
  testing::MessageRecorder messages;
  CVaWindowDlg dialog;
  testing::OnNextModal([&](QWidget*) {
    dialog.SetItemText(res::kThresholdEdit, "12x");
    dialog.SendCommand(platform::kIdOk);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(messages.messages.size(), 1u);
    // The largest 32-bit unsigned value, 2^32 - 1, must be accepted; the second OK then ends
    // DoModal.
    dialog.SetItemText(res::kThresholdEdit, "4294967295");
    dialog.SendCommand(platform::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), platform::kIdOk);
  EXPECT_EQ(dialog.Windows().threshold, 4294967295u);
}

}  // namespace
}  // namespace mirelva
