#include "ui/converter_app.h"

#include <memory>

#include "ui/converter_dlg.h"

namespace mirelva {

bool CConverterApp::InitInstance() {
  // Arguments are accepted and change nothing: every start is the same.
  const platform::CommandLineInfo commandLine = ParseCommandLine();
  (void)commandLine;

  // On the heap: the dialog holds the whole tone table.
  auto dialog = std::make_unique<CConverterDlg>();
  SetMainWindow(dialog.get());
  dialog->DoModal();
  SetMainWindow(nullptr);
  return false;
}

}  // namespace mirelva
