/*
 * Asks the user for files to open through a replaceable chooser function. DoModal hands its stored
 * request to the current chooser, by default the toolkit's dialog, and keeps the returned paths.
 * Filters arrive as description and pattern pairs separated by bars and are rewritten in the
 * toolkit's form.
 */
#include "platform/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

#include "platform/dialog_template.h"
#include "platform/text.h"

namespace mirelva::platform {
namespace {

QString PatternList(const QString& patterns) {
  QStringList out;
  for (QString pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
    pattern = pattern.trimmed();
    // The toolkit would take "*.*" to require a dot, so it becomes "*". Upper-case copies serve
    // case-sensitive file systems: "*.txt;*.*" gives "*.txt *.TXT *".
    if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    out << pattern;
    const QString upper = pattern.toUpper();
    if (upper != pattern) out << upper;
  }
  return out.join(u' ');
}

std::optional<std::vector<std::string>> ShowFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(request.owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A single selection may also name a file that does not exist; a multiple one accepts existing
  // files only.
  dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  dialog.setNameFilters(ToQtFilter(request.filter).split(QStringLiteral(";;")));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& path : dialog.selectedFiles())
    paths.push_back(FromQt(path));
  return paths;
}

FileChooser& Chooser() {
  static FileChooser chooser = &ShowFileDialog;
  return chooser;
}

}  // namespace

QString ToQtFilter(std::string_view filter) {
  const QStringList parts = ToQt(filter).split(u'|');
  QStringList filters;
  // "Text (*.txt)|*.txt||" yields "Text (*.txt *.TXT)": the empty description after the pair ends
  // the list, and a description without patterns is ignored.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    if (description.isEmpty()) break;
    // The description often repeats the patterns in parentheses; the
    // toolkit reads the patterns from there, so they are written once.
    if (description.endsWith(u')')) {
      const qsizetype open = description.lastIndexOf(u'(');
      if (open >= 0) description = description.left(open).trimmed();
    }
    filters << description + QStringLiteral(" (") + PatternList(parts[i + 1]) + u')';
  }
  return filters.join(QStringLiteral(";;"));
}

OpenFileDialog::OpenFileDialog(bool multipleSelection, std::string_view filter, QWidget* owner)
    : request_{owner, multipleSelection, std::string(filter)} {}

int OpenFileDialog::DoModal() {
  std::optional<std::vector<std::string>> chosen = Chooser()(request_);
  if (!chosen || chosen->empty()) {
    // Paths from an earlier run must not survive a cancelled one.
    paths_.clear();
    return kIdCancel;
  }
  paths_ = std::move(*chosen);
  return kIdOk;
}

ScopedFileChooser::ScopedFileChooser(FileChooser chooser)
    : previous_(std::exchange(Chooser(), std::move(chooser))) {}

ScopedFileChooser::~ScopedFileChooser() {
  // Nested scopes must end in reverse order, or an outdated chooser is put back.
  Chooser() = std::move(previous_);
}

}  // namespace mirelva::platform
