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
  bool sawMainDialog = false;
  testing::OnNextModal([&](QWidget* modal) {
    sawMainDialog = dynamic_cast<CConverterDlg*>(modal) != nullptr && app.MainWindow() == modal;
    modal->close();
  });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(sawMainDialog);
  EXPECT_EQ(app.MainWindow(), nullptr);
}

}  // namespace
}  // namespace mirelva
