/*
 * Runs the whole application object once, with handlers that look at the main dialog and its About
 * box while they are open and then close them.
 */
#include "ui/converter_app.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/platform/qt_test_support.h"
#include "ui/converter_dlg.h"

namespace mirelva {
namespace {

TEST(ConverterApp, RunsTheMainDialogModallyAndFinishesWhenItCloses) {
  CConverterApp app;
  ASSERT_EQ(platform::Application::Instance(), &app);
  CConverterDlg* mainDialog = nullptr;
  QWidget* mainWindow = nullptr;
  QWidget* aboutOwner = nullptr;
  // The handler is set before InitInstance, which comes back after the modal dialog closes; what
  // it sees is stored and checked afterwards.
  testing::OnNextModal([&](QWidget* modal) {
    mainDialog = dynamic_cast<CConverterDlg*>(modal);
    mainWindow = app.MainWindow();
    if (mainDialog) {
      // The About box, made without a parent, belongs to the main dialog.
      testing::OnNextModal([&](QWidget* about) {
        aboutOwner = about->parentWidget();
        about->close();
      });
      mainDialog->SendSysCommand(kIdmAbout);
    }
    modal->close();
  });
  EXPECT_FALSE(app.InitInstance());
  ASSERT_NE(mainDialog, nullptr);
  EXPECT_EQ(mainWindow, mainDialog);
  EXPECT_EQ(aboutOwner, mainDialog);
  EXPECT_EQ(app.MainWindow(), nullptr);
}

}  // namespace
}  // namespace mirelva
