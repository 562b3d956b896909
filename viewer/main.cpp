/*
 * Answers help, version and usage errors on the terminal with an exit code, or opens one window on
 * the given files and runs the event loop.
 */
#include <QApplication>
#include <cstdio>

#include "viewer/viewer_arguments.h"
#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
  using namespace mirelva::viewer;
  std::vector<std::string> args(argv + 1, argv + argc);
  const ViewerArguments parsed = ParseViewerArguments(args);
  switch (parsed.kind) {
    case ViewerArguments::Kind::kHelp:
      std::fputs(ViewerHelp().c_str(), stdout);
      return 0;
    case ViewerArguments::Kind::kVersion:
      std::fputs(kViewerVersion, stdout);
      return 0;
    case ViewerArguments::Kind::kUsageError:
      std::fprintf(stderr, "mirelva-view: %s\nTry 'mirelva-view --help' for more information.\n",
                   parsed.error.c_str());
      return 2;
    case ViewerArguments::Kind::kRun:
      break;
  }
  // Created after the early returns, so those need no display. It must exist before any widget,
  // and the window, declared later, is destroyed first.
  QApplication app(argc, argv);
  QApplication::setApplicationName("mirelva-view");
  QApplication::setDesktopFileName("mirelva-view");
  ViewerWindow window;
  window.Open(parsed.options.files, parsed.options);
  window.show();
  return QApplication::exec();
}
