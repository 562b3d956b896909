// The decoding settings of the viewer, one field per row of the options
// table that names a label, in the table's order; a layout field has a
// "known" tick, and the settings handed out hold the ticked fields as known
// (RunOptions::known), the facts Guess is given. Every change is checked
// with the table's own checks; a value they refuse is marked at the field
// of the option the error names, and the window keeps the last settings
// that were accepted.
#pragma once

#include <QWidget>
#include <initializer_list>
#include <map>
#include <span>
#include <string>

#include "core/options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace mirelva::viewer {

class SettingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsPanel(QWidget* parent = nullptr,
                         std::span<const OptionRow> rows = OptionTable());

  // Shows `options` without announcing a change.
  void SetOptions(const RunOptions& options);
  // Marks the field of the option named `option` ("width") with `message`;
  // an option without a field marks none and shows the message alone.
  void ShowError(const std::string& option, const std::string& message);
  // The same for a fault of several options together, as a geometry the
  // file cannot fill is of the width and the height.
  void ShowError(std::initializer_list<std::string> options, const std::string& message);
  void ClearErrors();
  // The field of an option ("width"): a line edit, a list or a box.
  QWidget* FieldOf(const std::string& option) const;
  QWidget* FieldOf(const OptionRow& row) const;
  // The field an option's text is typed in, by its spelling ("--width");
  // null for the lists and boxes.
  QLineEdit* Field(const std::string& option) const;
  QComboBox* depthBox() const;
  QComboBox* cfaBox() const;
  QComboBox* packingBox() const;
  QCheckBox* msbBox() const;
  QComboBox* endianBox() const;
  // The "known" tick of a layout field ("width"), which Guess takes as a
  // fact; null for the other fields.
  QCheckBox* KnownBox(const std::string& option) const;

 signals:
  // A field was changed, before its check marks or clears anything.
  void edited();
  // The fields hold settings the checks accept.
  void changed(const RunOptions& options);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Check();
  void EnableLayoutFields();
  std::string TextOf(const OptionRow& row) const;

  std::span<const OptionRow> rows_;
  std::map<std::string, QWidget*, std::less<>> fields_;  // by option name
  std::map<std::string, QCheckBox*, std::less<>> known_;
  QLabel* error_ = nullptr;
  bool quiet_ = false;
};

}  // namespace mirelva::viewer
