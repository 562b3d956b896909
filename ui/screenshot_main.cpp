// Draws the main dialog as it looks at start-up into a PNG, without a
// display, for the documentation.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "platform/fonts.h"
#include "ui/converter_dlg.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  mirelva::platform::InstallFontSubstitutes();

  mirelva::CConverterDlg dialog;
  dialog.Create();
  dialog.show();
  QApplication::processEvents();
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
