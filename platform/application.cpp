/*
 * Keeps one process-wide pointer to the application object, set by its constructor, and runs
 * start-up through it. The object must therefore be constructed before RunApplication is called.
 */
#include "platform/application.h"

#include <QApplication>
#include <QStringList>
#include <cassert>

#include "platform/fonts.h"
#include "platform/text.h"

namespace mirelva::platform {
namespace {

Application* theApplication = nullptr;

}  // namespace

Application::Application() {
  assert(!theApplication && "one application object per process");
  theApplication = this;
}

Application::~Application() {
  if (theApplication == this) theApplication = nullptr;
}

Application* Application::Instance() {
  return theApplication;
}

CommandLineInfo Application::ParseCommandLine() const {
  CommandLineInfo info;
  const QStringList arguments = QCoreApplication::arguments();
  // Argument 0 is the program's name, so the list starts after it.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    info.arguments.push_back(FromQt(arguments[i]));
  return info;
}

int RunApplication(int argc, char** argv) {
  QApplication toolkit(argc, argv);
  InstallFontSubstitutes();
  Application* application = Application::Instance();
  if (!application) return 1;
  // Ending here counts as success, status 0; status 1 above means that no application object
  // exists.
  if (!application->InitInstance()) return 0;
  return QApplication::exec();
}

}  // namespace mirelva::platform
