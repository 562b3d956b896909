// main() of the widget tests: one application object for all of them, on
// the offscreen platform unless another is asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/file_dialog.h"
#include "platform/fonts.h"
#include "platform/message_box.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  mirelva::platform::InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  // A real message box or file dialog would wait for a click that never
  // comes; a test that expects one puts its own stand-in in place.
  mirelva::platform::ScopedMessageHandler unexpectedMessage(
      [](const mirelva::platform::MessageRequest& request) {
        ADD_FAILURE() << "unexpected message: " << request.text;
      });
  mirelva::platform::ScopedFileChooser unexpectedChooser(
      [](const mirelva::platform::FileDialogRequest& request) {
        ADD_FAILURE() << "unexpected file dialog: " << request.filter;
        return std::nullopt;
      });
  return RUN_ALL_TESTS();
}
