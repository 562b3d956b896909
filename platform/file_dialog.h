// The open-file dialog. The window itself sits behind a replaceable function
// so that tests hand in a list of paths instead of a person picking files.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace mirelva::platform {

// Turns filter text of the form "RAW Files (*.raw)|*.raw||" (pairs of a
// description and its ';'-separated patterns) into the toolkit's form
// "RAW Files (*.raw *.RAW)". "*.*" means every file. Patterns match in either
// case, as users expect of these extensions.
QString ToQtFilter(std::string_view filter);

struct FileDialogRequest {
  QWidget* owner = nullptr;
  bool multipleSelection = false;
  std::string filter;  // as given to OpenFileDialog
};

// Returns the chosen full paths in the order in which the dialog gives them,
// or nothing when the user cancelled.
using FileChooser =
    std::function<std::optional<std::vector<std::string>>(const FileDialogRequest&)>;

class OpenFileDialog {
 public:
  // A single choice may name a file that does not exist yet; several chosen
  // at once must exist when chosen.
  OpenFileDialog(bool multipleSelection, std::string_view filter, QWidget* owner);

  // kIdOk when files were chosen, else kIdCancel.
  int DoModal();
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  FileDialogRequest request_;
  std::vector<std::string> paths_;
};

// Puts `chooser` in place of the real dialog while the object lives.
class ScopedFileChooser {
 public:
  explicit ScopedFileChooser(FileChooser chooser);
  ~ScopedFileChooser();
  ScopedFileChooser(const ScopedFileChooser&) = delete;
  ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

 private:
  FileChooser previous_;
};

}  // namespace mirelva::platform
