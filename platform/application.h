// The application object and the entry point that drives it. Exactly one
// object of a class derived from Application exists; the entry point prepares
// the toolkit, calls InitInstance once and ends the process when it returns
// false.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace mirelva::platform {

// The arguments the process was started with, after the toolkit has taken its
// own.
struct CommandLineInfo {
  std::vector<std::string> arguments;
};

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application object, or null before it is constructed.
  static Application* Instance();

  // Start-up; false ends the application without a message loop.
  virtual bool InitInstance() = 0;

  CommandLineInfo ParseCommandLine() const;
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  QWidget* MainWindow() const { return mainWindow_; }

 private:
  QWidget* mainWindow_ = nullptr;
};

// The process's entry: a toolkit application, the font stand-ins, then the
// application object's InitInstance. Returns the process's exit status.
int RunApplication(int argc, char** argv);

}  // namespace mirelva::platform
